// The texts around an e-mail: server text, recipients text, headers, Base64.
#include "core/Base64.h"
#include "core/MailAddressList.h"
#include "core/MailMessage.h"
#include "core/MailServerAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace corvane;

// Each case gives the server text and connection type, with the host and port expected back. A
// port is taken from the text after the first colon only when it is a number from 1 to 65535.
// Otherwise the type's default applies: 25 for type 0, 587 for type 1, 465 for type 2, and 0 for
// any other type.
TEST(MailServerAddressTest, PortFromTextElseDefaultOfConnectionType)
{
    struct Case {
        const char* server;
        int connType;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"mail.example.test", 0, "mail.example.test", 25},
        {"mail.example.test", 1, "mail.example.test", 587},
        {"mail.example.test", 2, "mail.example.test", 465},
        {"mail.example.test:2525", 0, "mail.example.test", 2525},
        {"mail.example.test:2525", 1, "mail.example.test", 2525},
        {"mail.example.test:2525", 2, "mail.example.test", 2525},
        {"mail.example.test:", 1, "mail.example.test", 587},       // ends in a colon
        {"mail.example.test:smtp", 2, "mail.example.test", 465},   // not a number
        {"mail.example.test:0", 0, "mail.example.test", 25},
        {"mail.example.test:65535", 0, "mail.example.test", 65535},
        {"mail.example.test:65536", 1, "mail.example.test", 587},  // not a port: no wrap-around
        {"mail.example.test:-1", 0, "mail.example.test", 25},
        {"mail.example.test:25:26", 0, "mail.example.test", 25},   // only the first colon splits
        {" mail.example.test : 26 ", 0, "mail.example.test", 26},
        {"192.0.2.7:587", 1, "192.0.2.7", 587},
        {"smtp_relay", 0, "smtp_relay", 25},
        {"mail.example.test", 7, "mail.example.test", 0},          // no default for other types
        {"mail.example.test:2525", 7, "mail.example.test", 2525},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since one test covers the whole table.
        SCOPED_TRACE(std::string(c.server) + " type " + std::to_string(c.connType));
        const auto a = TMailServerAddress::Parse(c.server, static_cast<std::uint8_t>(c.connType));
        EXPECT_EQ(a.Host, c.host);
        EXPECT_EQ(a.Port, c.port);
    }
}

// Each host here would add a user, path, query, fragment, blank, line break, option-like dash,
// bracket or percent sign to the address. An empty host, with or without a port, is refused as
// well.
TEST(MailServerAddressTest, HostThatWouldChangeTheAddressIsRefused)
{
    for (const char* server : {"", ":25", "   :25", "user@mail.example.test", "mail.example.test/path",
                               "mail example", "mail.example.test?x", "mail.example.test#x", "-mail",
                               "mail\r\n.example.test", "[::1]", "ma%il"}) {
        SCOPED_TRACE(server);
        EXPECT_THROW(TMailServerAddress::Parse(server, 0), std::invalid_argument);
    }
}

// Both ',' and ';' separate entries, and empty entries are skipped. A parenthesized comment
// becomes the name only when no other name is given. Runs of blanks and CR LF collapse into one
// space, and a domain literal in brackets is kept as it stands.
TEST(MailAddressListTest, ReadsTheFormsMailProgramsAccept)
{
    struct Case {
        const char* text;
        std::vector<TMailAddress> expected;
    };
    const Case cases[] = {
        {"a@example.test", {{"", "a@example.test"}}},
        {"a@example.test,b@example.test;c@example.test",
         {{"", "a@example.test"}, {"", "b@example.test"}, {"", "c@example.test"}}},
        {" a@example.test ; ; , b@example.test , ", {{"", "a@example.test"}, {"", "b@example.test"}}},
        {"Ann Smith <ann@example.test>", {{"Ann Smith", "ann@example.test"}}},
        {"<ann@example.test>", {{"", "ann@example.test"}}},
        {"\"Smith, Ann\" <ann@example.test>, \"Bob; B.\" <bob@example.test>",
         {{"Smith, Ann", "ann@example.test"}, {"Bob; B.", "bob@example.test"}}},
        {"\"Ann \\\"The Boss\\\" Smith\" <ann@example.test>", {{"Ann \"The Boss\" Smith", "ann@example.test"}}},
        {"ann@example.test (Ann, at work)", {{"Ann, at work", "ann@example.test"}}},
        {"Ann <ann@example.test> (home)", {{"Ann", "ann@example.test"}}},
        {"Zoë   Ünal <zoe@example.test>", {{"Zoë Ünal", "zoe@example.test"}}},
        {"Ann\r\nBcc: x <ann@example.test>", {{"Ann Bcc: x", "ann@example.test"}}},
        {"user@[192.0.2.1]", {{"", "user@[192.0.2.1]"}}},
        {"", {}},
        {" , ; ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TMailAddressList::Parse(c.text).Items(), c.expected);
    }
}

// Refused here: unbalanced quotes, brackets and parentheses; text after the address; an unquoted
// comma inside a name; a missing local part or domain; a blank inside an address; line breaks; and
// empty angle brackets.
TEST(MailAddressListTest, TextThatCannotBeSentAsItIsIsRefused)
{
    for (const char* text : {"\"Ann <ann@example.test>", "Ann <ann@example.test", "ann@example.test (work",
                             "ann@example.test>", "Ann <a@example.test> <b@example.test>",
                             "Ann <a@example.test> trailing", "Smith, Ann <ann@example.test>", "ann",
                             "@example.test", "ann@", "ann smith@example.test", "<ann@example.test\r\nRCPT TO:<x@y>>",
                             "a@example.test, b\"c@example.test", "Ann <>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TMailAddressList::Parse(text), EMailAddressError);
    }
    // SMTP's limits: a local part of 64 octets, an address of 254.
    const std::string local64(64, 'a'), local65(65, 'a');
    // The domain is 6 + 3 × 61 = 189 octets. With 64 + 1 added, the address is exactly 254 octets;
    // one more 'x' makes it 255, which must fail.
    const std::string domain = "." + std::string(60, 'd');
    EXPECT_NO_THROW(TMailAddressList::Parse(local64 + "@example.test"));
    EXPECT_THROW(TMailAddressList::Parse(local65 + "@example.test"), EMailAddressError);
    const std::string longDomain = "exampl" + domain + domain + domain; // 189 octets
    EXPECT_NO_THROW(TMailAddressList::Parse(local64 + "@" + longDomain)); // 254 octets
    EXPECT_THROW(TMailAddressList::Parse(local64 + "@" + longDomain + "x"), EMailAddressError);
}

TEST(Base64Test, EncodesTheStandardVectorsAndBreaksLines)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : vectors)
        EXPECT_EQ(Base64Encode(in), out) << in;
    // The literal's zero byte ends the C string, so only two bytes are encoded, which is why the
    // result has one '=' of padding.
    EXPECT_EQ(Base64Encode("\xff\xfe\x00"), "//4=");

    // 100 bytes make 34 groups of 4, which is 136 characters. At 76 per line that is 76 + CR LF +
    // 60 + CR LF = 140.
    const std::string text(100, 'x'); // 136 characters: one full line and one of 60
    const std::string lines = Base64Encode(text, 76);
    EXPECT_EQ(lines.find("\r\n"), 76u);
    EXPECT_EQ(lines.size(), 136u + 4u);
    EXPECT_EQ(lines.substr(lines.size() - 2), "\r\n");
}

namespace {

// Splits on CR LF and flags any text left without a final CR LF, so a bare LF in the output would
// fail the test.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Stops at the blank line before the body, and skips folded continuation lines that start with a
// space or tab.
std::vector<std::string> HeaderNames(const std::string& message)
{
    std::vector<std::string> names;
    for (const std::string& line : Lines(message)) {
        if (line.empty())
            break;
        if (line[0] != ' ' && line[0] != '\t')
            names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

} // namespace

TEST(MailMessageTest, LineBreaksInSubjectOrNamesNeverStartAHeader)
{
    TMailMessage m;
    m.FromAddress = "alerts@example.test";
    // Line breaks in the display name, the subject and a body line must not create Bcc or
    // X-Injected headers. In the headers they become single spaces; the body line falls after the
    // blank line that ends the headers.
    m.To = {{"Ann\r\nBcc: evil@example.test", "ann@example.test"}, {"", "bob@example.test"}};
    m.Subject = "Alert\r\nBcc: evil@example.test\nX-Injected: 1";
    m.Body = {{"line one", 1}, {"\r\nnot: a header", 2}};
    const std::string text = m.ToText(0);

    const std::vector<std::string> expected = {"Date", "From", "To", "Subject", "MIME-Version", "Content-Type",
                                               "Content-Transfer-Encoding"};
    EXPECT_EQ(HeaderNames(text), expected);
    EXPECT_NE(text.find("Subject: Alert Bcc: evil@example.test X-Injected: 1\r\n"), std::string::npos);
    // The name is quoted. The second recipient goes on a folded continuation line.
    EXPECT_NE(text.find("To: \"Ann Bcc: evil@example.test\" <ann@example.test>,\r\n bob@example.test\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("From: Corvane <alerts@example.test>\r\n"), std::string::npos);
    // 998 characters is the line limit of RFC 5322, not counting CR LF.
    for (const std::string& line : Lines(text))
        EXPECT_LE(line.size(), 998u);
}

TEST(MailMessageTest, LongNamesAndSubjectsFoldWithinTheLineLimit)
{
    TMailMessage m;
    m.FromAddress = "alerts@example.test";
    // 600 double quotes double to 1200 characters once escaped inside a quoted name, so folding
    // must handle that as well.
    m.To = {{std::string(2000, 'N'), "ann@example.test"}, {std::string(600, '"'), "bob@example.test"}};
    m.Subject = std::string(3000, 'S');
    for (const std::string& line : Lines(m.ToText(0)))
        EXPECT_LE(line.size(), 998u);
}

TEST(MailMessageTest, HeaderTextOutsidePrintableAsciiIsEncoded)
{
    struct Case {
        std::string text;
        bool encoded;
    };
    // Encoding is chosen for non-ASCII text, for text that already looks like an encoded word, and
    // for text too long to stay as plain ASCII. A tab is not enough, because it becomes a blank
    // first.
    const Case cases[] = {
        {"Corvane has found 3 unrecognised devices!", false},
        {"Corvane hat 3 unbekannte Geräte gefunden!", true},
        {"looks like =?utf-8?B?eA==?= a word", true},
        {std::string(950, 'a'), true},
        {"tab\there", false}, // a control character becomes a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const std::string subject = TMailMessage::EncodeText(c.text);
        EXPECT_EQ(subject.rfind("=?utf-8?B?", 0) == 0, c.encoded);
        if (!c.encoded)
            continue;
        // Words of at most 75 characters on lines of their own; no UTF-8 sequence is split.
        std::stringstream words(subject);
        std::string word;
        while (words >> word) {
            EXPECT_LE(word.size(), 75u);
            EXPECT_EQ(word.rfind("=?utf-8?B?", 0), 0u);
            EXPECT_EQ(word.substr(word.size() - 2), "?=");
        }
    }
    // 45 input bytes per word: an "ä" at bytes 44 and 45 moves whole to the second word.
    const std::string name = TMailMessage::EncodeName(std::string(44, 'a') + "ä" + std::string(10, 'b'));
    EXPECT_EQ(name, "=?utf-8?B?" + Base64Encode(std::string(44, 'a')) + "?=\r\n =?utf-8?B?" +
                        Base64Encode("ä" + std::string(10, 'b')) + "?=");
    // Plain ASCII names are not encoded. They become a quoted string, with backslash escapes
    // before quotes and backslashes.
    EXPECT_EQ(TMailMessage::EncodeName("Ann \"Boss\" \\ Smith"), "\"Ann \\\"Boss\\\" \\\\ Smith\"");
}

TEST(MailMessageTest, DateHeaderIsRfc5322InTheLocalZone)
{
    // The caller's TZ is saved and restored below, so later tests keep their zone.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(TMailMessage::FormatDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    // In POSIX TZ syntax "-5:30" means 5.5 hours east. 1700000000 is 2023-11-14 22:13:20 UTC, and
    // adding 5:30 gives 03:43:20 the next day.
    setenv("TZ", "XYZ-5:30", 1);
    tzset();
    EXPECT_EQ(TMailMessage::FormatDate(1700000000), "Wed, 15 Nov 2023 03:43:20 +0530");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
