#pragma once
#include "net/DeviceId.h"
#include "net/HWAddr.h"
#include "net/NetDb.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane {

class THttpsClient;

// Where the two identification endpoints live. No address is built in: an
// empty URL means that endpoint is never asked.
struct TNetIdConfig {
    // The outside recognition service's whole address (https://host[:port]/path),
    // posted to as it is.
    std::string DemoUrl;
    // The maker's base address (https://host[:port]), to which ClassifyPath is appended.
    std::string ClassifyUrl;
    // CA bundle that server certificates are verified against; empty: the system's store.
    std::string CaFile;

    // From CORVANE_NETID_DEMO_URL, CORVANE_NETID_CLASSIFY_URL and CORVANE_NETID_CAFILE.
    // A URL that EndpointRefusal refuses is told on stderr and left empty;
    // trailing slashes of the classification base address are dropped.
    static TNetIdConfig FromEnvironment();
    // Why Value, read from Variable, cannot be an endpoint address: the message,
    // naming Variable; empty when Value is empty or an https:// address with a
    // host and no spaces or control characters.
    static std::string EndpointRefusal(std::string_view variable, std::string_view value);
};

// The text before the first ".", the whole text when it has none.
std::string ShortHostName(std::string_view hostName);

// The identification service: asks the outside recognition service, then the
// maker's classification endpoint, for what kind of device a MAC belongs to,
// and keeps each answer in memory for the run and in a cache file for a month.
// Failures never leave it: a device that cannot be identified gives nullptr.
//
// Identify may run on many threads at once. One online query runs at a time
// (QueryLock); the cache file and the memory cache are used only under the
// database's own lock; the two locks are never held together.
class TNetId {
public:
    static constexpr std::string_view ClassifyPath = "/ns/classify.php";

    // Opens (or creates) the cache file; when that fails for any reason the
    // cache lives in memory for the rest of the run, without a message.
    TNetId(const std::string& cacheFile, TNetIdConfig config);
    virtual ~TNetId();
    TNetId(const TNetId&) = delete;
    TNetId& operator=(const TNetId&) = delete;

    // A new identification, or nullptr: always for the zero MAC and for a
    // locally administered one (nothing is asked, nothing stored).
    std::unique_ptr<TDeviceId> Identify(const THWAddr& mac, const std::string& hostName);

    // Set once the maker's endpoint has answered; the outside service is then no longer asked.
    bool MakerAnswered() const { return MakerAnswered_.load(std::memory_order_relaxed); }
    TNetDb& Db() { return *Db_; }
    const TNetIdConfig& Config() const { return Config_; }

    // The JSON forms. An answer's "type", "brand", "model", "os_name" (else
    // "os-name") and "type_name" (else "type-name"); a missing member or one
    // that is not a string reads as empty, a value that is no object as all empty.
    static TDeviceId JsonToDeviceId(const nlohmann::ordered_json& value, TDataSource source);
    // The stored form: compact, only the non-empty texts, keys "type", "brand",
    // "model", "os-name", "type-name" in this order.
    static std::string DeviceIdToJson(const TDeviceId& id);
    // {"mac":"<12 hex digits>","hostname":"<short name>"}, compact.
    static std::string RecognitionRequestBody(const THWAddr& mac, std::string_view shortName);
    // The outside service's answer: its "recognition" member, else its "mac"
    // member; nullptr when the body is no JSON object with either.
    static std::unique_ptr<TDeviceId> ReadRecognitionAnswer(std::string_view body);
    // The classification endpoint's answer: the whole value; nullptr when the body is no JSON.
    static std::unique_ptr<TDeviceId> ReadClassifyAnswer(std::string_view body);

protected:
    // Memory cache, then the file's rows of the last month; a failure is a miss.
    std::unique_ptr<TDeviceId> LookupCache(const THWAddr& mac);
    std::unique_ptr<TDeviceId> QueryRecognitionService(const THWAddr& mac, const std::string& shortName);
    std::unique_ptr<TDeviceId> QueryClassify(const THWAddr& mac, const std::string& shortName);
    // Replaces the MAC's row; raises on failure.
    void StoreResult(const THWAddr& mac, const TDeviceId& id);

    // Told of every failure the service swallows, with the step it happened in.
    virtual void FailureSwallowed(std::string_view step) noexcept { (void)step; }

private:
    // Work's result, or nullptr when it raises (the failure is told, not passed on).
    std::unique_ptr<TDeviceId> Trapped(std::string_view step, const std::function<std::unique_ptr<TDeviceId>()>& work);
    // The endpoint's client, made on first use; with QueryLock held.
    THttpsClient& Client(std::unique_ptr<THttpsClient>& slot);

    const TNetIdConfig Config_;
    std::unique_ptr<TNetDb> Db_;
    std::atomic<bool> MakerAnswered_{false};
    // MAC to the compact JSON of its answer; under the database's lock.
    std::map<THWAddr, std::string> MemoryCache_;
    std::mutex QueryLock_;
    // One kept-alive connection per endpoint; made on first use, under QueryLock.
    std::unique_ptr<THttpsClient> Demo_;
    std::unique_ptr<THttpsClient> Live_;
};

// The process-wide service: created once at start-up, with the endpoints from
// the environment, and freed after everything that uses it has ended. While it
// exists, probe threads told to identify ask it.
TNetId* NetIdService();
void CreateNetIdService(const std::string& cacheFile);
void FreeNetIdService();

}
