#pragma once
#include "net/HWAddr.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sys/socket.h>

namespace corvane {

// The stored forms below (an IPv4 value whose lowest byte is the first octet, the
// Hi/Lo halves of a reversed IPv6 address) are those of a little-endian host,
// which both deliverables are.
static_assert(std::endian::native == std::endian::little);

enum TAddrType : std::uint8_t { atIPv4 = 0, atIPv6 = 1 };

// The operating system's address family of each TAddrType.
inline constexpr std::uint16_t AddrTypeFamily[2] = {AF_INET, AF_INET6};

// An IPv6 address in network byte order (the first group's high byte at offset 0),
// with the views the callers use. Default construction gives :: (all zero).
union TIn6_addr {
    std::uint8_t Bytes[16]{};
    std::uint16_t Words[8]; // each group in network byte order
    std::uint32_t LongWords[4];
    std::uint64_t QWords[2];
    struct {
        std::uint64_t Lo; // offset 0
        std::uint64_t Hi; // offset 8
    };

    // Hi first, then Lo, as unsigned numbers: a numeric order only on copies made
    // by In6NetToHost; equality holds in either byte order.
    friend bool operator==(const TIn6_addr& a, const TIn6_addr& b) { return a.Hi == b.Hi && a.Lo == b.Lo; }
    friend bool operator<(const TIn6_addr& a, const TIn6_addr& b)
    {
        return a.Hi < b.Hi || (a.Hi == b.Hi && a.Lo < b.Lo);
    }
    friend bool operator<=(const TIn6_addr& a, const TIn6_addr& b) { return !(b < a); }
    friend bool operator>=(const TIn6_addr& a, const TIn6_addr& b) { return !(a < b); }
};

static_assert(sizeof(TIn6_addr) == 16 && std::is_trivially_copyable_v<TIn6_addr>);

// An IPv4 or IPv6 address. Lists compare stored values byte by byte, so every byte
// is a member with a zero default: a default-constructed value is 0.0.0.0, and
// the makers and parsers below keep the unused bytes zero. Build values only
// through them (or by copy); never fill the bytes by hand.
struct TIPAddr {
    TAddrType AddrType = atIPv4;
    std::uint8_t Reserved_[7]{}; // explicit, always zero: no padding of unknown content
    union {
        std::uint32_t IPv4; // network byte order: the lowest byte is the first octet
        TIn6_addr IPv6{};
    };

    // "%u.%u.%u.%u", the IPv6 colon form, or the empty text for an unknown family.
    std::string ToString() const;
    // As ToString, with an IPv6 address enclosed in "[" "]" as a URL host.
    std::string ToURLString() const;

    // Same family and value; false for an unknown family.
    static bool Equals(const TIPAddr& a, const TIPAddr& b);
    // IPv4 before IPv6; numeric within a family; false for an unknown family.
    static bool LessThan(const TIPAddr& a, const TIPAddr& b);
    // All three of one family and Low <= Address <= High numerically.
    static bool InRange(const TIPAddr& address, const TIPAddr& low, const TIPAddr& high);
    bool Equals(const TIPAddr& other) const { return Equals(*this, other); }
    bool LessThan(const TIPAddr& other) const { return LessThan(*this, other); }
    bool InRange(const TIPAddr& low, const TIPAddr& high) const { return InRange(*this, low, high); }

    // 0.0.0.0 or ::.
    bool IsEmpty() const;
    // IPv4 ending in .255; IPv6 ff02::1 (bytes 2 to 14 not looked at).
    bool IsBroadcast() const;
    // IPv4 ending in .0; IPv6 with an all-zero interface identifier.
    bool IsNetwork() const;
    // 10/8, 172.16/12, 192.168/16; IPv6 fc00::/7.
    bool IsPrivate() const;

    bool operator==(const TIPAddr& other) const { return Equals(*this, other); }
    bool operator<(const TIPAddr& other) const { return LessThan(*this, other); }
};

static_assert(sizeof(TIPAddr) == 24 && offsetof(TIPAddr, IPv4) == 8 && offsetof(TIPAddr, IPv6) == 8 &&
              std::is_trivially_copyable_v<TIPAddr> && std::is_standard_layout_v<TIPAddr>);

// A range of addresses, both ends included.
struct TIPAddrPair {
    TIPAddr First;
    TIPAddr Last;

    // Neither end empty, and First not after Last.
    bool IsValid() const;
    bool operator==(const TIPAddrPair& other) const { return First == other.First && Last == other.Last; }
};

static_assert(sizeof(TIPAddrPair) == 48 && std::is_trivially_copyable_v<TIPAddrPair>);

using TIPAddrList = std::vector<TIPAddr>;
using TIPAddrPairList = std::vector<TIPAddrPair>;
using TIPAddrQueue = std::deque<TIPAddr>; // first in, first out

// Byte order: four (two) bytes reversed.
constexpr std::uint32_t NetToHost32(std::uint32_t value) { return __builtin_bswap32(value); }
constexpr std::uint16_t NetToHost16(std::uint16_t value) { return __builtin_bswap16(value); }
// The numeric value of an IPv4 address, the first octet most significant.
constexpr std::uint32_t IPv4ToHostOrder(std::uint32_t ipv4) { return NetToHost32(ipv4); }
// The sixteen bytes reversed: Hi then holds the most significant 64 bits.
TIn6_addr In6NetToHost(const TIn6_addr& addr);

TIPAddr MakeIPv4Addr(std::uint32_t ipv4);
TIPAddr MakeIPv6Addr(const TIn6_addr& ipv6);
TIPAddrPair MakeIPAddrPair(const TIPAddr& first, const TIPAddr& last);

std::string IPv4ToStr(std::uint32_t ipv4);
// Lower-case groups without leading zeros; the first longest run of zero groups
// (a single one included) written as "::".
std::string IPv6ToStr(const TIn6_addr& ipv6);

// Dotted decimal text to a network-order value; 0 when it does not parse. Items
// after the fourth are ignored. Never throws.
std::uint32_t StrToIPv4(std::string_view text);
// Colon text to an address; :: when it does not parse. Never throws.
TIn6_addr StrToIPv6(std::string_view text);
// IPv6 when the text holds a ":", else IPv4 when it holds a "."; an unparsable
// text of either gives that family's empty address. Throws EConvertError when
// the text holds neither.
TIPAddr StrToIPAddr(std::string_view text);

// The number of one bits of a mask.
int CountMaskBits(std::uint32_t mask);
// The network and broadcast address of Address's subnet (network order); false,
// with First and Last untouched, when Address or Mask is 0.
bool GetSubnetRange(std::uint32_t address, std::uint32_t mask, std::uint32_t& first, std::uint32_t& last);

}
