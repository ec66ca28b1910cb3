#include "core/PartialItem.h"

#include "base/ConvertError.h"
#include "net/Formatter.h"

#include <cstdio>

namespace corvane {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}

std::string TPartialItem::ToString() const
{
    const THWAddr mac{{Prefix[0], Prefix[1], Prefix[2], 0, 0, 0}};
    const std::string text = Formatter().FormatMAC(mac);
    return text.substr(0, text.size() / 2);
}

std::string TPartialItem::KeyText() const
{
    char text[9];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X", Prefix[0], Prefix[1], Prefix[2]);
    return text;
}

void TPartialItem::SetKeyText(std::string_view text)
{
    std::array<std::uint8_t, 3> prefix{};
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const std::size_t at = i * 3;
        const int high = at + 1 < text.size() ? HexDigit(text[at]) : -1;
        const int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
        if (high < 0 || low < 0)
            throw EConvertError("\"" + std::string(text) + "\" is not a MAC prefix");
        prefix[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    Prefix = prefix;
}

bool TPartialItem::Matches(const THWAddr& hwAddr) const
{
    return hwAddr.Bytes[0] == Prefix[0] && hwAddr.Bytes[1] == Prefix[1] && hwAddr.Bytes[2] == Prefix[2];
}

}
