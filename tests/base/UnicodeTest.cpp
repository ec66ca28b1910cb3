#include "base/Unicode.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Unicode, DecodingKeepsEveryByte)
{
    struct Case { std::string text; std::u32string points; };
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        // Invalid: a lone continuation byte, a cut sequence, an overlong form, an
        // encoded surrogate and a value past U+10FFFF become one escape per byte.
        {"\x80", U"\xDC80"},
        {"\xC3", U"\xDCC3"},
        {"\xE2\x82" "a", U"\xDCE2\xDC82" "a"},
        {"\xC0\xAF", U"\xDCC0\xDCAF"},
        {"\xED\xA0\x80", U"\xDCED\xDCA0\xDC80"},
        {"\xF4\x90\x80\x80", U"\xDCF4\xDC90\xDC80\xDC80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCodePoints(c.text), c.points);
        EXPECT_EQ(CodePointsToUtf8(c.points), c.text);
    }
}

TEST(Unicode, CaseMappingBeyondAscii)
{
    struct Case { const char* text; const char* upper; const char* lower; };
    const Case cases[] = {
        {"abcXYZ 09", "ABCXYZ 09", "abcxyz 09"},
        {"\xC3\xA9t\xC3\xA9 \xC3\x85", "\xC3\x89T\xC3\x89 \xC3\x85", "\xC3\xA9t\xC3\xA9 \xC3\xA5"},   // été Å
        {"\xCE\xB1\xCE\x92\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93", "\xCE\xB1\xCE\xB2\xCE\xB3"},         // αΒγ
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},         // При
        {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC\xFF", "\xE2\x82\xAC\xFF"},                                 // € and an invalid byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8UpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(Utf8LowerCase(c.text), c.lower) << c.text;
        EXPECT_EQ(Utf8FoldCase(c.upper), Utf8FoldCase(c.lower)) << c.text;
    }
    EXPECT_EQ(UnicodeFold(U'\u03C2'), UnicodeFold(U'\u03A3')); // final sigma
}

TEST(Unicode, LocaleComparisonIsTotal)
{
    EXPECT_EQ(Utf8CompareLocale("abc", "abc", false), 0);
    EXPECT_NE(Utf8CompareLocale("abc", "ABC", false), 0);
    EXPECT_EQ(Utf8CompareLocale("abc", "ABC", true), 0);
    EXPECT_EQ(Utf8CompareLocale("\xC3\xA9", "\xC3\x89", true), 0);
    EXPECT_EQ(Utf8CompareLocale("a", "b", false), -1);
    EXPECT_EQ(Utf8CompareLocale("b", "a", true), 1);
    // Texts that differ only after a NUL or in an invalid byte are still told apart.
    EXPECT_EQ(Utf8CompareLocale(std::string("a\0b", 3), std::string("a\0c", 3), false), -1);
    EXPECT_EQ(Utf8CompareLocale(std::string("a\0", 2), "a", false), 1);
    EXPECT_NE(Utf8CompareLocale("\xFE", "\xFF", true), 0);
}
