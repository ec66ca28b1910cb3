/*
 * Turns raw bytes into displayable UTF-8 by decoding them to code points, rewriting or dropping
 * each one in a single pass, and counting the encoded size as it goes so that the cut falls
 * between characters.
 */
#include "base/ReadableText.h"

#include "base/Unicode.h"

namespace corvane {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsSpacing(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Utf8ToCodePoints keeps a byte outside any well-formed sequence as U+DC80..U+DCFF.
bool IsStrayByte(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

std::size_t Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

std::string ReadableText(std::string_view bytes, std::size_t maxBytes)
{
    std::u32string kept;
    std::size_t size = 0;
    bool afterBreak = false; // a run of line breaks and tabs becomes one blank
    for (char32_t c : Utf8ToCodePoints(bytes)) {
        const bool isBreak = IsSpacing(c);
        if (IsStrayByte(c)) {
            c = Replacement;
        } else if (isBreak) {
            if (afterBreak)
                continue;
            c = ' ';
        } else if (IsControl(c)) {
            continue;
        }
        afterBreak = isBreak;
        size += Utf8Length(c);
        // The size is checked before the character is appended. With maxBytes 4, "ab€" stops at
        // "ab": a and b make 2, and € would add 3 for 5.
        if (size > maxBytes)
            break;
        kept += c;
    }
    return CodePointsToUtf8(kept);
}

}
