/*
 * Builds adapter display text, finds or appends list items by exact name, and turns an IPv4 prefix
 * length into a network-order mask.
 */
#include "net/IfList.h"

namespace corvane {

std::string TIfItem::DisplayName() const
{
    return Caption.empty() ? Name : Caption;
}

std::string TIfItem::ToString() const
{
    if (IsWireless) {
        const std::string network = GetNetworkName();
        if (!network.empty())
            return DisplayName() + " \u2192 " + network;
    }
    return DisplayName();
}

TIfItem& TIfList::FindOrAdd(const std::string& name)
{
    for (const auto& item : Items_)
        if (item->Name == name)
            return *item;
    Items_.push_back(CreateItem(name));
    return *Items_.back();
}

std::uint32_t PrefixLengthToMask(unsigned prefixLength)
{
    // Handled apart, because shifting a 32-bit value by 32 is undefined.
    if (prefixLength == 0)
        return 0;
    if (prefixLength > 32)
        return 0xFFFFFFFFu;
    // 24 gives 0xFFFFFF00, byte-reversed to 0x00FFFFFF, which is 255.255.255.0.
    return NetToHost32(0xFFFFFFFFu << (32 - prefixLength));
}

}
