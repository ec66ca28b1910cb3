#pragma once
#include <string>
#include <string_view>

namespace corvane {

// UTF-8 to code points. A byte that does not start a well-formed sequence becomes
// U+DC80..U+DCFF (the byte's value in the low half), so that no text is lost,
// distinct texts stay distinct and CodePointsToUtf8 gives the same bytes back.
std::u32string Utf8ToCodePoints(std::string_view text);
std::string CodePointsToUtf8(std::u32string_view text);

// Simple (one code point to one) Unicode case mapping, the same in every
// locale: Latin, Greek, Cyrillic and the other cased scripts, not ASCII alone.
// Taken from the C library's C.UTF-8 character tables.
char32_t UnicodeUpper(char32_t c);
char32_t UnicodeLower(char32_t c);
// Letters that differ only in case fold to one code point (Σ, σ and ς fold alike).
char32_t UnicodeFold(char32_t c);

std::string Utf8UpperCase(std::string_view text);
std::string Utf8LowerCase(std::string_view text);
// Every code point folded: texts that differ only in case give the same result.
std::string Utf8FoldCase(std::string_view text);

// Compares two UTF-8 texts in the collation of the user's locale (the
// environment's LC_COLLATE, C.UTF-8 when that is not available); -1, 0 or 1.
// IgnoreCase compares the folded texts. Texts that the collation ranks equal are
// ordered by code point, so only texts that are equal (after folding, with
// IgnoreCase) compare 0.
int Utf8CompareLocale(std::string_view a, std::string_view b, bool ignoreCase);

}
