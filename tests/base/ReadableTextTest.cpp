/*
 * Checks ReadableText, which makes a byte string valid UTF-8 within a byte limit: each invalid
 * byte becomes U+FFFD (three bytes), control characters are dropped, a run of line breaks and tabs
 * becomes one blank, and cutting never splits a character.
 */
#include "base/ReadableText.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

TEST(ReadableText, ValidUtf8WithoutControlsWithinTheLimit)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"plain text unchanged", "Living room TV", 255, "Living room TV"},
        {"UTF-8 kept", "K\xC3\xBC" "che \xE2\x82\xAC \xF0\x9F\x93\xB7", 255, "K\xC3\xBC" "che \xE2\x82\xAC \xF0\x9F\x93\xB7"},
        {"Latin-1 byte", "Caf\xE9", 255, "Caf" + fffd},
        {"lone continuation byte", "a\x80" "b", 255, "a" + fffd + "b"},
        {"overlong encoding of '/'", "\xC0\xAF", 255, fffd + fffd},
        {"encoded surrogate", "\xED\xA0\x80", 255, fffd + fffd + fffd},
        {"sequence cut at the end", "ab\xE2\x82", 255, "ab" + fffd + fffd},
        {"C0 controls dropped", std::string("a\0b\x1b[31m\x07", 9), 255, "ab[31m"},
        {"a run of line breaks and tabs becomes one blank", "a\r\n\x07\tb\n", 255, "a b "},
        {"DEL and C1 controls dropped", "a\x7F" "b\xC2\x85" "c\xC2\x9F", 255, "abc"},
        {"cut to the limit", std::string(65000, 'n'), 255, std::string(255, 'n')},
        {"never cut inside a character", "ab\xE2\x82\xAC", 4, "ab"},
        {"replacements count towards the limit", "\xFF\xFF\xFF", 7, fffd + fffd},
        {"empty", "", 255, ""},
    };
    // With max 7, "\xFF\xFF\xFF" keeps two replacements, since a third would need 9 bytes; with
    // max 4, "ab€" needs 5 bytes, so the euro sign is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(ReadableText(c.in, c.max), c.out) << c.what;
}
