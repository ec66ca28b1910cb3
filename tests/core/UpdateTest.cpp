// The version check against a small HTTP server on 127.0.0.1, and its due
// rule at fixed clock times.
#include "base/Clock.h"
#include "core/OnlineThread.h"
#include "core/OnlineUpdate.h"
#include "corvane/Version.h"
#include "tests/core/HttpTestServer.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <thread>

using namespace corvane;
using namespace std::chrono_literals;
using test::THttpTestServer;

namespace {

// Records every message, dialog and opened address in place of showing them, so the tests can
// check what an outcome asked for.
class TFakeUpdateUi : public TUpdateUi {
public:
    struct TMessage {
        std::string Text, Caption;
        EMessageIcon Icon;
    };
    std::vector<TMessage> Messages;
    std::vector<TUpdateDialogContent> Dialogs;
    std::vector<std::string> Opened;
    // When set, ShowUpdateDialog calls the download callback at once, as a button press would, so
    // the test sees which page it opens.
    bool PressDownload = false;

    void ShowMessage(const std::string& text, const std::string& caption, EMessageIcon icon) override
    {
        Messages.push_back({text, caption, icon});
    }
    void ShowUpdateDialog(const TUpdateDialogContent& content, const std::function<void()>& downloadClick) override
    {
        Dialogs.push_back(content);
        if (PressDownload)
            downloadClick();
    }
    void OpenURL(const std::string& url) override { Opened.push_back(url); }
    // The sum of everything recorded; zero means the update reported nothing at all.
    std::size_t Calls() const { return Messages.size() + Dialogs.size() + Opened.size(); }
};

// A check whose own version is given by the test.
class TTestOnlineThread : public TOnlineThread {
public:
    TTestOnlineThread(std::string url, std::string local, bool failLocal)
        : TOnlineThread(std::move(url), true), Local(std::move(local)), FailLocal(failLocal)
    {
    }
    // Waiting here, in the derived destructor, stops the thread before Local and FailLocal are
    // destroyed, since ReadLocalVersion reads them from that thread.
    ~TTestOnlineThread() override { TerminateAndWait(); }
    const std::string Local;
    const bool FailLocal;

protected:
    // Throwing lets a case cover a local version that cannot be read at all, apart from one that
    // reads as empty.
    std::string ReadLocalVersion() override
    {
        if (FailLocal)
            throw std::runtime_error("no version resource");
        return Local;
    }
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::BecomeMainThread();
        // The requests go straight to 127.0.0.1, whatever the environment says.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
};

const std::string VersionPath = "/products/corvane/version.txt";

} // namespace

TEST_F(UpdateTest, ResultCodesOfTheCheck)
{
    // Replies are chosen by path; any other path gets 500.
    const std::map<std::string, THttpTestServer::TReply> replies = {
        {"/same", {200, CORVANE_VERSION, ""}},
        {"/case", {200, "2.2.4-rc", ""}},
        {"/older", {200, "2.2.3", ""}},
        {"/newer", {200, "10.0.0", ""}},
        {"/linebreak", {200, "2.2.4\n", ""}},
        {"/missing", {404, "2.2.4", ""}},
        {"/moved", {302, "", "Location: /same\r\n"}},
        {"/empty", {200, "", ""}},
    };
    THttpTestServer server([&](const std::string& target) {
        // The target carries the "?ver=...&random=..." query, so only the part before '?' is
        // looked up.
        const auto it = replies.find(target.substr(0, target.find('?')));
        return it != replies.end() ? it->second : THttpTestServer::TReply{500, "", ""};
    });
    struct Case {
        std::string url, local;
        bool failLocal;
        int code;
        std::string remote;
    };
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/v";
    // As the cases show, code 0 means the two versions are equal apart from case. Code 1 means
    // they differ, an older remote included. Code 2 means the local version is empty or
    // unreadable. Code 3 means no usable remote reply: not 200, a redirect, an empty body or no
    // connection. RemoteVersion stays empty for code 3 and for an unreadable local version, but is
    // filled when the local one is merely empty.
    const Case cases[] = {
        {server.URL("/same"), CORVANE_VERSION, false, 0, CORVANE_VERSION},
        {server.URL("/case"), "2.2.4-RC", false, 0, "2.2.4-rc"},
        {server.URL("/older"), "2.2.4", false, 1, "2.2.3"},
        {server.URL("/newer"), "2.2.4", false, 1, "10.0.0"},
        {server.URL("/linebreak"), "2.2.4", false, 1, "2.2.4\n"}, // the body is never trimmed
        {server.URL("/missing"), "2.2.4", false, 3, ""},
        {server.URL("/moved"), CORVANE_VERSION, false, 3, ""},     // redirects are not followed
        {server.URL("/empty"), "2.2.4", false, 3, ""},
        {unreachable, "2.2.4", false, 3, ""},
        {server.URL("/same"), "", false, 2, CORVANE_VERSION},
        {server.URL("/same"), "", true, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " local " + c.local);
        TTestOnlineThread check(c.url, c.local, c.failLocal);
        check.Start();
        // WaitFor blocks until the thread ends, so ReturnValue and RemoteVersion can be read
        // without a race.
        check.WaitFor();
        EXPECT_EQ(check.ReturnValue, c.code);
        EXPECT_EQ(check.RemoteVersion, c.remote);
    }
    // One request per case, except the unreachable server and the unreadable local version.
    EXPECT_EQ(server.Targets().size(), 9u);
}

TEST_F(UpdateTest, RequestCarriesTheVersionAndATickCount)
{
    THttpTestServer server([](const std::string&) { return THttpTestServer::TReply{200, CORVANE_VERSION, ""}; });
    std::vector<std::string> targets;
    for (int i = 0; i < 2; ++i) {
        TOnlineThread check(server.URL(VersionPath), true);
        check.Start();
        check.WaitFor();
        EXPECT_EQ(check.ReturnValue, 0);
        // The pause makes the two tick counts differ, so the second random value must be strictly
        // larger.
        std::this_thread::sleep_for(3ms); // the tick count counts milliseconds
    }
    const auto seen = server.Targets();
    ASSERT_EQ(seen.size(), 2u);
    // The dots in the version are escaped so they match only dots, and random must be all digits.
    const std::regex form(VersionPath + "\\?ver=" + std::regex_replace(std::string(CORVANE_VERSION),
                                                                        std::regex("\\."), "\\.") +
                          "&random=([0-9]+)");
    std::smatch first, second;
    ASSERT_TRUE(std::regex_match(seen[0], first, form)) << seen[0];
    ASSERT_TRUE(std::regex_match(seen[1], second, form)) << seen[1];
    EXPECT_LT(std::stoull(first[1]), std::stoull(second[1]));
    // The version is percent-encoded, a blank as %20 and & as %26, so it cannot split the query;
    // the tick value is appended as given.
    EXPECT_EQ(TOnlineThread::BuildRequestURL("http://h/v.txt", "1.0 beta&x", 42),
              "http://h/v.txt?ver=1.0%20beta%26x&random=42");
}

TEST_F(UpdateTest, DueRuleAtFixedTimes)
{
    // TDateTime counts days, so a whole number is a midnight and 0.5 is noon; LastCheck holds the
    // whole day number.
    const TDateTime day = EncodeDate(2025, 3, 10);
    struct Case {
        const char* name;
        bool autoCheck;
        std::string url;
        std::int32_t lastCheck;
        TDateTime now;
        bool due;
    };
    const std::string url = "http://127.0.0.1/v.txt";
    // Due means never checked (0), or at least 8 days past the midnight of LastCheck. Checked on
    // day d, it is not due at d+8 minus 1 ms but is due at d+8 exactly. It is never due with
    // AutoCheck off, with no address, or with LastCheck later than now.
    const Case cases[] = {
        {"never checked", true, url, 0, day, true},
        {"checked yesterday", true, url, static_cast<std::int32_t>(day - 1), day + 0.5, false},
        {"7 days ago, last millisecond of the day", true, url, static_cast<std::int32_t>(day),
         day + 8 - 1 / MSecsPerDay, false},
        {"8 days ago at midnight", true, url, static_cast<std::int32_t>(day), day + 8, true},
        {"8 calendar days ago", true, url, static_cast<std::int32_t>(day - 8), day + 0.25, true},
        {"automatic check off", false, url, 0, day, false},
        {"no address configured", true, "", 0, day, false},
        {"clock set back", true, url, static_cast<std::int32_t>(day + 30), day, false},
    };
    TFakeUpdateUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedClock clock(c.now);
        TOnlineUpdate update(c.url, "", ui);
        update.AutoCheck = c.autoCheck;
        update.LastCheck = c.lastCheck;
        EXPECT_EQ(update.IsDue(), c.due);
    }
}

TEST_F(UpdateTest, OutcomeOnTheUserInterfaceThread)
{
    struct Case {
        int code;
        bool silent;
        std::vector<std::string> messages;
        bool dialog;
    };
    using E = TUpdateUi::EMessageIcon;
    const std::string none = "No new version is available at this time. You are using the latest version.";
    // Code 0 shows an information message only when not silent, 1 shows the dialog either way, 2
    // and 3 show error messages only when not silent, and 4 shows nothing.
    const Case cases[] = {
        {0, true, {}, false},
        {0, false, {none}, false},
        {1, true, {}, true},
        {1, false, {}, true},
        {2, true, {}, false},
        {2, false, {"Unable to read local version information"}, false},
        {3, true, {}, false},
        {3, false, {"Unable to read remote version information"}, false},
        {4, false, {}, false},
    };
    TFixedClock clock(EncodeDateTime(2025, 3, 10, 18, 30, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + (c.silent ? " silent" : ""));
        TFakeUpdateUi ui;
        ui.PressDownload = true;
        TOnlineUpdate update("http://127.0.0.1/v.txt", "https://example.test/products/corvane/", ui);
        // Starting at 1000 shows that ThreadTerminated overwrites LastCheck with today's day
        // number for every code, even for the ones that show nothing.
        update.LastCheck = 1000;
        // The check is never started; its results are set by hand and passed to ThreadTerminated
        // as a finished thread would pass them.
        TOnlineThread check(update.VersionURL, c.silent);
        check.ReturnValue = c.code;
        check.LocalVersion = "2.2.4";
        // A remote older than the local version still brings the dialog for code 1, since the code
        // alone decides.
        check.RemoteVersion = "2.2.3";
        update.ThreadTerminated(check);

        EXPECT_EQ(update.LastCheck, static_cast<std::int32_t>(EncodeDate(2025, 3, 10)));
        std::vector<std::string> texts;
        for (const auto& m : ui.Messages) {
            texts.push_back(m.Text);
            EXPECT_EQ(m.Caption, "Corvane");
            EXPECT_EQ(m.Icon, c.code == 0 ? E::Information : E::Error);
        }
        EXPECT_EQ(texts, c.messages);
        ASSERT_EQ(ui.Dialogs.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            const TUpdateDialogContent& d = ui.Dialogs[0];
            EXPECT_EQ(d.Title, "Update Found");
            EXPECT_EQ(d.HeadlineFormat, "New version of %s is available!");
            EXPECT_EQ(d.AppTitle, "Corvane");
            EXPECT_EQ(d.NewVersionLabel, "New version");
            EXPECT_EQ(d.RemoteVersion, "2.2.3");
            EXPECT_EQ(d.YourVersionLabel, "Your version");
            EXPECT_EQ(d.LocalVersion, "2.2.4");
            EXPECT_EQ(d.ButtonText, "Download Now");
            // PressDownload was set, so the dialog's download callback ran and opened the product
            // page given to TOnlineUpdate.
            EXPECT_EQ(ui.Opened, std::vector<std::string>{"https://example.test/products/corvane/"});
        }
    }
}

TEST_F(UpdateTest, SilentChecksEndToEnd)
{
    std::string body = "0.0.1";
    int status = 200;
    std::mutex mutex;
    // The handler runs on the server's side while the test changes status and body, so both are
    // read under the same mutex.
    THttpTestServer server([&](const std::string&) {
        std::lock_guard lock(mutex);
        return THttpTestServer::TReply{status, body, ""};
    });
    TFixedClock clock(EncodeDateTime(2025, 3, 10, 9, 0, 0));
    const std::int32_t today = static_cast<std::int32_t>(EncodeDate(2025, 3, 10));
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"different version", 200, "0.0.1", 1},
        {"same version", 200, CORVANE_VERSION, 0},
        {"not found", 404, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            status = c.status;
            body = c.body;
        }
        TFakeUpdateUi ui;
        TOnlineUpdate update(server.URL(VersionPath), "", ui);
        update.AutoCheck = true;
        update.CheckIfDue();
        // CheckIfDue runs the request in the background and LastCheck stays 0 until the outcome is
        // handled, so pumping events until it changes waits for the whole round trip.
        ASSERT_TRUE(test::PumpUntil([&] { return update.LastCheck != 0; }, 30s));
        EXPECT_EQ(update.LastCheck, today);
        EXPECT_EQ(ui.Dialogs.size(), c.dialogs);
        // Silent checks show no message, not even for the 404.
        EXPECT_TRUE(ui.Messages.empty());
        if (c.dialogs) {
            EXPECT_EQ(ui.Dialogs[0].RemoteVersion, "0.0.1");
            EXPECT_EQ(ui.Dialogs[0].LocalVersion, CORVANE_VERSION);
        }
        // This second call sends nothing, which the final count of 3, one request per case,
        // confirms.
        update.CheckIfDue(); // recorded today: not due again
    }
    EXPECT_EQ(server.Targets().size(), 3u);
}

TEST_F(UpdateTest, CheckOutlivingItsOwnerReportsToNobody)
{
    // Atomic because the server's side sets it while the test thread reads it.
    std::atomic<bool> answered{false};
    THttpTestServer server([&](const std::string&) {
        // The slow reply keeps the request open long enough to destroy the update first.
        std::this_thread::sleep_for(200ms);
        answered = true;
        return THttpTestServer::TReply{200, "0.0.1", ""};
    });
    TFakeUpdateUi ui;
    auto update = std::make_unique<TOnlineUpdate>(server.URL(VersionPath), "", ui);
    update->Check(false);
    ASSERT_TRUE(test::PumpUntil([&] { return !server.Targets().empty(); }, 30s));
    // The update is destroyed while its thread still waits for the reply.
    update.reset();
    ASSERT_TRUE(test::PumpUntil([&] { return answered.load(); }, 30s));
    test::PumpUntil([] { return false; }, 300ms); // let the thread hand over and free itself
    // The reply arrived, yet nothing reached the ui, because its owner was gone.
    EXPECT_EQ(ui.Calls(), 0u);
}

TEST_F(UpdateTest, AddressesComeFromTheEnvironment)
{
    setenv("CORVANE_VERSION_URL", "http://updates.example.test/products/corvane/version.txt", 1);
    setenv("CORVANE_PRODUCT_URL", "https://updates.example.test/products/corvane/", 1);
    // Both addresses come from these two variables; when they are unset, both are empty.
    const auto set = TUpdateAddresses::FromEnvironment();
    EXPECT_EQ(set.VersionURL, "http://updates.example.test/products/corvane/version.txt");
    EXPECT_EQ(set.PageURL, "https://updates.example.test/products/corvane/");
    unsetenv("CORVANE_VERSION_URL");
    unsetenv("CORVANE_PRODUCT_URL");
    const auto unset = TUpdateAddresses::FromEnvironment();
    EXPECT_EQ(unset.VersionURL, "");
    EXPECT_EQ(unset.PageURL, "");
}
