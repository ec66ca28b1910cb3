/*
 * Converts between UTF-8 and code points and builds case mapping and locale collation on that
 * conversion. Invalid bytes survive the round trip as EscapeBase plus the byte, which
 * CodePointsToUtf8 turns back into that single byte. Case functions call towupper_l and towlower_l
 * with one shared UTF-8 C locale; comparison folds when asked, collates the NUL-separated pieces
 * with wcscoll_l in the user's locale and breaks ties by code point.
 */
#include "base/Unicode.h"

#include <algorithm>
#include <cwchar>
#include <locale.h>
#include <wctype.h>

namespace corvane {
namespace {

static_assert(sizeof(wchar_t) == 4, "code points are handed to the C library as wchar_t");

constexpr char32_t EscapeBase = 0xDC00; // invalid byte b becomes EscapeBase + b

// Process-lifetime locale objects: created once, safe to share between threads,
// never freed (threads may still use them while the program ends).
locale_t CaseLocale()
{
    static const locale_t locale = [] {
        // Both spellings of the UTF-8 C locale are tried; the first that newlocale accepts is kept
        // for the process.
        for (const char* name : {"C.UTF-8", "C.utf8"}) {
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr))
                return l;
        }
        // Without the C.UTF-8 tables only ASCII letters change case.
        return newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

locale_t CollateLocale()
{
    static const locale_t locale = [] {
        // The empty name takes LC_COLLATE and LC_CTYPE from the environment; the UTF-8 C locales
        // come next, then plain "C".
        for (const char* name : {"", "C.UTF-8", "C.utf8"}) {
            if (locale_t l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name, nullptr))
                return l;
        }
        return newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

template <typename Map>
std::string MapText(std::string_view text, Map map)
{
    std::u32string points = Utf8ToCodePoints(text);
    for (char32_t& c : points)
        c = map(c);
    return CodePointsToUtf8(points);
}

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// wcscoll stops at a NUL; compare the pieces between NULs one after the other.
int CollateWithNuls(const std::u32string& a, const std::u32string& b, locale_t locale)
{
    std::size_t i = 0, j = 0;
    while (true) {
        // ea and eb end the current piece: the next NUL, or the string end when none is left,
        // since npos clamps to size.
        const std::size_t ea = std::min(a.find(U'\0', i), a.size());
        const std::size_t eb = std::min(b.find(U'\0', j), b.size());
        const std::wstring pa(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(ea));
        const std::wstring pb(b.begin() + static_cast<std::ptrdiff_t>(j), b.begin() + static_cast<std::ptrdiff_t>(eb));
        if (const int r = wcscoll_l(pa.c_str(), pb.c_str(), locale))
            return Sign(r);
        // Pieces equal so far: the text with more pieces ranks after, and both ending here gives
        // 0; for example a = "x", b = "x\0y" gives -1.
        const bool moreA = ea < a.size(), moreB = eb < b.size();
        if (!moreA || !moreB)
            return Sign(static_cast<long long>(moreA) - static_cast<long long>(moreB));
        i = ea + 1;
        j = eb + 1;
    }
}

} // namespace

std::u32string Utf8ToCodePoints(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // isCont checks the bound, so a sequence cut short at the end of the text fails like a bad
    // continuation byte.
    const auto isCont = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b0 = byte(i);
        std::size_t length = 0;
        char32_t c = 0, minimum = 0;
        if (b0 < 0x80) {
            out += static_cast<char32_t>(b0);
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2, c = b0 & 0x1F, minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3, c = b0 & 0x0F, minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4, c = b0 & 0x07, minimum = 0x10000;
        }
        // Bytes 0x80..0xC1 and 0xF5..0xFF leave length 0 and are escaped at once; for example 0xC0
        // becomes U+DCC0.
        bool ok = length > 0;
        // c gathers six bits per continuation byte; E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        for (std::size_t k = 1; ok && k < length; ++k) {
            ok = isCont(i + k);
            if (ok)
                c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well formed.
        if (ok && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            out += c;
            i += length;
        } else {
            // Only the first byte is escaped; the scan resumes at the next byte, which may start a
            // valid sequence.
            out += EscapeBase + b0;
            ++i;
        }
    }
    return out;
}

std::string CodePointsToUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Escapes for 0x80..0xFF are checked first so they return to their raw byte instead of
        // being encoded; U+DC00..U+DC7F are no escapes and become U+FFFD below.
        if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            out += static_cast<char>(c - EscapeBase);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD; // a surrogate cannot be written as UTF-8
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD
        }
    }
    return out;
}

char32_t UnicodeUpper(char32_t c)
{
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale()));
}

char32_t UnicodeLower(char32_t c)
{
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), CaseLocale()));
}

char32_t UnicodeFold(char32_t c)
{
    // Upper first, then lower: brings final sigma, long s and title-case
    // digraphs to the lower-case form of their capital.
    return UnicodeLower(UnicodeUpper(c));
}

std::string Utf8UpperCase(std::string_view text)
{
    return MapText(text, UnicodeUpper);
}

std::string Utf8LowerCase(std::string_view text)
{
    return MapText(text, UnicodeLower);
}

std::string Utf8FoldCase(std::string_view text)
{
    return MapText(text, UnicodeFold);
}

int Utf8CompareLocale(std::string_view a, std::string_view b, bool ignoreCase)
{
    std::u32string pa = Utf8ToCodePoints(a);
    std::u32string pb = Utf8ToCodePoints(b);
    if (ignoreCase) {
        for (char32_t& c : pa)
            c = UnicodeFold(c);
        for (char32_t& c : pb)
            c = UnicodeFold(c);
    }
    // pa.compare may return any magnitude; Sign brings it to -1, 0 or 1.
    if (const int r = CollateWithNuls(pa, pb, CollateLocale()))
        return r;
    return Sign(pa.compare(pb));
}

}
