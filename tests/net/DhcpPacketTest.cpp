/*
 * Checks ParseDhcpRequest against a table of packets built with TDhcpPacket, each paired with the
 * verdict it must give and, for the verdicts a caller goes on with, the address and MAC it must
 * yield. Cases() resets one packet before each case, sets only the fields under test and records
 * the built bytes with the expected result, and a few raw byte strings cover inputs shorter than
 * the fixed header. A second test feeds every prefix of one valid request and expects a request
 * verdict only from prefixes that still hold all of option 50.
 */
#include "net/DhcpPacket.h"
#include "tests/net/DhcpPacketBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// Packs four octets with the first in the lowest byte: V4(10, 77, 0, 120) gives 0x78004D0A.
std::uint32_t V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
           static_cast<std::uint32_t>(d) << 24;
}

// One table row; IPv4 and MAC default to zero and are compared only for the Request and NoAddress
// verdicts.
struct TCase {
    std::string Name;
    Bytes Packet;
    EDhcpVerdict Verdict;
    std::uint32_t IPv4 = 0;
    std::array<std::uint8_t, 6> MAC{};
};

const std::array<std::uint8_t, 6> ClientMac = {0x00, 0x16, 0x3e, 0x01, 0x02, 0x03};

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    // The packet is built at once, so later edits to p do not change rows already added; the MAC
    // defaults to ClientMac.
    auto add = [&](std::string name, const TDhcpPacket& p, EDhcpVerdict v, std::uint32_t ip = 0,
                   std::array<std::uint8_t, 6> mac = ClientMac) {
        cases.push_back({std::move(name), p.Build(), v, ip, mac});
    };
    TDhcpPacket p;

    // Resetting p before each case keeps fields set for one case out of the next.
    p = {};
    p.Options = Cat({OptTypeRequest, OptRequested(10, 77, 0, 120), OptEnd});
    add("selecting client asks for option 50", p, EDhcpVerdict::Request, V4(10, 77, 0, 120));

    p = {};
    p.Ciaddr = {192, 168, 1, 20};
    p.Options = Cat({OptTypeRequest, OptEnd});
    add("renewing client uses ciaddr", p, EDhcpVerdict::Request, V4(192, 168, 1, 20));

    p = {};
    p.Ciaddr = {192, 168, 1, 20};
    p.Options = Cat({OptRequested(10, 0, 0, 1), OptRequested(10, 0, 0, 2), OptTypeRequest, OptEnd});
    add("the last option 50 wins over an earlier one and ciaddr", p, EDhcpVerdict::Request, V4(10, 0, 0, 2));

    p = {};
    p.Options = Cat({OptRequested(10, 0, 0, 9), OptEnd});
    add("BOOTP request without a message type", p, EDhcpVerdict::Request, V4(10, 0, 0, 9));

    p = {};
    // Pad bytes of 0 stand alone without a length byte, while option 12 is skipped by its length
    // of 3.
    p.Options = Cat({Bytes{0, 0}, Bytes{12, 3, 'a', 'b', 'c'}, Bytes{0}, OptTypeRequest, OptRequested(10, 0, 0, 7)});
    add("pads and other options skipped, no end option", p, EDhcpVerdict::Request, V4(10, 0, 0, 7));

    p = {};
    // The trailing option 50 claims 9 bytes and has none, so it would be malformed if it were
    // read.
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd, Bytes{53, 1, 1}, Bytes{50, 9}});
    add("nothing after the end option is read", p, EDhcpVerdict::Request, V4(10, 0, 0, 7));

    p = {};
    p.HLen = 16;
    p.Chaddr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    add("hlen 16 takes the first six bytes", p, EDhcpVerdict::Request, V4(10, 0, 0, 7), {1, 2, 3, 4, 5, 6});

    p = {};
    p.HLen = 3;
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    // Only three bytes of chaddr are taken, so the expected MAC keeps the first three bytes of the
    // default hardware address and is zero after them.
    add("hlen 3 leaves the rest of the MAC zero", p, EDhcpVerdict::Request, V4(10, 0, 0, 7),
        {0x00, 0x16, 0x3e, 0, 0, 0});

    p = {};
    p.HLen = 0;
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    // Even with option 50 present, a missing MAC makes the verdict NoAddress; the address is still
    // expected to be read.
    add("hlen 0 gives no MAC", p, EDhcpVerdict::NoAddress, V4(10, 0, 0, 7), {});

    p = {};
    p.Options = Cat({OptTypeRequest, OptEnd});
    add("neither ciaddr nor option 50", p, EDhcpVerdict::NoAddress);

    p = {};
    p.Options = Cat({OptTypeDiscover, OptRequested(10, 0, 0, 7), OptEnd});
    add("DHCPDISCOVER", p, EDhcpVerdict::OtherType);

    p = {};
    p.Options = Cat({OptRequested(10, 0, 0, 7), Bytes{53, 1, 8}, OptEnd});
    add("DHCPINFORM", p, EDhcpVerdict::OtherType, V4(10, 0, 0, 7));

    p = {};
    // Option 50 must be exactly four bytes long.
    p.Options = Cat({OptTypeRequest, Bytes{50, 5, 10, 0, 0, 7, 1}, OptEnd});
    add("option 50 of length 5", p, EDhcpVerdict::Malformed);

    p = {};
    p.Options = Cat({Bytes{53, 2, 3, 0}, OptRequested(10, 0, 0, 7), OptEnd});
    add("option 53 of length 2", p, EDhcpVerdict::Malformed);

    p = {};
    p.Options = Cat({OptTypeRequest, Bytes{50, 4, 10, 0}});
    add("option 50 cut short by the end of the packet", p, EDhcpVerdict::Malformed);

    p = {};
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), Bytes{12}});
    // The expected address is not compared here, since only Request and NoAddress rows are checked
    // for it.
    add("option without its length byte", p, EDhcpVerdict::Malformed, V4(10, 0, 0, 7));

    p = {};
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), Bytes{12, 200, 'x'}});
    add("other option longer than the packet", p, EDhcpVerdict::Malformed, V4(10, 0, 0, 7));

    p = {};
    p.Cookie = {0x63, 0x82, 0x53, 0x64};
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    add("bad magic cookie", p, EDhcpVerdict::BadCookie);

    p = {};
    p.Op = 2;
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    add("a reply (op 2)", p, EDhcpVerdict::NotRequest, 0, {});

    p = {};
    p.HType = 6;
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    add("not Ethernet", p, EDhcpVerdict::NotRequest, 0, {});

    p = {};
    p.Ciaddr = {10, 1, 1, 1};
    p.Cookie = {0x63, 0x82, 0x53};
    // Three cookie bytes after the 236-byte fixed header make 239 bytes, one short of a full
    // cookie.
    add("239 bytes: no complete cookie", p, EDhcpVerdict::TooShort, V4(10, 1, 1, 1));

    p = {};
    p.Cookie = {};
    add("header only", p, EDhcpVerdict::TooShort);

    // 235 bytes is one short of the fixed header, so the byte values do not matter.
    cases.push_back({"235 bytes", Bytes(235, 1), EDhcpVerdict::TooShort});
    cases.push_back({"empty", Bytes{}, EDhcpVerdict::TooShort});
    return cases;
}

} // namespace

// Every check of a received request, on crafted packets.
TEST(DhcpPacket, VerdictAndAddressPairOfCraftedPackets)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TDhcpRequest r = ParseDhcpRequest(c.Packet);
        // Cast to int so that a mismatch prints both verdicts as numbers.
        EXPECT_EQ(static_cast<int>(r.Verdict), static_cast<int>(c.Verdict));
        // The pair only matters where the listener goes on with it.
        if (c.Verdict == EDhcpVerdict::Request || c.Verdict == EDhcpVerdict::NoAddress) {
            EXPECT_EQ(r.IPv4, c.IPv4);
            EXPECT_EQ(r.MAC, c.MAC);
        }
    }
}

// Every prefix of a valid request is safe to read and never passes as a request
// unless it still holds the fixed header, the cookie and every option it cut into.
TEST(DhcpPacket, TruncatedPacketsNeverOverreadOrPass)
{
    TDhcpPacket p;
    p.Options = Cat({OptTypeRequest, OptRequested(10, 0, 0, 7), OptEnd});
    const Bytes full = p.Build();
    // n runs from 0 up to the full size inclusive, so both the empty packet and the whole packet
    // are tried.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of exactly n bytes, so that the sanitizers catch any read past it.
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        const TDhcpRequest r = ParseDhcpRequest(cut);
        const bool complete = n >= full.size() - 1; // the end option is optional
        EXPECT_EQ(r.Verdict == EDhcpVerdict::Request, complete);
    }
}
