/*
 * Decodes and encodes UTF-8 by hand, and offers letter tests and lower-casing that use the C.UTF-8
 * locale's tables where that locale exists, otherwise ASCII rules. Next is the shared decoder:
 * Length, ToLower and AppendValid walk text through it. An invalid sequence advances just one
 * byte, so scanning resynchronizes at the next byte.
 */
#include "reports/Utf8Text.h"

#include <locale.h>
#include <wctype.h>

namespace corvane::utf8 {

TDecoded Next(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Requires pos < text.size(); the lead byte is read without a check.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return {lead, true};
    }
    std::size_t extra;
    char32_t cp;
    char32_t minimum;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 exceed
    // U+10FFFF, so they fall to the invalid branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return {ReplacementCharacter, false};
    }
    if (pos + extra >= text.size()) {
        ++pos;
        return {ReplacementCharacter, false};
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return {ReplacementCharacter, false};
        }
        // For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms below the length's minimum, values beyond U+10FFFF, and UTF-16
    // surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return {ReplacementCharacter, false};
    }
    pos += extra + 1;
    return {cp, true};
}

void Append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t Length(std::string_view text)
{
    std::size_t count = 0;
    // Counts code points; each invalid byte counts as one, since Next steps over it alone.
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        if (static_cast<unsigned char>(text[pos]) < 0x80)
            ++pos;
        else
            Next(text, pos);
    }
    return count;
}

namespace {

// The case tables of the C.UTF-8 locale, independent of the process locale.
locale_t UnicodeCType()
{
    // Created once on first use. newlocale gives null where C.UTF-8 is missing, and the callers
    // then fall back to ASCII.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

}

bool IsLetter(char32_t cp)
{
    const locale_t locale = UnicodeCType();
    if (cp < 0x80 || locale == static_cast<locale_t>(0))
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return iswalpha_l(static_cast<wint_t>(cp), locale) != 0;
}

bool IsLetterOrDigit(char32_t cp)
{
    const locale_t locale = UnicodeCType();
    if (cp < 0x80 || locale == static_cast<locale_t>(0))
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
}

std::string ToLower(std::string_view text)
{
    const locale_t locale = UnicodeCType();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const TDecoded d = Next(text, pos);
        // Invalid bytes are copied unchanged, not replaced.
        if (!d.Valid) {
            out += text[start];
        } else if (d.CodePoint < 0x80) {
            const char c = static_cast<char>(d.CodePoint);
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (locale == static_cast<locale_t>(0)) {
            // Without the locale, non-ASCII characters keep their bytes.
            out.append(text.substr(start, pos - start));
        } else {
            Append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.CodePoint), locale)));
        }
    }
    return out;
}

void AppendValid(std::string& out, std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy the longest run of well-formed text in one piece.
        const std::size_t start = pos;
        std::size_t end = pos;
        bool valid = true;
        while (end < text.size()) {
            std::size_t next = end;
            if (!Next(text, next).Valid) {
                valid = false;
                break;
            }
            end = next;
        }
        out.append(text.substr(start, end - start));
        pos = end;
        // The invalid byte is replaced and skipped alone: a text ending in E2 82 gives two U+FFFD,
        // since 82 is not a valid lead byte.
        if (!valid) {
            Append(out, ReplacementCharacter);
            ++pos;
        }
    }
}

}
