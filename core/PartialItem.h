#pragma once
#include "net/HWAddr.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// One approved MAC prefix: the first three octets of a MAC, in address order,
// with the user's comment. A device whose MAC begins with it counts as known.
class TPartialItem {
public:
    std::array<std::uint8_t, 3> Prefix{};
    std::string Comment;

    // The prefix in the current MAC display format: 001A2B, 00-1A-2B or 00:1A:2B.
    std::string ToString() const;
    // The PARTIAL table's key: upper-case hex octets joined by ":", as 00:1A:2B.
    std::string KeyText() const;
    // Reads a key text back: octets from characters 1-2, 4-5 and 7-8, the
    // characters between them not looked at. Throws EConvertError when an octet
    // is not two hexadecimal digits; Prefix is then unchanged.
    void SetKeyText(std::string_view text);
    // True when the MAC's first three octets are the prefix.
    bool Matches(const THWAddr& hwAddr) const;
};

}
