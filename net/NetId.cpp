/*
 * Identifies a device from its MAC and short host name. Identify asks the memory cache and disk
 * rows younger than one month, then the recognition endpoint unless MakerAnswered() holds, then
 * the classify endpoint over HTTPS, and stores any answer as compact JSON. Endpoint addresses come
 * from environment variables and are dropped with a message unless they are https addresses with a
 * host. Network and lookup steps run inside Trapped, so their failures give no answer instead of
 * an exception. One TNetId lives in a global slot, created and freed together with the hook probe
 * threads call.
 */
#include "net/NetId.h"

#include "base/Clock.h"
#include "base/DateTime.h"
#include "net/HttpsClient.h"
#include "net/WorkerThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace corvane {
namespace {

using TJson = nlohmann::ordered_json;

bool IsIdentifiable(const THWAddr& mac)
{
    // Refuses the zero MAC and locally administered ones (bit 0x02 of the first byte set): 02:...
    // is refused, 00:... passes.
    return !mac.IsEmpty() && (mac.Bytes[0] & 0x02) == 0;
}

std::string Compact(const TJson& value)
{
    // A text that is no valid UTF-8 is sent with replacement characters rather than not at all.
    return value.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string TextMember(const TJson& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string TextMember(const TJson& object, const char* key, const char* otherwise)
{
    // The first key decides whenever it is present, even with a non-string value; the fallback is
    // then not read and the result is empty.
    return object.contains(key) ? TextMember(object, key) : TextMember(object, otherwise);
}

// The variable's endpoint address; empty when unset or refused (told once, here).
std::string EndpointUrl(const char* variable)
{
    const char* value = std::getenv(variable);
    // An unset variable gives an empty text, which EndpointRefusal passes, so that endpoint is
    // simply off.
    const std::string url = value ? value : "";
    const std::string refusal = TNetIdConfig::EndpointRefusal(variable, url);
    if (refusal.empty())
        return url;
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return {};
}

// The text SQLite's CURRENT_TIMESTAMP gives at the local time Local: UTC,
// "yyyy-mm-dd hh:nn:ss".
std::string UtcTimestamp(TDateTime local)
{
    const TDateTimeParts parts = DecodeDateTime(local);
    std::tm tm{};
    tm.tm_year = parts.Year - 1900;
    tm.tm_mon = parts.Month - 1;
    tm.tm_mday = parts.Day;
    tm.tm_hour = parts.Hour;
    tm.tm_min = parts.Minute;
    tm.tm_sec = parts.Second;
    tm.tm_isdst = -1;
    // mktime reads the parts as local time and gmtime_r gives them back in UTC: 12:00 local at
    // UTC+2 becomes 10:00; tm_isdst -1 lets mktime decide whether daylight saving applied.
    const std::time_t seconds = std::mktime(&tm);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return DateTimeToText(
        EncodeDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec), true);
}

std::unique_ptr<TDeviceId> Answer(const TJson& value, TDataSource source)
{
    return std::make_unique<TDeviceId>(TNetId::JsonToDeviceId(value, source));
}

std::unique_ptr<TNetId> service;

} // namespace

TNetIdConfig TNetIdConfig::FromEnvironment()
{
    TNetIdConfig config;
    config.DemoUrl = EndpointUrl("CORVANE_NETID_DEMO_URL");
    config.ClassifyUrl = EndpointUrl("CORVANE_NETID_CLASSIFY_URL");
    while (!config.ClassifyUrl.empty() && config.ClassifyUrl.back() == '/')
        config.ClassifyUrl.pop_back();
    const char* caFile = std::getenv("CORVANE_NETID_CAFILE");
    config.CaFile = caFile ? caFile : "";
    return config;
}

std::string TNetIdConfig::EndpointRefusal(std::string_view variable, std::string_view value)
{
    constexpr std::string_view scheme = "https://";
    // The scheme's case does not matter; spaces and control characters make no address.
    const bool https = value.size() >= scheme.size() &&
                       std::equal(scheme.begin(), scheme.end(), value.begin(), [](char a, char b) {
                           return a == std::tolower(static_cast<unsigned char>(b));
                       });
    const bool clean = std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '\x7F';
    });
    const std::string_view rest = https ? value.substr(scheme.size()) : std::string_view();
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (value.empty() || (clean && !authority.empty() && authority.front() != ':'))
        return {};
    return "Corvane: " + std::string(variable) +
           " is ignored: it must be an https:// address with a host and no spaces or control characters;"
           " that endpoint is never asked.";
}

std::string ShortHostName(std::string_view hostName)
{
    // Up to the first dot: host.lan gives host; a name without a dot is kept whole.
    return std::string(hostName.substr(0, hostName.find('.')));
}

TNetId::TNetId(const std::string& cacheFile, TNetIdConfig config) : Config_(std::move(config))
{
    try {
        Db_ = TSQLiteDB::Create<TNetDb>(cacheFile);
    } catch (...) {
        // A cache file that cannot be opened as a database falls back to one in memory, kept only
        // for this process.
        Db_ = TSQLiteDB::Create<TNetDb>(":memory:");
    }
}

TNetId::~TNetId() = default;

std::unique_ptr<TDeviceId> TNetId::Identify(const THWAddr& mac, const std::string& hostName)
{
    if (!IsIdentifiable(mac))
        return nullptr;
    // A cached answer is returned without asking any endpoint.
    std::unique_ptr<TDeviceId> result = LookupCache(mac);
    if (result)
        return result;
    try {
        const std::string shortName = ShortHostName(hostName);
        if (!MakerAnswered())
            result = QueryRecognitionService(mac, shortName);
        if (!result) {
            result = QueryClassify(mac, shortName);
            // The first classify answer sets MakerAnswered_, which is read through MakerAnswered()
            // before the recognition endpoint is asked.
            if (result)
                MakerAnswered_.store(true, std::memory_order_relaxed);
        }
        if (result)
            StoreResult(mac, *result);
    } catch (...) {
        // The answer, if any, is still given; it is asked again next time.
        FailureSwallowed("store");
    }
    return result;
}

std::unique_ptr<TDeviceId> TNetId::LookupCache(const THWAddr& mac)
{
    if (!IsIdentifiable(mac))
        return nullptr;
    // The database lock also guards MemoryCache_, which is read and filled inside it.
    TSQLiteDBEx::TLockScope lock(*Db_);
    return Trapped("lookup", [&]() -> std::unique_ptr<TDeviceId> {
        if (const auto it = MemoryCache_.find(mac); it != MemoryCache_.end())
            return Answer(TJson::parse(it->second), TDataSource::dsMemory);
        std::unique_ptr<TDeviceId> result;
        {
            TSQLiteDB::TStatementScope statement(
                *Db_, "SELECT * FROM MAPPING WHERE MAC = :MAC AND CREATED >= datetime(:NOW, '-1 month')");
            Db_->BindTextByName("MAC", MACToHex(mac));
            Db_->BindTextByName("NOW", UtcTimestamp(Now()));
            if (Db_->Step()) {
                const TJson stored = TJson::parse(Db_->ColumnTextByName("RESULT"));
                result = Answer(stored, TDataSource::dsDisk);
                // Only disk hits fill the memory cache; StoreResult writes only to disk.
                MemoryCache_[mac] = Compact(stored);
            }
        }
        return result;
    });
}

std::unique_ptr<TDeviceId> TNetId::QueryRecognitionService(const THWAddr& mac, const std::string& shortName)
{
    if (Config_.DemoUrl.empty())
        return nullptr;
    return Trapped("recognition", [&] {
        const std::string body = RecognitionRequestBody(mac, shortName);
        // QueryLock_ serializes both endpoints' requests, so the lazily made client slots are
        // created and used by one probe thread at a time.
        std::lock_guard lock(QueryLock_);
        const THttpsResponse response =
            Client(Demo_).Post(Config_.DemoUrl, "application/json", body);
        // Any status but 200 counts as no answer.
        return response.Status == 200 ? ReadRecognitionAnswer(response.Body) : nullptr;
    });
}

std::unique_ptr<TDeviceId> TNetId::QueryClassify(const THWAddr& mac, const std::string& shortName)
{
    if (Config_.ClassifyUrl.empty())
        return nullptr;
    return Trapped("classify", [&] {
        std::lock_guard lock(QueryLock_);
        THttpsClient& client = Client(Live_);
        // The name goes into the query encoded, so that it cannot add keys of its own.
        const THttpsResponse response = client.Get(Config_.ClassifyUrl + std::string(ClassifyPath) +
                                                   "?mac=" + MACToHex(mac) + "&hostname=" + client.Escape(shortName));
        return response.Status == 200 ? ReadClassifyAnswer(response.Body) : nullptr;
    });
}

void TNetId::StoreResult(const THWAddr& mac, const TDeviceId& id)
{
    TSQLiteDBEx::TLockScope lock(*Db_);
    TSQLiteDB::TStatementScope statement(
        *Db_, "INSERT OR REPLACE INTO MAPPING (MAC, RESULT, CREATED) VALUES (:MAC, :RESULT, :CREATED)");
    Db_->BindTextByName("MAC", MACToHex(mac));
    Db_->BindTextByName("RESULT", DeviceIdToJson(id));
    Db_->BindTextByName("CREATED", UtcTimestamp(Now()));
    Db_->ExecPrepared();
}

std::unique_ptr<TDeviceId> TNetId::Trapped(std::string_view step,
                                           const std::function<std::unique_ptr<TDeviceId>()>& work)
{
    try {
        return work();
    } catch (...) {
        FailureSwallowed(step);
        return nullptr;
    }
}

THttpsClient& TNetId::Client(std::unique_ptr<THttpsClient>& slot)
{
    // Made on first use with the configured CA file and kept in its slot for later requests.
    if (!slot)
        slot = std::make_unique<THttpsClient>(Config_.CaFile);
    return *slot;
}

TDeviceId TNetId::JsonToDeviceId(const nlohmann::ordered_json& value, TDataSource source)
{
    TDeviceId id;
    id.DataSource = source;
    // A non-object gives a TDeviceId with only its source set.
    if (!value.is_object())
        return id;
    id.Kind = TextMember(value, "type");
    id.Brand = TextMember(value, "brand");
    id.Model = TextMember(value, "model");
    // Both underscore and hyphen keys are read; DeviceIdToJson stores the hyphen form.
    id.OsName = TextMember(value, "os_name", "os-name");
    id.TypeName = TextMember(value, "type_name", "type-name");
    return id;
}

std::string TNetId::DeviceIdToJson(const TDeviceId& id)
{
    TJson stored = TJson::object();
    const std::pair<const char*, const std::string*> fields[] = {
        {"type", &id.Kind}, {"brand", &id.Brand}, {"model", &id.Model},
        {"os-name", &id.OsName}, {"type-name", &id.TypeName},
    };
    for (const auto& [key, text] : fields) {
        // Empty fields are left out, so an all-empty answer is stored as {}.
        if (!text->empty())
            stored[key] = *text;
    }
    return Compact(stored);
}

std::string TNetId::RecognitionRequestBody(const THWAddr& mac, std::string_view shortName)
{
    TJson body = TJson::object();
    body["mac"] = MACToHex(mac);
    body["hostname"] = std::string(shortName);
    return Compact(body);
}

std::unique_ptr<TDeviceId> TNetId::ReadRecognitionAnswer(std::string_view body)
{
    // With exceptions off, bad JSON gives a discarded value, which is not an object.
    const TJson root = TJson::parse(body, nullptr, false);
    if (!root.is_object())
        return nullptr;
    // recognition is preferred over mac; the member is used whatever its type, and a non-object
    // gives an empty answer.
    for (const char* key : {"recognition", "mac"}) {
        if (const auto it = root.find(key); it != root.end())
            return Answer(*it, TDataSource::dsDemo);
    }
    return nullptr;
}

std::unique_ptr<TDeviceId> TNetId::ReadClassifyAnswer(std::string_view body)
{
    const TJson root = TJson::parse(body, nullptr, false);
    if (root.is_discarded())
        return nullptr;
    // Any valid JSON answers, even a non-object, which JsonToDeviceId turns into an empty
    // TDeviceId.
    return Answer(root, TDataSource::dsLive);
}

TNetId* NetIdService()
{
    return service.get();
}

void CreateNetIdService(const std::string& cacheFile)
{
    service = std::make_unique<TNetId>(cacheFile, TNetIdConfig::FromEnvironment());
    // Probe threads told to identify ask the service from now on.
    TWorkerThread::SetIdentifier([](const THWAddr& mac, const std::string& hostName) -> std::shared_ptr<TDeviceId> {
        TNetId* netId = NetIdService();
        // Reads the slot at each call, so identification stops once the service is freed.
        return netId ? netId->Identify(mac, hostName) : nullptr;
    });
}

void FreeNetIdService()
{
    // Cleared before the reset, so new identify calls no longer reach NetIdService().
    TWorkerThread::SetIdentifier({});
    service.reset();
}

}
