// Sending through a real SMTP server on 127.0.0.1 (Python's aiosmtpd, started
// per case), plain, with STARTTLS and with TLS from the first byte, against a
// certificate authority made for the run.
#include "core/SendMail.h"
#include "core/SendMailAsync.h"
#include "tests/core/SmtpTestServer.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace corvane;
using namespace std::chrono_literals;
using test::TSmtpTestServer;
using ETls = TSmtpTestServer::ETls;
using nlohmann::json;

namespace {

// The certificate authority and server certificates are made once per suite and shared by every
// case; the SMTP server is started per case.
class MailSendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Certs = new test::TTestCertificates(); }
    static void TearDownTestSuite()
    {
        delete Certs;
        Certs = nullptr;
    }

    // A plain server needs no certificate. A TLS server gets the named certificate and key, and
    // the optional login it accepts.
    static std::unique_ptr<TSmtpTestServer> StartServer(ETls tls, const std::string& cert = "good",
                                                        const std::string& user = "", const std::string& password = "")
    {
        if (tls == ETls::None)
            return std::make_unique<TSmtpTestServer>(tls);
        return std::make_unique<TSmtpTestServer>(tls, Certs->CertFile(cert), Certs->KeyFile(cert), user, password);
    }

    static TMailSettings Settings(const TSmtpTestServer& server, EMailConnection type)
    {
        TMailSettings s;
        s.Server = server.Address();
        s.Sender = "alerts@example.test";
        s.ConnType = static_cast<std::uint8_t>(type);
        // Points the client at the run's own authority, so the "good" certificate verifies.
        s.CAFile = Certs->CAFile();
        return s;
    }

    static test::TTestCertificates* Certs;
};

test::TTestCertificates* MailSendTest::Certs = nullptr;

// The tags are arbitrary; only the lines reach the mail body, each ended by CR LF as in BodyText.
const TTaggedLines Body = {{"192.0.2.10\t00-11-22-33-44-55\t2025-01-02 10:00:00\tprinter", 0x1122334455667788ull},
                           {"Gerät ü → ok", 42}};
const std::string BodyText = "192.0.2.10\t00-11-22-33-44-55\t2025-01-02 10:00:00\tprinter\r\nGerät ü → ok\r\n";

} // namespace

TEST_F(MailSendTest, PlainMessageArrivesHeaderByHeader)
{
    auto server = StartServer(ETls::None);
    // Preset to show that a successful send clears the error text.
    std::string error = "stale";
    const std::string recipients =
        "\"Doe, John\" <john@example.test>; jane@example.test, Zoë Ünal <zoe@example.test>";
    // The subject's CR LF must arrive as a space, and the three recipients, split by ';' and ',',
    // as three RCPT TO addresses.
    ASSERT_TRUE(SendMail(Body, "[HOST] Alert\r\nBcc: evil@example.test ä", recipients,
                         Settings(*server, EMailConnection::Plain), error))
        << error;
    EXPECT_EQ(error, "");

    const auto messages = server->Events("message");
    ASSERT_EQ(messages.size(), 1u);
    const json& m = messages[0];
    EXPECT_EQ(m["mail_from"], "alerts@example.test");
    EXPECT_EQ(m["rcpt_tos"], json({"john@example.test", "jane@example.test", "zoe@example.test"}));
    EXPECT_EQ(m["header_names"],
              json({"Date", "From", "To", "Subject", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_EQ(m["raw_headers"]["From"], "Corvane <alerts@example.test>");
    EXPECT_EQ(m["from"], json::array({json::array({"Corvane", "alerts@example.test"})}));
    EXPECT_EQ(m["to"], json::array({json::array({"Doe, John", "john@example.test"}),
                                    json::array({"", "jane@example.test"}),
                                    json::array({"Zoë Ünal", "zoe@example.test"})}));
    EXPECT_EQ(m["subject"], "[HOST] Alert Bcc: evil@example.test ä");
    EXPECT_EQ(m["raw_headers"]["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(m["raw_headers"]["Content-Transfer-Encoding"], "base64");
    EXPECT_EQ(m["body"], BodyText);
    EXPECT_EQ(m["defects"], json::array());
    // No login was configured, so no AUTH command is expected.
    EXPECT_TRUE(server->Events("auth").empty());
}

TEST_F(MailSendTest, EmptySenderTakesTheFirstRecipient)
{
    auto server = StartServer(ETls::None);
    // An empty or all-blank sender falls back to the first recipient's bare address, for both MAIL
    // FROM and the From header. The server is shared, so only the newest message is checked.
    for (const char* sender : {"", "  "}) {
        SCOPED_TRACE("sender \"" + std::string(sender) + "\"");
        TMailSettings settings = Settings(*server, EMailConnection::Plain);
        settings.Sender = sender;
        std::string error;
        ASSERT_TRUE(SendMail(Body, "Corvane", "Ann <ann@example.test>, bob@example.test", settings, error)) << error;
        const auto messages = server->Events("message");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back()["mail_from"], "ann@example.test");
        EXPECT_EQ(messages.back()["raw_headers"]["From"], "Corvane <ann@example.test>");
        EXPECT_EQ(messages.back()["rcpt_tos"], nlohmann::json({"ann@example.test", "bob@example.test"}));
    }
}

TEST_F(MailSendTest, StartTlsAuthenticatesOnlyWithBothCredentials)
{
    struct Case {
        const char* name;
        std::string user, password;
        bool expectAuth;
    };
    const Case cases[] = {
        {"both", "alice", "s3cret", true},
        {"user name only", "alice", "", false},
        {"password only", "", "s3cret", false},
        {"neither", "", "", false},
    };
    auto server = StartServer(ETls::StartTLS, "good", "alice", "s3cret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared across cases, so counts are compared with those taken before each
        // send. A login takes place only when both the user name and the password are set, and the
        // message is sent either way.
        const std::size_t authBefore = server->Events("auth").size();
        const std::size_t messagesBefore = server->Events("message").size();
        TMailSettings settings = Settings(*server, EMailConnection::StartTLS);
        settings.UserName = c.user;
        settings.Password = c.password;
        std::string error;
        ASSERT_TRUE(SendMail(Body, c.name, "ann@example.test", settings, error)) << error;
        const auto auth = server->Events("auth");
        ASSERT_EQ(auth.size(), authBefore + (c.expectAuth ? 1 : 0));
        if (c.expectAuth) {
            EXPECT_EQ(auth.back()["login"], "alice");
            EXPECT_EQ(auth.back()["ok"], true);
        }
        const auto messages = server->Events("message");
        ASSERT_EQ(messages.size(), messagesBefore + 1);
        EXPECT_EQ(messages.back()["subject"], c.name);
        EXPECT_EQ(messages.back()["body"], BodyText);
    }
}

TEST_F(MailSendTest, RefusedLoginReportsTheServersAnswerWithoutThePassword)
{
    auto server = StartServer(ETls::StartTLS, "good", "alice", "s3cret");
    TMailSettings settings = Settings(*server, EMailConnection::StartTLS);
    settings.UserName = "alice";
    settings.Password = "wrong-password";
    std::string error;
    EXPECT_FALSE(SendMail(Body, "Corvane", "ann@example.test", settings, error));
    // The error carries the server's code and text but never the password, and nothing is
    // delivered.
    EXPECT_NE(error.find("535"), std::string::npos) << error;
    EXPECT_NE(error.find("Authentication credentials invalid"), std::string::npos) << error;
    EXPECT_EQ(error.find("wrong-password"), std::string::npos) << error;
    EXPECT_TRUE(server->Events("message").empty());
}

TEST_F(MailSendTest, ImplicitTlsVerifiesTheServer)
{
    struct Case {
        const char* name;
        std::string cert;
        bool withCA;
        bool ok;
        const char* errorPart;
    };
    const Case cases[] = {
        {"trusted", "good", true, true, ""},
        {"unknown authority", "good", false, false, "certificate"},
        {"other host name", "othername", true, false, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, because the certificate differs. Without the CA,
        // verification fails on the certificate; with the "othername" certificate, it fails on the
        // host 127.0.0.1. The empty errorPart of the trusted case always matches.
        auto server = StartServer(ETls::Implicit, c.cert, "alice", "s3cret");
        TMailSettings settings = Settings(*server, EMailConnection::ImplicitTLS);
        settings.UserName = "alice";
        settings.Password = "s3cret";
        if (!c.withCA)
            settings.CAFile.clear();
        std::string error;
        EXPECT_EQ(SendMail(Body, "Corvane", "ann@example.test", settings, error), c.ok) << error;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(server->Events("message").size(), c.ok ? 1u : 0u);
        EXPECT_EQ(server->Events("auth").size(), c.ok ? 1u : 0u);
    }
}

// The server offers no STARTTLS. The send must fail before any login, so the credentials are never
// sent in clear.
TEST_F(MailSendTest, RequiredStartTlsNeverFallsBackToPlain)
{
    auto server = StartServer(ETls::None);
    TMailSettings settings = Settings(*server, EMailConnection::StartTLS);
    settings.UserName = "alice";
    settings.Password = "s3cret";
    std::string error;
    EXPECT_FALSE(SendMail(Body, "Corvane", "ann@example.test", settings, error));
    EXPECT_NE(error.find("STARTTLS"), std::string::npos) << error;
    EXPECT_TRUE(server->Events("message").empty());
    EXPECT_TRUE(server->Events("auth").empty());
}

TEST_F(MailSendTest, BadInputFailsWithoutConnecting)
{
    auto server = StartServer(ETls::None);
    struct Case {
        const char* name;
        std::string server, recipients, subject, sender;
        const char* error;
    };
    const std::string address = server->Address();
    // Empty server, recipients or subject abort with "Operation aborted". The other cases name the
    // part that failed to parse.
    const Case cases[] = {
        {"empty server", "", "ann@example.test", "Corvane", "a@example.test", "Operation aborted"},
        {"empty recipients", address, "", "Corvane", "a@example.test", "Operation aborted"},
        {"empty subject", address, "ann@example.test", "", "a@example.test", "Operation aborted"},
        {"recipients without address", address, " ; ", "Corvane", "", "no e-mail address"},
        {"broken recipients", address, "Ann <ann@example.test", "Corvane", "", "angle bracket"},
        {"bad sender", address, "ann@example.test", "Corvane", "a@example.test>\r\nRCPT TO:<x@y", "sender"},
        {"bad server name", "user@" + address, "ann@example.test", "Corvane", "", "server name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMailSettings settings = Settings(*server, EMailConnection::Plain);
        settings.Server = c.server;
        settings.Sender = c.sender;
        std::string error;
        EXPECT_FALSE(SendMail(Body, c.subject, c.recipients, settings, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // No case may reach the server, so not one connection is recorded.
    EXPECT_TRUE(server->Events("connect").empty());
}

TEST_F(MailSendTest, AsyncCompletionRunsOnTheMainThreadWithTheTaggedLines)
{
    // Marks this thread as the main thread, so IsMainThread() inside the completions can be
    // checked.
    test::BecomeMainThread();
    auto server = StartServer(ETls::None);
    struct Outcome {
        bool done = false, success = false, onMainThread = false;
        std::string error;
        TTaggedLines body;
    };
    Outcome sent, aborted;
    // Each completion writes into an Outcome on this stack frame. Both stay alive because
    // PumpUntil waits for both to finish.
    auto completion = [](Outcome& o) {
        return [&o](bool success, const std::string& error, const TTaggedLines& body) {
            o = {true, success, IsMainThread(), error, body};
        };
    };
    TTaggedLines lines = Body;
    SendMailAsync(lines, "Corvane", "ann@example.test", Settings(*server, EMailConnection::Plain), completion(sent));
    // Changing and clearing the caller's lines after the call must not affect what is sent or what
    // is handed back.
    lines[0].Tag = 1; // the sender works on its own copy
    lines.clear();
    // An empty subject aborts, yet the completion still runs on the main thread and gets the
    // lines.
    SendMailAsync(Body, "", "ann@example.test", Settings(*server, EMailConnection::Plain), completion(aborted));

    // Runs the event loop until both completions have run, for at most 30 seconds.
    ASSERT_TRUE(test::PumpUntil([&] { return sent.done && aborted.done; }, 30s));
    EXPECT_TRUE(sent.success) << sent.error;
    EXPECT_TRUE(sent.onMainThread);
    EXPECT_EQ(sent.body, Body);
    EXPECT_FALSE(aborted.success);
    EXPECT_EQ(aborted.error, "Operation aborted");
    EXPECT_TRUE(aborted.onMainThread);
    EXPECT_EQ(aborted.body, Body);
    EXPECT_EQ(server->Events("message").size(), 1u);
    // A call with a null completion and default settings throws at once instead of starting a
    // send.
    EXPECT_THROW(SendMailAsync(Body, "x", "ann@example.test", TMailSettings{}, nullptr), std::invalid_argument);
}
