/*
 * Keeps each encoding as a function-local static built on first use, and passes UTF-8 text through
 * unchanged or turns it into UTF-16 code units written low byte first.
 */
#include "reports/Encoding.h"

#include "reports/Utf8Text.h"

namespace corvane {

const TEncoding& TEncoding::UTF8()
{
    static const TEncoding encoding(EKind::UTF8, "\xEF\xBB\xBF");
    return encoding;
}

const TEncoding& TEncoding::Default()
{
    return UTF8();
}

const TEncoding& TEncoding::Unicode()
{
    static const TEncoding encoding(EKind::UTF16LE, "\xFF\xFE");
    return encoding;
}

std::string TEncoding::GetBytes(std::string_view text) const
{
    if (Kind_ == EKind::UTF8)
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = utf8::Next(text, pos).CodePoint;
        // Code points below 0x10000 take one unit and larger ones a surrogate pair: 0x1F600 minus
        // 0x10000 is 0xF600, giving 0xD83D and then 0xDE00.
        if (cp < 0x10000) {
            unit(cp);
        } else {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}
