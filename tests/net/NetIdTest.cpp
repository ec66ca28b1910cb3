/*
 * Exercises TNetId against a shared local test server whose answers are set per MAC hex, once for
 * the recognition endpoint ("demo") and once for the maker endpoint ("classify"). Identify asks
 * the recognition endpoint by POST and, when its answer lacks both members, the maker by GET. It
 * stores a trimmed result in the MAPPING table with a UTC CREATED time and serves it from disk
 * once and from memory afterwards. Rows older than one calendar month are asked again. Failures
 * are swallowed, with no result and no row, and the FailureSwallowed hook reports each failing
 * step. TRecordingNetId records those steps so tests can check them exactly, also across many
 * threads.
 */
#include "net/NetId.h"

#include "base/Clock.h"
#include "base/DateTime.h"
#include "tests/net/NetIdTestServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

using namespace corvane;
using test::TNetIdTestServer;

namespace {

// A service that keeps the steps of every failure it swallows.
class TRecordingNetId : public TNetId {
public:
    using TNetId::TNetId;

    // Returns a copy taken under the lock, so a caller can read it while other threads still
    // record failures.
    std::vector<std::string> Failures()
    {
        std::lock_guard lock(Lock_);
        return Failures_;
    }

protected:
    // Records step names such as "recognition" and "classify" in the order they fail;
    // FailedQueriesGiveNone compares this list exactly.
    void FailureSwallowed(std::string_view step) noexcept override
    {
        std::lock_guard lock(Lock_);
        Failures_.emplace_back(step);
    }

private:
    std::mutex Lock_;
    std::vector<std::string> Failures_;
};

// The prefix 00:50:C2 has its first byte clear of the locally administered bit and is nonzero, so
// the service asks about it. Each test uses its own a (0x30, 0x40, ...) so that per-MAC answers on
// the shared server never clash, e.g. Mac(0x30, 1) is 00:50:C2:10:30:01.
THWAddr Mac(std::uint8_t a, std::uint8_t b, std::uint8_t c = 0x10)
{
    return THWAddr{{0x00, 0x50, 0xC2, c, a, b}};
}

// The MAPPING row of MAC: RESULT and CREATED, or empty texts when there is none.
std::pair<std::string, std::string> Row(TNetId& service, const THWAddr& mac)
{
    TNetDb& db = service.Db();
    // The lock is declared before the statement, so the statement is destroyed first and the
    // database stays locked for its whole use.
    TSQLiteDBEx::TLockScope lock(db);
    TSQLiteDB::TStatementScope statement(db, "SELECT RESULT, CREATED FROM MAPPING WHERE MAC = :MAC");
    db.BindTextByName("MAC", MACToHex(mac));
    if (!db.Step())
        return {};
    return {db.ColumnTextByName("RESULT"), db.ColumnTextByName("CREATED")};
}

int RowCount(TNetId& service)
{
    TNetDb& db = service.Db();
    TSQLiteDBEx::TLockScope lock(db);
    db.GetTable("SELECT COUNT(*) FROM MAPPING");
    return std::stoi(db.GetTableValue(1));
}

void PutRow(TNetId& service, const THWAddr& mac, const std::string& result, const std::string& created)
{
    TNetDb& db = service.Db();
    TSQLiteDBEx::TLockScope lock(db);
    // INSERT OR REPLACE overwrites any row for the MAC, letting a test plant a row with a chosen
    // CREATED. The positional VALUES rely on the column order MAC, RESULT, CREATED.
    TSQLiteDB::TStatementScope statement(db, "INSERT OR REPLACE INTO MAPPING VALUES (:MAC, :RESULT, :CREATED)");
    db.BindTextByName("MAC", MACToHex(mac));
    db.BindTextByName("RESULT", result);
    db.BindTextByName("CREATED", created);
    db.ExecPrepared();
}

void SetTimeZone(const char* zone)
{
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ, so local-time conversions follow the new zone at once.
    tzset();
}

class NetIdService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The test server is asked directly, never through a proxy from the environment.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // UTC for the whole suite keeps the expected CREATED texts independent of the machine's
        // zone; StoredTimesAreUTC changes it and sets it back.
        SetTimeZone("UTC");
        TNetIdTestServer::Shared();
    }

    // The server is process-wide and keeps answers and request logs keyed by MAC, while the
    // directory and cache file are new for each test.
    TNetIdTestServer& Server = TNetIdTestServer::Shared();
    test::TTempDir Dir;
    std::string CacheFile = Dir / "Corvane.DBM";
};

TEST_F(NetIdService, RefusesZeroAndLocallyAdministeredMACs)
{
    const struct {
        THWAddr Mac;
        bool Asked;
    } cases[] = {
        {THWAddr{}, false},
        {THWAddr{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}}, false},
        {THWAddr{{0xFE, 0x12, 0x34, 0x56, 0x78, 0x9A}}, false},
        {THWAddr{{0x00, 0x50, 0xC2, 0x20, 0x00, 0x01}}, true},
    };
    TRecordingNetId service(CacheFile, Server.Config());
    for (const auto& c : cases) {
        const std::string hex = MACToHex(c.Mac);
        SCOPED_TRACE(hex);
        Server.SetAnswer("demo", hex, 200, R"({"recognition":{"type":"Phone"}})");
        EXPECT_EQ(service.Identify(c.Mac, "phone") != nullptr, c.Asked);
        EXPECT_EQ(Server.Requests(hex).size(), c.Asked ? 1u : 0u);
        EXPECT_EQ(Row(service, c.Mac).first.empty(), !c.Asked);
    }
    // Exactly one row overall confirms that refused MACs leave nothing in the cache.
    EXPECT_EQ(RowCount(service), 1);
    EXPECT_TRUE(service.Failures().empty());
}

TEST_F(NetIdService, OutsideAnswerIsStoredThenServedFromFileAndMemory)
{
    const struct {
        const char* HostName;
        const char* Sent;
    } names[] = {{"pixel.lan.example", "pixel"}, {"pixel", "pixel"}, {"", ""}};
    TRecordingNetId service(CacheFile, Server.Config());
    for (std::uint8_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].HostName);
        const THWAddr mac = Mac(0x30, i);
        const std::string hex = MACToHex(mac);
        Server.SetAnswer("demo", hex, 200,
                         R"({"recognition":{"type":"Phone","os_name":"Android","score":3},"mac":"x"})");

        const std::unique_ptr<TDeviceId> first = service.Identify(mac, names[i].HostName);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Kind, "Phone");
        EXPECT_EQ(first->OsName, "Android");
        EXPECT_TRUE(first->Brand.empty() && first->Model.empty() && first->TypeName.empty());
        EXPECT_EQ(first->DataSource, TDataSource::dsDemo);

        const auto requests = Server.Requests(hex);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["method"], "POST");
        EXPECT_EQ(requests[0]["path"], TNetIdTestServer::RecognitionPath);
        EXPECT_EQ(requests[0]["query"], "");
        EXPECT_EQ(requests[0]["content_type"], "application/json");
        EXPECT_EQ(requests[0]["body"], R"({"mac":")" + hex + R"(","hostname":")" + names[i].Sent + R"("})");
        // Only the known members are stored, renamed with hyphens (os_name becomes os-name); the
        // score and the top-level "mac" are dropped.
        EXPECT_EQ(Row(service, mac).first, R"({"type":"Phone","os-name":"Android"})");

        // Then from the file once, from memory ever after, with no more traffic.
        const TDataSource later[] = {TDataSource::dsDisk, TDataSource::dsMemory, TDataSource::dsMemory};
        for (TDataSource source : later) {
            const std::unique_ptr<TDeviceId> again = service.Identify(mac, names[i].HostName);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->DataSource, source);
            // Apart from DataSource, the cached identification must equal the first one field for
            // field.
            TDeviceId same = *first;
            same.DataSource = source;
            EXPECT_EQ(*again, same);
        }
        EXPECT_EQ(Server.Requests(hex).size(), 1u);
    }
    EXPECT_FALSE(service.MakerAnswered());
    EXPECT_TRUE(service.Failures().empty());

    // The file outlives the service; a new run reads it again.
    TNetId next(CacheFile, TNetIdConfig{});
    const std::unique_ptr<TDeviceId> stored = next.Identify(Mac(0x30, 0), "");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->DataSource, TDataSource::dsDisk);
}

TEST_F(NetIdService, OnceTheMakerAnsweredTheOutsideServiceIsNotAskedAgain)
{
    TRecordingNetId service(CacheFile, Server.Config());
    const THWAddr emptyAnswer = Mac(0x40, 1), noMembers = Mac(0x40, 2), later = Mac(0x40, 3);

    // An empty recognition object is an answer: stored, and the maker is not asked.
    Server.SetAnswer("demo", MACToHex(emptyAnswer), 200, R"({"recognition":{}})");
    Server.SetAnswer("classify", MACToHex(emptyAnswer), 200, R"({"type":"never"})");
    std::unique_ptr<TDeviceId> id = service.Identify(emptyAnswer, "x");
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->IsEmpty());
    EXPECT_EQ(Server.Requests(MACToHex(emptyAnswer)).size(), 1u);
    // The empty object is stored as "{}" and counts as an answer: the maker's answer, though set,
    // is never fetched.
    EXPECT_EQ(Row(service, emptyAnswer).first, "{}");
    EXPECT_FALSE(service.MakerAnswered());

    // An answer without "recognition" or "mac" sends the question on to the maker,
    // with the name as a query value.
    Server.SetAnswer("demo", MACToHex(noMembers), 200, R"({"status":"unknown"})");
    Server.SetAnswer("classify", MACToHex(noMembers), 200,
                     R"({"type":"Router","brand":"Acme","type_name":"Gateway","model":5})");
    id = service.Identify(noMembers, "gw&co 1.lan");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->DataSource, TDataSource::dsLive);
    EXPECT_EQ(JoinNameParts(*id), "Gateway \u2192 Acme");
    auto requests = Server.Requests(MACToHex(noMembers));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[1]["method"], "GET");
    EXPECT_EQ(requests[1]["path"], "/ns/classify.php");
    // The name is cut at its first dot and percent-encoded in the query, so "gw&co 1.lan" is sent
    // as gw%26co%201.
    EXPECT_EQ(requests[1]["query"], "mac=" + MACToHex(noMembers) + "&hostname=gw%26co%201");
    EXPECT_EQ(requests[1]["params"]["hostname"], "gw&co 1");
    EXPECT_EQ(requests[1]["body"], "");
    // The numeric model is not kept, while type, brand and type_name are stored as type, brand and
    // type-name.
    EXPECT_EQ(Row(service, noMembers).first, R"({"type":"Router","brand":"Acme","type-name":"Gateway"})");
    EXPECT_TRUE(service.MakerAnswered());

    // From now on only the maker is asked, also when it then knows nothing.
    Server.SetAnswer("demo", MACToHex(later), 200, R"({"recognition":{"type":"Phone"}})");
    Server.SetAnswer("classify", MACToHex(later), 404, "");
    // After the maker has answered once, only the maker is asked: its 404 gives none and stores
    // nothing, though a recognition answer was set.
    EXPECT_EQ(service.Identify(later, "phone"), nullptr);
    requests = Server.Requests(MACToHex(later));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_TRUE(Row(service, later).first.empty());
    EXPECT_TRUE(service.Failures().empty());
}

TEST_F(NetIdService, RowsOlderThanOneMonthAreAskedAgain)
{
    // Now is 2024-03-31 12:00:00 UTC; one calendar month back is 2024-03-02 12:00:00.
    TFixedClock clock(EncodeDateTime(2024, 3, 31, 12, 0, 0));
    const struct {
        const char* Created;
        bool Fresh;
    } cases[] = {
        {"2024-03-11 12:00:00", true},  // 20 days
        {"2024-03-02 12:00:00", true},  // exactly one month
        {"2024-03-02 11:59:59", false}, // a second more
        {"2024-02-20 12:00:00", false}, // 40 days
    };
    TRecordingNetId service(CacheFile, Server.Config());
    std::uint8_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Created);
        const THWAddr mac = Mac(0x50, i++);
        const std::string hex = MACToHex(mac);
        // A row planted with the case's CREATED stands for an earlier run's result; the server
        // holds a different type so the two sources can be told apart.
        PutRow(service, mac, R"({"type":"Old"})", c.Created);
        Server.SetAnswer("demo", hex, 200, R"({"recognition":{"type":"New"}})");

        std::unique_ptr<TDeviceId> id = service.Identify(mac, "dev");
        ASSERT_NE(id, nullptr);
        // A fresh row is served from disk and then from memory, with no request, and its CREATED
        // is left untouched.
        if (c.Fresh) {
            EXPECT_EQ(id->Kind, "Old");
            EXPECT_EQ(id->DataSource, TDataSource::dsDisk);
            id = service.Identify(mac, "dev");
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->DataSource, TDataSource::dsMemory);
            EXPECT_EQ(id->Kind, "Old");
            EXPECT_TRUE(Server.Requests(hex).empty());
            EXPECT_EQ(Row(service, mac).second, c.Created);
        } else {
            EXPECT_EQ(id->Kind, "New");
            EXPECT_EQ(id->DataSource, TDataSource::dsDemo);
            EXPECT_EQ(Server.Requests(hex).size(), 1u);
            // A stale row is asked again and replaced, with CREATED set to the fixed clock's time.
            EXPECT_EQ(Row(service, mac), std::make_pair(std::string(R"({"type":"New"})"),
                                                        std::string("2024-03-31 12:00:00")));
        }
    }
}

TEST_F(NetIdService, StoredTimesAreUTC)
{
    // POSIX TZ writes offsets with the opposite sign, so "UTC-2" is two hours ahead of UTC, as the
    // existing comment says.
    SetTimeZone("UTC-2"); // two hours ahead of UTC
    // Local 01:30 on 10 May is 23:30 on 9 May in UTC, which is the expected CREATED.
    TFixedClock clock(EncodeDateTime(2024, 5, 10, 1, 30, 0));
    TNetId service(CacheFile, Server.Config());
    const THWAddr mac = Mac(0x60, 1);
    Server.SetAnswer("demo", MACToHex(mac), 200, R"({"recognition":{"type":"Phone"}})");
    const bool identified = service.Identify(mac, "") != nullptr;
    const std::string created = Row(service, mac).second;
    // A month later by the local clock, but not yet by UTC.
    clock.Set(EncodeDateTime(2024, 6, 10, 1, 0, 0));
    const std::unique_ptr<TDeviceId> again = service.Identify(mac, "");
    // The zone is set back before any assertion, so a failing ASSERT_NE cannot leave UTC-2 for the
    // tests after it.
    SetTimeZone("UTC");
    EXPECT_TRUE(identified);
    EXPECT_EQ(created, "2024-05-09 23:30:00");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->DataSource, TDataSource::dsDisk);
}

TEST_F(NetIdService, CacheFileThatCannotBeUsedFallsBackToMemory)
{
    const std::string notDatabase = Dir / "notdb.DBM";
    const std::string content(4096, 'x');
    std::ofstream(notDatabase) << content;
    const std::string files[] = {notDatabase, Dir / "missing/folder/Corvane.DBM"};
    std::uint8_t i = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TRecordingNetId service(file, Server.Config());
        // Both a file of 4096 'x' bytes and a path in a folder that does not exist give an
        // in-memory database instead.
        EXPECT_EQ(service.Db().FileName(), ":memory:");
        const THWAddr mac = Mac(0x70, i++);
        Server.SetAnswer("demo", MACToHex(mac), 200, R"({"recognition":{"model":"M"}})");
        // Even in memory, the second lookup reports dsDisk and the third dsMemory, the same
        // sequence as with a real file.
        const TDataSource sources[] = {TDataSource::dsDemo, TDataSource::dsDisk, TDataSource::dsMemory};
        for (TDataSource source : sources) {
            const std::unique_ptr<TDeviceId> id = service.Identify(mac, "");
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->DataSource, source);
            EXPECT_EQ(id->Model, "M");
        }
        EXPECT_TRUE(service.Failures().empty());
    }
    // The file that is no database is left as it was.
    std::stringstream kept;
    // The unusable file is read back whole and must still hold its 4096 'x' bytes.
    kept << std::ifstream(notDatabase).rdbuf();
    EXPECT_EQ(kept.str(), content);
}

// What each endpoint variable may hold, and where the query then goes. A
// refused value is told once on stderr, naming the variable, and nothing is
// asked; the classification endpoint keeps its fixed path.
TEST_F(NetIdService, EndpointAddressesFromTheEnvironment)
{
    const std::string demo = "CORVANE_NETID_DEMO_URL", classify = "CORVANE_NETID_CLASSIFY_URL";
    const std::string main = Server.Url("main"), recognize = Server.RecognitionUrl("main");
    const std::string plain = "http" + recognize.substr(5), hostPort = main.substr(8);
    const struct {
        std::string Variable, Value;
        std::string Url;  // the configured address; empty: never asked
        const char* Path; // where the query arrives; nullptr: nothing is sent
        bool Identified;
    } cases[] = {
        {demo, recognize, recognize, "/recognize", true},
        {demo, "HTTPS" + recognize.substr(5), "HTTPS" + recognize.substr(5), "/recognize", true},
        {demo, recognize + "/", recognize + "/", "/recognize/", false},
        {demo, main + "/elsewhere", main + "/elsewhere", "/elsewhere", false},
        // Not sent to: only loopback is asked.
        {demo, "https://recognition.invalid/v2/recognize", "https://recognition.invalid/v2/recognize", nullptr, false},
        {demo, "", "", nullptr, false},
        {demo, plain, "", nullptr, false},
        {demo, hostPort + "/recognize", "", nullptr, false},
        {demo, "recognition.invalid", "", nullptr, false},
        {demo, "https:///recognize", "", nullptr, false},
        {demo, "https://" + hostPort.substr(hostPort.find(':')) + "/recognize", "", nullptr, false},
        {demo, main + "/re cognize", "", nullptr, false},
        {demo, " " + recognize, "", nullptr, false},
        {demo, recognize + "\nX-Extra: 1", "", nullptr, false},
        {demo, main + "/recognize\x7F", "", nullptr, false},
        {classify, main, main, "/ns/classify.php", true},
        {classify, main + "//", main, "/ns/classify.php", true},
        {classify, "http" + main.substr(5), "", nullptr, false},
        {classify, main + "\t", "", nullptr, false},
    };
    for (const char* name : {"CORVANE_NETID_DEMO_URL", "CORVANE_NETID_CLASSIFY_URL", "CORVANE_NETID_CAFILE"})
        unsetenv(name);
    std::uint8_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Variable + "=" + c.Value);
        setenv(c.Variable.c_str(), c.Value.c_str(), 1);
        testing::internal::CaptureStderr();
        TNetIdConfig config = TNetIdConfig::FromEnvironment();
        const std::string told = testing::internal::GetCapturedStderr();
        unsetenv(c.Variable.c_str());

        const bool isDemo = c.Variable == demo;
        EXPECT_EQ(isDemo ? config.DemoUrl : config.ClassifyUrl, c.Url);
        EXPECT_TRUE((isDemo ? config.ClassifyUrl : config.DemoUrl).empty());
        if (c.Value.empty() || !c.Url.empty()) {
            EXPECT_EQ(told, "");
        } else {
            EXPECT_NE(told.find(c.Variable + " is ignored"), std::string::npos) << told;
            EXPECT_NE(told.find("https://"), std::string::npos) << told;
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        }
        // An address accepted but not loopback is never queried, so only the configuration is
        // checked for it.
        if (!c.Path && !c.Url.empty())
            continue;

        const THWAddr mac = Mac(0xA0, i++);
        const std::string hex = MACToHex(mac);
        Server.SetAnswer("demo", hex, 200, R"({"recognition":{"type":"Phone"}})");
        Server.SetAnswer("classify", hex, 200, R"({"type":"Router"})");
        // The test server's CA is added after parsing, so TLS to it verifies when the case is
        // queried.
        config.CaFile = Server.CaFile();
        TRecordingNetId service(":memory:", config);
        EXPECT_EQ(service.Identify(mac, "dev") != nullptr, c.Identified);
        const auto requests = Server.Requests(hex);
        // Refused and empty values send nothing; otherwise exactly one request arrives at the
        // expected path, e.g. main + "//" still reaches /ns/classify.php.
        ASSERT_EQ(requests.size(), c.Path ? 1u : 0u);
        if (c.Path) {
            EXPECT_EQ(requests[0]["method"], isDemo ? "POST" : "GET");
            EXPECT_EQ(requests[0]["path"], c.Path);
        }
        EXPECT_TRUE(service.Failures().empty());
    }
}

// Every failed query gives none, raises nothing and stores nothing. The cases
// run at once: three of them wait out the five-second silence.
TEST_F(NetIdService, FailedQueriesGiveNone)
{
    struct TCase {
        const char* Name;
        std::string DemoUrl, ClassifyUrl;
        int DemoStatus, ClassifyStatus;
        std::string DemoBody, ClassifyBody;
        double DemoDelay, ClassifyDelay;
        std::size_t Requests;
        std::vector<std::string> Failures;
    };
    // Three server addresses: main answers normally, badcert presents a certificate that fails
    // verification, and blackhole gives no TLS answer.
    const std::string main = Server.Url("main"), bad = Server.Url("badcert"), hole = Server.Url("blackhole");
    const std::string recognize = Server.RecognitionUrl("main");
    const std::string recognized = R"({"recognition":{"type":"Phone"}})", classified = R"({"type":"Phone"})";
    const std::vector<TCase> cases = {
        {"status other than 200", recognize, main, 500, 404, recognized, classified, 0, 0, 2, {}},
        {"body that is no JSON", recognize, main, 200, 200, "<html>busy</html>", R"({"type":)", 0, 0, 2, {}},
        {"certificate that does not verify", Server.RecognitionUrl("badcert"), bad, 200, 200, recognized, classified,
         0, 0, 0, {"recognition", "classify"}},
        {"plain http", "http" + recognize.substr(5), "", 200, 200, recognized, classified, 0, 0, 0, {"recognition"}},
        {"outside service silent", recognize, "", 200, 200, recognized, classified, 30, 0, 1, {"recognition"}},
        {"maker silent", "", main, 200, 200, recognized, classified, 0, 30, 1, {"classify"}},
        {"no TLS answer", Server.RecognitionUrl("blackhole"), "", 200, 200, recognized, classified, 0, 0, 0,
         {"recognition"}},
        {"no endpoint set", "", "", 200, 200, recognized, classified, 0, 0, 0, {}},
    };
    std::vector<std::future<void>> runs;
    std::uint8_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const TCase& c : cases) {
        const THWAddr mac = Mac(0x80, i++);
        const std::string hex = MACToHex(mac);
        Server.SetAnswer("demo", hex, c.DemoStatus, c.DemoBody, c.DemoDelay);
        Server.SetAnswer("classify", hex, c.ClassifyStatus, c.ClassifyBody, c.ClassifyDelay);
        // Each case runs on its own thread, so the 30-second delays overlap. c is captured by
        // reference, which holds because every future is joined before cases goes out of scope.
        runs.push_back(std::async(std::launch::async, [&c, mac, hex, this] {
            SCOPED_TRACE(c.Name);
            TRecordingNetId service(":memory:", TNetIdConfig{c.DemoUrl, c.ClassifyUrl, Server.CaFile()});
            std::unique_ptr<TDeviceId> id;
            EXPECT_NO_THROW(id = service.Identify(mac, "dev"));
            EXPECT_EQ(id, nullptr);
            EXPECT_EQ(RowCount(service), 0);
            EXPECT_FALSE(service.MakerAnswered());
            // Two requests where both endpoints answer badly, one where a single endpoint is
            // silent, none where TLS fails or no endpoint is set.
            EXPECT_EQ(Server.Requests(hex).size(), c.Requests);
            EXPECT_EQ(service.Failures(), c.Failures);
        }));
    }
    for (auto& run : runs)
        run.get();
    // The silent servers were given up on, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
}

// Many probe threads identifying overlapping devices at once.
TEST_F(NetIdService, ManyThreadsAtOnce)
{
    // 128 threads each make 6 lookups, and device (t + k) % 24 makes neighbouring threads ask
    // about the same devices at the same moments.
    constexpr int Threads = 128, Devices = 24, PerThread = 6;
    for (int d = 0; d < Devices; ++d)
        Server.SetAnswer("demo", MACToHex(Mac(0x90, static_cast<std::uint8_t>(d))), 200,
                         R"({"recognition":{"type":"Device )" + std::to_string(d) + R"("}})");
    TRecordingNetId service(CacheFile, Server.Config());
    std::vector<std::future<int>> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.push_back(std::async(std::launch::async, [&service, t] {
            int wrong = 0;
            for (int k = 0; k < PerThread; ++k) {
                const int d = (t + k) % Devices;
                const std::unique_ptr<TDeviceId> id = service.Identify(Mac(0x90, static_cast<std::uint8_t>(d)), "dev");
                if (!id || id->Kind != "Device " + std::to_string(d))
                    ++wrong;
            }
            return wrong;
        }));
    }
    int wrong = 0;
    for (auto& thread : threads)
        wrong += thread.get();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(service.Failures().empty()) << service.Failures().front();
    // One row per device despite the overlapping lookups, and no database lock is left held when
    // all threads are done.
    EXPECT_EQ(RowCount(service), Devices);
    EXPECT_EQ(service.Db().LockCount(), 0);
    for (int d = 0; d < Devices; ++d) {
        const std::unique_ptr<TDeviceId> id = service.Identify(Mac(0x90, static_cast<std::uint8_t>(d)), "dev");
        ASSERT_NE(id, nullptr);
        // Afterwards every device is served from the cache, never from the recognition endpoint
        // again.
        EXPECT_NE(id->DataSource, TDataSource::dsDemo);
    }
}

}
