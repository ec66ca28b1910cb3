/*
 * Builds client DHCP messages as byte vectors for tests: TDhcpPacket lays out the fixed header and
 * appends the cookie and whatever option bytes Cat joined from the Opt pieces.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

// A client's DHCP message as it goes on the wire: fixed header, magic cookie, options.
struct TDhcpPacket {
    std::uint8_t Op = 1;
    std::uint8_t HType = 1;
    std::uint8_t HLen = 6;
    Bytes Ciaddr = {0, 0, 0, 0};
    Bytes Chaddr = {0x00, 0x16, 0x3e, 0x01, 0x02, 0x03};
    Bytes Cookie = {0x63, 0x82, 0x53, 0x63};
    Bytes Options;

    Bytes Build() const
    {
        // Fields not set below stay zero; the header is 236 bytes, so the cookie lands at offset
        // 236 and the options follow it.
        Bytes p(236, 0);
        p[0] = Op;
        p[1] = HType;
        p[2] = HLen;
        p[4] = 0xde;                                     // xid: never read
        std::fill(p.begin() + 16, p.begin() + 28, 0xaa); // yiaddr, siaddr, giaddr: never read
        std::copy(Ciaddr.begin(), Ciaddr.end(), p.begin() + 12);
        std::copy(Chaddr.begin(), Chaddr.end(), p.begin() + 28);
        p.insert(p.end(), Cookie.begin(), Cookie.end());
        // Options go in exactly as given, so callers must end them with OptEnd themselves.
        p.insert(p.end(), Options.begin(), Options.end());
        return p;
    }
};

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& b : parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline const Bytes OptTypeRequest = {53, 1, 3};
inline const Bytes OptTypeDiscover = {53, 1, 1};
inline const Bytes OptEnd = {255};

inline Bytes OptRequested(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // Option 50 with length 4, its address bytes in the order passed.
    return {50, 4, a, b, c, d};
}

}
