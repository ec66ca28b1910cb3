/*
 * Encodes bytes as Base64, turning each three input bytes into four characters and padding a final
 * one or two bytes with "==" or "=". With lineLength set, it inserts CR LF after every lineLength
 * output characters and after a final partial line.
 */
#include "core/Base64.h"

#include <cstdint>

namespace corvane {

std::string Base64Encode(std::string_view data, std::size_t lineLength)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Twice the encoded length leaves room for the line breaks.
    out.reserve((data.size() + 2) / 3 * 4 * 2);
    std::size_t column = 0;
    auto put = [&](char c) {
        out += c;
        // column counts only encoded characters; the CR LF is not counted.
        if (lineLength > 0 && ++column == lineLength) {
            out += "\r\n";
            column = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16 | static_cast<std::uint8_t>(data[i + 1]) << 8 |
                                static_cast<std::uint8_t>(data[i + 2]);
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16;
        if (rest == 2)
            v |= static_cast<std::uint8_t>(data[i + 1]) << 8;
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(rest == 2 ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    // Empty input yields an empty string, with no line break.
    if (lineLength > 0 && column > 0)
        out += "\r\n";
    return out;
}

}
