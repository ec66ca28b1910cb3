/*
 * Converts the custom scan ranges to and from their comma-separated text, checking each item, and
 * counts the addresses they cover.
 */
#include "net/CustomRange.h"

#include "base/ConvertError.h"
#include "base/DelimitedText.h"
#include "base/Language.h"
#include "base/TextUtil.h"

namespace corvane {

std::string TCustomRange::PairToText(const TIPAddrPair& pair)
{
    return pair.First.ToString() + "-" + pair.Last.ToString();
}

std::string TCustomRange::ToText() const
{
    std::vector<std::string> items;
    items.reserve(size());
    for (const TIPAddrPair& pair : *this)
        items.push_back(PairToText(pair));
    return JoinDelimited(items, ',', true);
}

void TCustomRange::FromText(std::string_view text)
{
    clear();
    // A bad item throws from inside the loop, after the earlier items are already in the list.
    for (const std::string& item : SplitDelimited(text, ','))
        push_back(TextToPair(item));
}

TIPAddrPair TCustomRange::TextToPair(std::string_view item)
{
    const std::size_t dash = item.find('-');
    // Exactly one dash is required: "a-b-c" and items without a dash go straight to the error.
    if (dash != std::string_view::npos && item.find('-', dash + 1) == std::string_view::npos) {
        try {
            const TIPAddrPair pair = MakeIPAddrPair(StrToIPAddr(item.substr(0, dash)), StrToIPAddr(item.substr(dash + 1)));
            if (pair.IsValid())
                return pair;
        } catch (const EConvertError&) {
            // a part that is no address at all: reported below like any other fault
        }
    }
    throw EConvertError(FormatText(Lang().Translate("%s is not a valid range"), {item}));
}

std::uint32_t TCustomRange::AddrToNumber(const TIPAddr& address)
{
    switch (address.AddrType) {
    case atIPv4:
        return IPv4ToHostOrder(address.IPv4);
    case atIPv6:
        // Bytes 12 to 15 read big-endian; for fe80::ff they give 0x000000FF = 255.
        return static_cast<std::uint32_t>(address.IPv6.Bytes[12]) << 24 |
               static_cast<std::uint32_t>(address.IPv6.Bytes[13]) << 16 |
               static_cast<std::uint32_t>(address.IPv6.Bytes[14]) << 8 | address.IPv6.Bytes[15];
    default:
        return 0;
    }
}

std::int64_t TCustomRange::AddressCount() const
{
    std::int64_t total = 0;
    for (const TIPAddrPair& pair : *this)
        if (pair.IsValid())
            total += static_cast<std::int64_t>(AddrToNumber(pair.Last)) - AddrToNumber(pair.First) + 1;
    return total;
}

}
