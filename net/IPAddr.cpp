/*
 * Converts IP addresses between text and the TIPAddr value and answers questions about them. IPv4
 * values keep the first octet in the lowest byte, as IPv4ToStr and StrToIPv4 show, and IPv6 words
 * hold network-order groups, so ordering and range checks compare converted values. Parsing runs
 * through SplitItems, which cuts the text at '.' or ':' into items that ParseOctet or ParseGroup
 * read as numbers; a text that fails gives the zero address, except that StrToIPAddr throws when
 * the text has neither separator.
 */
#include "net/IPAddr.h"

#include "base/ConvertError.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace corvane {
namespace {

// Splits at a delimiter as the address texts have always been split: outside
// double quotes, blanks and control characters also end an item and are
// skipped; an item may be quoted ("" inside stands for one quote); two
// delimiters in a row give an empty item, as does a delimiter at the end.
std::vector<std::string> SplitItems(std::string_view text, char delimiter)
{
    // Any byte up to space counts as blank, so tabs and line breaks end an item too.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::vector<std::string> items;
    std::size_t j = 0;
    // The first item has no delimiter in front of it, so a delimiter at the very start is not
    // consumed but yields an empty item first: ".1" splits into "" and "1".
    bool notFirst = false;
    while (j < text.size()) {
        if (notFirst && text[j] == delimiter)
            ++j;
        while (j < text.size() && isBlank(text[j]))
            ++j;
        if (j < text.size()) {
            if (text[j] == '"') {
                std::string item;
                std::size_t i = j + 1;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            item += '"';
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    item += text[i++];
                }
                items.push_back(std::move(item));
                // Skips the closing quote; an unclosed quote takes the rest of the text and ends
                // the loop.
                j = i + 1;
            } else {
                std::size_t i = j;
                while (i < text.size() && !isBlank(text[i]) && text[i] != delimiter)
                    ++i;
                items.emplace_back(text.substr(j, i - j));
                j = i;
            }
        } else if (notFirst) {
            // Reached when a delimiter is followed only by blanks or the end, as in "1." which
            // gives "1" and "".
            items.emplace_back();
        }
        while (j < text.size() && isBlank(text[j]))
            ++j;
        notFirst = true;
    }
    return items;
}

// Digits only (no sign, no prefix) in the given base, up to Max.
std::optional<std::uint32_t> ParseNumber(std::string_view item, int base, std::uint32_t max)
{
    std::uint64_t value = 0;
    const char* end = item.data() + item.size();
    // from_chars takes no sign or prefix and reports values too big for 64 bits as out of range;
    // ptr != end rejects trailing characters such as "12a" in base 10, and an empty item fails.
    const auto [ptr, ec] = std::from_chars(item.data(), end, value, base);
    if (ec != std::errc() || ptr != end || value > max)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// An octet in decimal, with an optional sign; nullopt when not a number or out
// of 0..255 (negative numbers included). Leading zeros are allowed.
std::optional<std::uint8_t> ParseOctet(std::string_view item)
{
    bool negative = false;
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
        negative = item[0] == '-';
        item.remove_prefix(1);
    }
    const auto value = ParseNumber(item, 10, 255);
    // "-0" is accepted as 0; any other negative value fails. Example: "007" gives 7, "256" fails.
    if (!value || (negative && *value != 0))
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// A group as a hexadecimal number that fits 32 bits; its low 16 bits count.
std::optional<std::uint16_t> ParseGroup(std::string_view item)
{
    const auto value = ParseNumber(item, 16, 0xFFFFFFFFu);
    if (!value)
        return std::nullopt;
    // Example: "12345" fits 32 bits and gives 0x2345.
    return static_cast<std::uint16_t>(*value & 0xFFFF);
}

std::optional<TIn6_addr> ParseIPv6(std::string_view text)
{
    const std::vector<std::string> items = SplitItems(text, ':');
    // A "::" at either end adds one empty item more than the groups it stands
    // for; allow it there so that every text IPv6ToStr writes reads back.
    const std::size_t n = items.size();
    const bool doubleAtStart = n >= 2 && items[0].empty() && items[1].empty();
    const bool doubleAtEnd = n >= 2 && items[n - 1].empty() && items[n - 2].empty();
    // Example: "1:2:3:4:5:6:7::" splits into seven groups and two empty items, nine in all.
    const std::size_t limit = (doubleAtStart || doubleAtEnd) ? 9 : 8;
    if (n == 0 || n > limit)
        return std::nullopt;

    TIn6_addr result;
    std::size_t first = 0;
    // Groups before the first empty item fill words from 0 upward; a ninth such group fails.
    for (; first < n && !items[first].empty(); ++first) {
        const auto group = ParseGroup(items[first]);
        if (!group || first > 7)
            return std::nullopt;
        result.Words[first] = NetToHost16(*group);
    }
    if (first < n) {
        int g = 7;
        // Groups after the last empty item fill words from 7 downward, so the empty item stands
        // for the zeros between; in "1::2" word 0 is 1 and word 7 is 2.
        for (std::size_t k = n; k-- > first && !items[k].empty(); --g) {
            const auto group = ParseGroup(items[k]);
            if (!group)
                return std::nullopt;
            result.Words[g] = NetToHost16(*group);
        }
    }
    return result;
}

} // namespace

TIn6_addr In6NetToHost(const TIn6_addr& addr)
{
    TIn6_addr result;
    // Byte 15 becomes byte 0 and so on, turning the network-order bytes around before the
    // comparisons below.
    std::reverse_copy(std::begin(addr.Bytes), std::end(addr.Bytes), std::begin(result.Bytes));
    return result;
}

TIPAddr MakeIPv4Addr(std::uint32_t ipv4)
{
    TIPAddr result;
    result.AddrType = atIPv4;
    result.IPv4 = ipv4;
    return result;
}

TIPAddr MakeIPv6Addr(const TIn6_addr& ipv6)
{
    TIPAddr result;
    result.AddrType = atIPv6;
    result.IPv6 = ipv6;
    return result;
}

TIPAddrPair MakeIPAddrPair(const TIPAddr& first, const TIPAddr& last)
{
    TIPAddrPair result;
    result.First = first;
    result.Last = last;
    return result;
}

std::string IPv4ToStr(std::uint32_t ipv4)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        // Octet i sits in bits 8i to 8i+7, so 0x0101A8C0 reads 192.168.1.1.
        text += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    }
    return text;
}

std::string IPv6ToStr(const TIn6_addr& ipv6)
{
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8; ++i) {
        int length = 0;
        while (i + length < 8 && ipv6.Words[i + length] == 0)
            ++length;
        // Only a strictly longer run replaces the best one, so of two equal runs the first is
        // shortened; a single zero group is shortened too.
        if (length > runLength) {
            runStart = i;
            runLength = length;
        }
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 8;) {
        if (i == runStart) {
            // At the start the run needs both colons; elsewhere the group before it already wrote
            // one, so 1:0:0:0:0:0:0:2 becomes "1::2" and all zeros become "::".
            text += i == 0 ? "::" : ":";
            i += runLength;
            continue;
        }
        const unsigned group = NetToHost16(ipv6.Words[i]);
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (group >> shift) & 0xF;
            // Leading zeros are dropped but the last digit is always written, so group 0x00a0
            // gives "a0" and 0 gives "0".
            if (digit != 0 || started || shift == 0) {
                text += digits[digit];
                started = true;
            }
        }
        if (i < 7)
            text += ':';
        ++i;
    }
    return text;
}

std::uint32_t StrToIPv4(std::string_view text)
{
    const std::vector<std::string> items = SplitItems(text, '.');
    // Fewer than four items fails; items past the fourth are not read.
    if (items.size() < 4)
        return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto octet = ParseOctet(items[i]);
        if (!octet)
            return 0;
        // The result is the inverse of IPv4ToStr; any bad octet gives 0, the same value as the
        // empty address.
        value |= static_cast<std::uint32_t>(*octet) << (8 * i);
    }
    return value;
}

TIn6_addr StrToIPv6(std::string_view text)
{
    return ParseIPv6(text).value_or(TIn6_addr{});
}

TIPAddr StrToIPAddr(std::string_view text)
{
    // A colon decides first, so any text with one is read as IPv6.
    if (text.find(':') != std::string_view::npos)
        return MakeIPv6Addr(StrToIPv6(text));
    if (text.find('.') != std::string_view::npos)
        return MakeIPv4Addr(StrToIPv4(text));
    throw EConvertError("Unrecoginised IP address format (" + std::string(text) + ")");
}

std::string TIPAddr::ToString() const
{
    switch (AddrType) {
    case atIPv4:
        return IPv4ToStr(IPv4);
    case atIPv6:
        return IPv6ToStr(IPv6);
    }
    // An address type outside the two families gives an empty string.
    return {};
}

std::string TIPAddr::ToURLString() const
{
    if (AddrType == atIPv6)
        return "[" + IPv6ToStr(IPv6) + "]";
    return ToString();
}

bool TIPAddr::Equals(const TIPAddr& a, const TIPAddr& b)
{
    if (a.AddrType != b.AddrType)
        return false;
    switch (a.AddrType) {
    case atIPv4:
        return a.IPv4 == b.IPv4;
    case atIPv6:
        return a.IPv6 == b.IPv6;
    }
    return false;
}

bool TIPAddr::LessThan(const TIPAddr& a, const TIPAddr& b)
{
    if (a.AddrType != b.AddrType)
        return a.AddrType == atIPv4 && b.AddrType == atIPv6;
    switch (a.AddrType) {
    case atIPv4:
        return IPv4ToHostOrder(a.IPv4) < IPv4ToHostOrder(b.IPv4);
    case atIPv6:
        return In6NetToHost(a.IPv6) < In6NetToHost(b.IPv6);
    }
    return false;
}

bool TIPAddr::InRange(const TIPAddr& address, const TIPAddr& low, const TIPAddr& high)
{
    // Mixed families are never in range, whatever the bounds.
    if (address.AddrType != low.AddrType || address.AddrType != high.AddrType)
        return false;
    switch (address.AddrType) {
    case atIPv4: {
        const std::uint32_t v = IPv4ToHostOrder(address.IPv4);
        return IPv4ToHostOrder(low.IPv4) <= v && v <= IPv4ToHostOrder(high.IPv4);
    }
    case atIPv6: {
        const TIn6_addr v = In6NetToHost(address.IPv6);
        return In6NetToHost(low.IPv6) <= v && v <= In6NetToHost(high.IPv6);
    }
    }
    return false;
}

bool TIPAddr::IsEmpty() const
{
    switch (AddrType) {
    case atIPv4:
        return IPv4 == 0;
    case atIPv6:
        return IPv6 == TIn6_addr{};
    }
    return false;
}

bool TIPAddr::IsBroadcast() const
{
    switch (AddrType) {
    case atIPv4:
        // The top byte holds the last octet, so this is true for any address ending in .255.
        return (IPv4 >> 24) == 0xFF;
    case atIPv6:
        return IPv6.Bytes[0] == 0xFF && IPv6.Bytes[1] == 0x02 && IPv6.Bytes[15] == 0x01;
    }
    return false;
}

bool TIPAddr::IsNetwork() const
{
    switch (AddrType) {
    case atIPv4:
        // Likewise true for any address whose last octet is 0.
        return (IPv4 >> 24) == 0;
    case atIPv6:
        return IPv6.Hi == 0; // bytes 8 to 15
    }
    return false;
}

bool TIPAddr::IsPrivate() const
{
    const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return MakeIPv4Addr(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
                            static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24);
    };
    switch (AddrType) {
    case atIPv4:
        return InRange(v4(10, 0, 0, 0), v4(10, 255, 255, 255)) || InRange(v4(172, 16, 0, 0), v4(172, 31, 255, 255)) ||
               InRange(v4(192, 168, 0, 0), v4(192, 168, 255, 255));
    case atIPv6:
        // The mask 0xFE ignores the lowest bit, so first bytes 0xFC and 0xFD both match.
        return (IPv6.Bytes[0] & 0xFE) == 0xFC; // fc00:: to fdff:ffff:...:ffff
    }
    return false;
}

bool TIPAddrPair::IsValid() const
{
    // A single-address range, First equal to Last, is valid; an empty end makes it invalid.
    return !First.IsEmpty() && !Last.IsEmpty() && (TIPAddr::LessThan(First, Last) || TIPAddr::Equals(First, Last));
}

int CountMaskBits(std::uint32_t mask)
{
    return std::popcount(mask);
}

bool GetSubnetRange(std::uint32_t address, std::uint32_t mask, std::uint32_t& first, std::uint32_t& last)
{
    // A zero address or mask means no subnet to describe.
    if (address == 0 || mask == 0)
        return false;
    first = address & mask;
    // Mask is not 0, so the shift stays below 32; a mask with stray bits wraps
    // around in 32 bits rather than failing.
    const std::uint32_t hostMax = (std::uint32_t{1} << (32 - CountMaskBits(mask))) - 1;
    last = NetToHost32(NetToHost32(first) + hostMax);
    return true;
}

}
