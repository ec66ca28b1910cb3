#pragma once
#include "net/IPAddr.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The user's own scan ranges, both ends included, in the order written. Text
// form (setting AdvCustRange, settings window): the ranges joined by ",",
// each "first-last", e.g. "192.168.1.10-192.168.1.50,fe80::1-fe80::ff".
class TCustomRange : public TIPAddrPairList {
public:
    static std::string PairToText(const TIPAddrPair& pair);
    std::string ToText() const;
    // Replaces the ranges with those of the text. Throws EConvertError with the
    // translated "%s is not a valid range" at the first bad item; the ranges
    // before it stay in the list.
    void FromText(std::string_view text);
    // One "first-last" item; throws as FromText does.
    static TIPAddrPair TextToPair(std::string_view item);
    // For counting: the IPv4 value in host order; the last 32 bits of an IPv6 address.
    static std::uint32_t AddrToNumber(const TIPAddr& address);
    // Addresses covered by the valid ranges. An IPv6 range counts by its last
    // 32 bits only, so the total can even be negative; never throws.
    std::int64_t AddressCount() const;
};

}
