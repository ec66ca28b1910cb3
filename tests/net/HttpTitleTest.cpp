/*
 * Checks which HTTP status codes count as an answer, and how a page title is taken from a body.
 * The title is the text after the first opening title tag, matched in any case, up to a closing
 * tag. Line breaks become blanks, control bytes are dropped, and stray non-UTF-8 bytes are
 * replaced. The text is cut at 32 bytes without splitting a UTF-8 sequence, then trimmed. The
 * function returns whether the tags were found, and by these cases it writes the title output on
 * every call.
 */
#include "net/HttpTitle.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(HttpTitle, AcceptedStatusCodes)
{
    // Only these six codes are accepted; the second list shows that near neighbours such as 201,
    // 304 and 308 are refused.
    for (long s : {200, 301, 302, 303, 307, 401})
        EXPECT_TRUE(IsAcceptedHttpStatus(s)) << s;
    for (long s : {0, 100, 201, 204, 304, 308, 400, 403, 404, 500, 503})
        EXPECT_FALSE(IsAcceptedHttpStatus(s)) << s;
}

TEST(HttpTitle, TitleRule)
{
    struct Case {
        const char* what;
        std::string body;
        bool ok;
        std::string title;
    };
    // In the 40-character case, the 32nd byte is the blank after 01234, so trimming after the cut
    // leaves 31 characters. The line-break case works the same way once the break has become a
    // blank.
    const Case cases[] = {
        {"plain", "<html><head><title>Router</title></head></html>", true, "Router"},
        {"lower case tags, word between two blanks", "<title>  Printer  </title>", true, "Printer"},
        {"mixed case tags", "<TiTlE>Cam</tItLe>", true, "Cam"},
        {"40 characters cut to 32 bytes, then trimmed",
         "<title>abcdefghijklmnopqrstuvwxyz01234 6789ABCD</title>", true, "abcdefghijklmnopqrstuvwxyz01234"},
        {"exactly 32 characters", "<title>0123456789abcdef0123456789ABCDEF</title>", true,
         "0123456789abcdef0123456789ABCDEF"},
        {"opening tag without closing tag", "<title>Lost", false, ""},
        {"closing tag only", "x</title>", false, ""},
        {"no title at all", "<html>hello</html>", false, ""},
        {"closing tag before opening tag", "</title><title>Late</title>", true, ""},
        {"empty title", "<title></title>", true, ""},
        {"only blanks and controls", "<title> \t\x01 </title>", true, ""},
        {"a line break inside the title becomes a blank", "<title>a\nb</title>", true, "a b"},
        {"so does a CR LF", "<title>a\r\nb</title>", true, "a b"},
        {"line breaks before the title count towards nothing", "\r\n\n\r<title>x</title>", true, "x"},
        {"line breaks push the cut", "<title>0123456789012345678901234567890\ny</title>", true,
         "0123456789012345678901234567890"},
        {"the first opening tag wins", "<title>One</title><title>Two</title>", true, "One"},
        {"UTF-8 kept whole", "<title>Caf\xC3\xA9</title>", true, "Caf\xC3\xA9"},
        {"a cut through a UTF-8 sequence drops its rest",
         "<title>0123456789012345678901234567890\xE2\x82\xAC</title>", true, "0123456789012345678901234567890"},
        {"Latin-1 bytes become U+FFFD", "<title>Caf\xE9 Cr\xE8me</title>", true,
         "Caf\xEF\xBF\xBD Cr\xEF\xBF\xBD" "me"},
        {"a Latin-1 byte at the end is no cut sequence", "<title>Caf\xE9</title>", true, "Caf\xEF\xBF\xBD"},
        {"control characters inside are dropped", "<title>A\x1b[31mB\x07\x7f" "C</title>", true, "A[31mBC"},
        {"NUL inside is dropped", std::string("<title>A\0B</title>", 18), true, "AB"},
        {"over-long title cut to 32 bytes", "<title>" + std::string(100000, 'x') + "</title>", true,
         std::string(32, 'x')},
        {"text before the tags is ignored", "<TITLE-X><title>A</title>", true, "A"},
        {"empty body", "", false, ""},
    };
    for (const Case& c : cases) {
        // Starts as non-empty text, so each case also proves that the output is reset, failures
        // included.
        std::string title = "stale";
        EXPECT_EQ(ExtractHttpTitle(c.body, title), c.ok) << c.what;
        EXPECT_EQ(title, c.title) << c.what;
    }
}
