/*
 * Holds a three-octet MAC prefix, converts it to display text and to the table key and back, and
 * tests MACs against it.
 */
#include "core/PartialItem.h"

#include "base/ConvertError.h"
#include "net/Formatter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace corvane {

std::string TPartialItem::ToString() const
{
    // The prefix is padded with three zero octets and formatted as a whole MAC, then cut in half:
    // "00-1A-2B-00-00-00" has 17 characters, and 17 / 2 = 8 keeps "00-1A-2B".
    const THWAddr mac{{Prefix[0], Prefix[1], Prefix[2], 0, 0, 0}};
    const std::string text = Formatter().FormatMAC(mac);
    return text.substr(0, text.size() / 2);
}

std::string TPartialItem::KeyText() const
{
    // Eight characters and the terminator.
    char text[9];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X", Prefix[0], Prefix[1], Prefix[2]);
    return text;
}

void TPartialItem::SetKeyText(std::string_view text)
{
    std::array<std::uint8_t, 3> prefix{};
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Two characters, both hex digits: from_chars of an unsigned takes no
        // sign, blank or "0x".
        const std::size_t at = i * 3;
        // Clamping to the text's end gives a short text fewer than two characters, so "00:1A"
        // throws at the third octet instead of reading past the end.
        const char* first = text.data() + std::min(at, text.size());
        const char* last = text.data() + std::min(at + 2, text.size());
        const auto [end, error] = std::from_chars(first, last, prefix[i], 16);
        if (last - first != 2 || error != std::errc() || end != last)
            throw EConvertError("\"" + std::string(text) + "\" is not a MAC prefix");
    }
    Prefix = prefix;
}

bool TPartialItem::Matches(const THWAddr& hwAddr) const
{
    return hwAddr.Bytes[0] == Prefix[0] && hwAddr.Bytes[1] == Prefix[1] && hwAddr.Bytes[2] == Prefix[2];
}

}
