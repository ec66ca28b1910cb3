/*
 * Checks the address value that holds either an IPv4 or an IPv6 address. It covers text output and
 * parsing for each family, ordering, equality, range and pair checks, the empty, broadcast,
 * network and private predicates, byte-order helpers, and subnet ranges from a mask. Expected
 * values come from inet_pton, so an IPv4 number is in network byte order and its lowest byte is
 * the first octet. Several tests compare whole objects with memcmp. These pass only if every way
 * of building a value leaves its unused bytes zeroed.
 */
#include "net/IPAddr.h"

#include "base/ConvertError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

using namespace corvane;

namespace {

// Expected values come from the C library's parser, not from the code under test.
std::uint32_t V4Value(const char* text)
{
    // Zero-initialised so that a failed parse, which the EXPECT reports, still returns 0.
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    return a.s_addr;
}

TIn6_addr V6Value(const char* text)
{
    TIn6_addr a;
    EXPECT_EQ(inet_pton(AF_INET6, text, a.Bytes), 1) << text;
    return a;
}

// Wraps the inet_pton results in the tagged address type through the Make functions under test.
TIPAddr V4(const char* text) { return MakeIPv4Addr(V4Value(text)); }
TIPAddr V6(const char* text) { return MakeIPv6Addr(V6Value(text)); }

// Forces a raw type tag; the tests use 2 and 7, which every expectation below treats as neither
// family.
TIPAddr WithType(TIPAddr a, int type)
{
    a.AddrType = static_cast<TAddrType>(type);
    return a;
}

// Compares every byte of the object, padding and unused tail included, which is stricter than
// operator==.
bool SameBytes(const TIPAddr& a, const TIPAddr& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(IPAddrText, IPv6IsWrittenWithTheFirstLongestZeroRunShortened)
{
    struct Case { const char* address; const char* text; };
    // Every zero run is shortened, even a run of one group, and of equal runs only the first. In
    // 1:0:0:2:0:0:3:4 both runs have two groups, so only the first becomes "::". Groups are
    // written in lower case without leading zeros.
    const Case cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"fe80::1:2:3:4", "fe80::1:2:3:4"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8::1:1:1:1:1"}, // a single zero group too
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},             // equal runs: the first one
        {"1:0:2:0:0:0:3:0", "1:0:2::3:0"},               // the longer run wins
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"FE80:0:0:0:0:0:000A:00B0", "fe80::a:b0"},
        {"1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7::"},
        {"0:2:3:4:5:6:7:8", "::2:3:4:5:6:7:8"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPv6ToStr(V6Value(c.address)), c.text) << c.address;
        EXPECT_EQ(V6(c.address).ToString(), c.text);
        // Brackets are added only for IPv6, as the IPv4 test below shows, so the text can be
        // followed by a port.
        EXPECT_EQ(V6(c.address).ToURLString(), std::string("[") + c.text + "]");
    }
}

TEST(IPAddrText, IPv4IsWrittenFirstOctetFromTheLowestByte)
{
    // The lowest byte, 0x0A, is written first, so 0x0100000A reads 10.0.0.1.
    EXPECT_EQ(IPv4ToStr(0x0100000A), "10.0.0.1");
    EXPECT_EQ(IPv4ToStr(0), "0.0.0.0");
    EXPECT_EQ(IPv4ToStr(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(V4("192.168.1.20").ToString(), "192.168.1.20");
    EXPECT_EQ(V4("192.168.1.20").ToURLString(), "192.168.1.20");
    // An unknown type tag gives empty text from both writers.
    EXPECT_EQ(WithType(V4("1.2.3.4"), 2).ToString(), "");
    EXPECT_EQ(WithType(V4("1.2.3.4"), 2).ToURLString(), "");
}

TEST(IPAddrText, IPv4ParsesOrGivesZero)
{
    struct Case { const char* text; const char* expected; };
    // Four dot-separated decimal items are read, each trimmed of blanks and optionally quoted or
    // prefixed with +. Fewer than four items, a value outside 0 to 255, a sign or prefix other
    // than +, overflow, or junk inside the fourth item gives 0. Items after the fourth are
    // ignored.
    const Case cases[] = {
        {"192.168.1.1", "192.168.1.1"},
        {"1.2.3.4.5", "1.2.3.4"},        // items after the fourth are ignored
        {"1.2.3.4.", "1.2.3.4"},
        {" 10.0.0.1 ", "10.0.0.1"},      // blanks around are skipped
        {"10. 0 .0.1", "10.0.0.1"},
        {"010.000.000.001", "10.0.0.1"}, // leading zeros are still decimal
        {"\"1\".2.3.4", "1.2.3.4"},      // a quoted item
        {"+1.2.3.4", "1.2.3.4"},
        {"192.168.1", "0.0.0.0"},
        {"192.168.1.256", "0.0.0.0"},
        {"a.b.c.d", "0.0.0.0"},
        {"-1.2.3.4", "0.0.0.0"},
        {"1..2.3", "0.0.0.0"},
        {"0x1.2.3.4", "0.0.0.0"},
        {"99999999999999999999.1.1.1", "0.0.0.0"},
        {"1.2.3.4x", "0.0.0.0"},
        {"", "0.0.0.0"},
        {"\xC3\xA9.1.1.1", "0.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIPv4(c.text), V4Value(c.expected)) << '"' << c.text << '"';
}

TEST(IPAddrText, IPv6ParsesOrGivesAllZero)
{
    struct Case { const char* text; const char* expected; };
    // Groups are hex numbers of at most 32 bits, of which only the low 16 are kept, so 12345
    // becomes 2345. A zone suffix, embedded IPv4, more than eight groups, a bad digit or empty
    // text gives the all-zero address.
    const Case cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"fe80::1", "fe80::1"},
        {"FE80::ABCD", "fe80::abcd"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1:2:3", "1:2:3::"},            // missing groups at the end stay zero
        {"12345::", "2345::"},           // the low 16 bits of a long group
        {"1::2::3", "1::3"},             // only the groups before the first and after the last "::"
        {":1:2", "::1:2"},               // a single leading colon
        {"1:::2", "1::2"},
        {" fe80::1 ", "fe80::1"},
        // A "::" at either end standing for one group, as IPv6ToStr writes it.
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
        {"fe80::1%12", "::"},            // zone suffix
        {"::ffff:1.2.3.4", "::"},        // embedded IPv4
        {"1:2:3:4:5:6:7:8:9", "::"},
        {"1:2:3:4:5:6:7:8::", "::"},
        {"::1:2:3:4:5:6:7:8", "::"},
        {"1::3:4:5:6:7:8:9", "::"},
        {"123456789::", "::"},           // more than 32 bits
        {"g::1", "::"},
        {"1::-2", "::"},
        {"", "::"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIPv6(c.text), V6Value(c.expected)) << '"' << c.text << '"';
}

TEST(IPAddrText, EveryWrittenIPv6ReadsBack)
{
    // Each pattern of zero and non-zero groups, so that every placement of "::" occurs.
    for (unsigned mask = 0; mask < 256; ++mask) {
        TIn6_addr a;
        // Group g is set to 0x1001 * (g + 1), for example 0x3003 for g = 2, but only where bit g
        // of the mask is set. The 256 masks therefore cover every layout of zero runs.
        for (int g = 0; g < 8; ++g)
            a.Words[g] = (mask & (1u << g)) ? NetToHost16(static_cast<std::uint16_t>(0x1001 * (g + 1))) : 0;
        // This is a round trip both ways: the parser under test must read the written text back,
        // and inet_pton must accept it with the same value.
        const std::string text = IPv6ToStr(a);
        EXPECT_EQ(StrToIPv6(text), a) << text;
        TIn6_addr viaLibc;
        ASSERT_EQ(inet_pton(AF_INET6, text.c_str(), viaLibc.Bytes), 1) << text;
        EXPECT_EQ(viaLibc, a) << text;
    }
}

TEST(IPAddrText, StrToIPAddrPicksTheFamilyBySeparator)
{
    struct Case { const char* text; TIPAddr expected; };
    // A colon selects IPv6 and a dot selects IPv4. A failed parse in the chosen family gives that
    // family's zero address, not an error.
    const Case cases[] = {
        {"10.0.0.1", V4("10.0.0.1")},
        {"fe80::1", V6("fe80::1")},
        {"192.168.1.1:80", V6("::")}, // a colon makes it IPv6, which does not parse
        {"10.0.0", V4("0.0.0.0")},
        {"::ffff:10.0.0.1", V6("::")},
    };
    for (const Case& c : cases) {
        const TIPAddr a = StrToIPAddr(c.text);
        EXPECT_TRUE(SameBytes(a, c.expected)) << c.text;
    }
    // Text with neither separator, the empty string included, throws EConvertError with the text
    // inside its message.
    for (const char* text : {"hostname", ""}) {
        try {
            StrToIPAddr(text);
            ADD_FAILURE() << "no exception for \"" << text << '"';
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unrecoginised IP address format (") + text + ")");
        }
    }
}

TEST(IPAddrOrder, LessThanOrdersIPv4BeforeIPv6AndNumerically)
{
    struct Case { TIPAddr a, b; bool less; };
    const Case cases[] = {
        {V4("255.255.255.255"), V6("::"), true},
        {V6("::"), V4("0.0.0.1"), false},
        {V4("10.0.0.2"), V4("10.0.1.1"), true}, // numeric, not from the lowest byte
        {V4("10.0.1.1"), V4("10.0.0.2"), false},
        {V4("10.0.0.1"), V4("10.0.0.1"), false},
        {V4("9.255.255.255"), V4("10.0.0.0"), true},
        {V6("::ffff"), V6("1::"), true},        // the first group is most significant
        {V6("fe80::1"), V6("fe80::2"), true},
        {V6("fe80::1:0:0:0"), V6("fe80::ffff"), false},
        {V6("0:0:0:1::"), V6("0:0:0:0:ffff:ffff:ffff:ffff"), false}, // across the Hi/Lo halves
        {WithType(V4("1.1.1.1"), 2), V4("2.2.2.2"), false},
        {V4("1.1.1.1"), WithType(V4("2.2.2.2"), 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TIPAddr::LessThan(c.a, c.b), c.less) << c.a.ToString() << " < " << c.b.ToString();
        EXPECT_EQ(c.a < c.b, c.less);
    }
    // std::sort uses operator<, so the list comes out with IPv4 in numeric order first, then IPv6.
    TIPAddrList list = {V6("fe80::1"), V4("10.0.1.1"), V6("::1"), V4("10.0.0.2"), V4("9.0.0.0")};
    std::sort(list.begin(), list.end());
    std::vector<std::string> texts;
    for (const TIPAddr& a : list)
        texts.push_back(a.ToString());
    EXPECT_EQ(texts, (std::vector<std::string>{"9.0.0.0", "10.0.0.2", "10.0.1.1", "::1", "fe80::1"}));
}

TEST(IPAddrOrder, EqualsAndInRangeNeedOneFamily)
{
    // Equality needs the same family and the same value; with an unknown tag, an address is not
    // even equal to itself.
    EXPECT_TRUE(TIPAddr::Equals(V4("1.2.3.4"), V4("1.2.3.4")));
    EXPECT_FALSE(TIPAddr::Equals(V4("0.0.0.0"), V6("::")));
    EXPECT_FALSE(TIPAddr::Equals(V6("::1"), V6("::2")));
    EXPECT_TRUE(V6("fe80::1") == V6("fe80::1"));
    EXPECT_FALSE(TIPAddr::Equals(WithType(V4("1.2.3.4"), 2), WithType(V4("1.2.3.4"), 2)));

    struct Case { TIPAddr address, low, high; bool inRange; };
    const Case cases[] = {
        {V4("10.0.0.1"), V4("10.0.0.1"), V4("10.0.0.9"), true}, // both ends included
        {V4("10.0.0.9"), V4("10.0.0.1"), V4("10.0.0.9"), true},
        {V4("10.0.0.10"), V4("10.0.0.1"), V4("10.0.0.9"), false},
        {V4("10.0.1.0"), V4("10.0.0.1"), V4("10.0.2.0"), true},
        {V6("fe80::5"), V6("fe80::1"), V6("fe80::1:0"), true},
        {V6("fe80::1:1"), V6("fe80::1"), V6("fe80::1:0"), false},
        {V4("10.0.0.5"), V4("10.0.0.1"), V6("::ffff"), false}, // families differ
        {V6("::5"), V4("0.0.0.1"), V6("::ffff"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIPAddr::InRange(c.address, c.low, c.high), c.inRange) << c.address.ToString();
}

TEST(IPAddrPredicates, EmptyBroadcastNetworkPrivate)
{
    struct Case { TIPAddr a; bool empty, broadcast, network, isPrivate; };
    // For IPv4, broadcast and network are read from the last octet alone, 255 and 0, with no mask
    // involved. For IPv6, ff02 in the first group and 1 in the last counts as broadcast, and the
    // network cases all end in zero. Private covers 10/8, 172.16/12, 192.168/16 and fc00::/7. An
    // unknown tag fails every predicate.
    const Case cases[] = {
        {V4("0.0.0.0"), true, false, true, false},
        {V6("::"), true, false, true, false},
        {V4("192.168.1.255"), false, true, false, true},
        {V4("192.168.1.0"), false, false, true, true},
        {V4("255.255.255.255"), false, true, false, false},
        {V4("10.0.0.0"), false, false, true, true},
        {V4("10.255.255.255"), false, true, false, true},
        {V4("11.0.0.1"), false, false, false, false},
        {V4("172.15.255.255"), false, true, false, false},
        {V4("172.16.0.0"), false, false, true, true},
        {V4("172.31.255.255"), false, true, false, true},
        {V4("172.32.0.0"), false, false, true, false},
        {V4("192.167.255.254"), false, false, false, false},
        {V4("192.169.0.1"), false, false, false, false},
        {V6("ff02::1"), false, true, false, false},
        {V6("ff02:1:2:3:4:5:6:1"), false, true, false, false}, // the middle is not looked at
        {V6("ff02::2"), false, false, false, false},
        {V6("fe80::"), false, false, true, false},
        {V6("fe80::1"), false, false, false, false},
        {V6("fd12::1"), false, false, false, true},
        {V6("fc00::"), false, false, true, true},
        {V6("fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), false, false, false, true},
        {V6("fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), false, false, false, false},
        {V6("fe00::1"), false, false, false, false},
        {WithType(V4("0.0.0.0"), 7), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.ToString());
        EXPECT_EQ(c.a.IsEmpty(), c.empty);
        EXPECT_EQ(c.a.IsBroadcast(), c.broadcast);
        EXPECT_EQ(c.a.IsNetwork(), c.network);
        EXPECT_EQ(c.a.IsPrivate(), c.isPrivate);
    }
}

TEST(IPAddrPredicates, PairIsValidWhenNeitherEndIsEmptyAndFirstIsNotAfterLast)
{
    struct Case { TIPAddr first, last; bool valid; };
    // Validity uses the same LessThan order, so an IPv4 start with an IPv6 end passes, but the
    // reverse does not.
    const Case cases[] = {
        {V4("10.0.0.1"), V4("10.0.0.1"), true},
        {V4("10.0.0.1"), V4("10.0.0.9"), true},
        {V4("10.0.0.9"), V4("10.0.0.1"), false},
        {V4("0.0.0.0"), V4("10.0.0.1"), false},
        {V4("10.0.0.1"), V6("::"), false},
        {V4("10.0.0.1"), V6("fe80::1"), true}, // IPv4 orders before IPv6
        {V6("fe80::1"), V4("10.0.0.1"), false},
        {V6("fe80::1"), V6("fe80::ff"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeIPAddrPair(c.first, c.last).IsValid(), c.valid) << c.first.ToString() << "-" << c.last.ToString();
}

TEST(IPAddrStorage, EqualAddressesHaveEqualBytes)
{
    // A value that held an IPv6 address before must not leak its bytes.
    TIPAddr reused = V6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    // Assigning IPv4 over IPv6 must clear the old bytes; the check further down expects zeros from
    // byte 12 to the end of made[0].
    reused = MakeIPv4Addr(V4Value("10.0.0.1"));
    const TIPAddr copy = reused;
    const TIPAddr made[] = {V4("10.0.0.1"), StrToIPAddr("10.0.0.1"), reused, copy};
    for (const TIPAddr& a : made)
        EXPECT_TRUE(SameBytes(a, made[0])) << a.ToString();
    EXPECT_TRUE(SameBytes(StrToIPAddr("fe80::1"), V6("fe80::1")));
    // A default-constructed value matches the IPv4 zero address byte for byte, tag included.
    EXPECT_TRUE(SameBytes(TIPAddr{}, V4("0.0.0.0")));
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&made[0]);
    EXPECT_TRUE(std::all_of(raw + 12, raw + sizeof(TIPAddr), [](unsigned char b) { return b == 0; }));

    // Pairs are compared whole with memcmp, so they too must carry no stray bytes.
    const TIPAddrPair p1 = MakeIPAddrPair(V4("10.0.0.1"), V6("::1"));
    const TIPAddrPair p2 = MakeIPAddrPair(StrToIPAddr("10.0.0.1"), StrToIPAddr("::1"));
    EXPECT_EQ(std::memcmp(&p1, &p2, sizeof p1), 0);

    TIPAddrList list = {V4("10.0.0.2"), V6("::1"), V4("10.0.0.1")};
    const auto bytewise = [&](const TIPAddr& key) {
        return std::find_if(list.begin(), list.end(), [&](const TIPAddr& a) { return SameBytes(a, key); });
    };
    // A bytewise search finds parsed addresses at the same index as the ones built from inet_pton
    // values.
    EXPECT_EQ(bytewise(StrToIPAddr("10.0.0.1")) - list.begin(), 2);
    EXPECT_EQ(bytewise(StrToIPAddr("::1")) - list.begin(), 1);
}

TEST(IPAddrByteOrder, SwapsAndTheNumericIPv6View)
{
    // The expected values are the inputs with their bytes reversed, so they hold where
    // network-to-host conversion swaps bytes.
    EXPECT_EQ(NetToHost32(0x0100000A), 0x0A000001u);
    EXPECT_EQ(NetToHost16(0x1234), 0x3412);
    EXPECT_EQ(IPv4ToHostOrder(V4Value("10.0.0.1")), 0x0A000001u);
    // The numeric view puts the first eight bytes in Hi and the last eight in Lo, each read most
    // significant first.
    const TIn6_addr host = In6NetToHost(V6Value("102:304:506:708:90a:b0c:d0e:f10"));
    EXPECT_EQ(host.Hi, 0x0102030405060708u);
    EXPECT_EQ(host.Lo, 0x090A0B0C0D0E0F10u);
    EXPECT_EQ(AddrTypeFamily[atIPv4], AF_INET);
    EXPECT_EQ(AddrTypeFamily[atIPv6], AF_INET6);
}

TEST(IPAddrSubnet, RangeOfAddressAndMask)
{
    struct Case { const char* address; const char* mask; bool ok; const char* first; const char* last; int bits; };
    const Case cases[] = {
        {"192.168.1.20", "255.255.255.0", true, "192.168.1.0", "192.168.1.255", 24},
        {"192.168.1.20", "255.255.255.255", true, "192.168.1.20", "192.168.1.20", 32},
        {"192.168.1.21", "255.255.255.252", true, "192.168.1.20", "192.168.1.23", 30},
        {"10.1.2.3", "255.0.0.0", true, "10.0.0.0", "10.255.255.255", 8},
        {"10.1.2.3", "128.0.0.0", true, "0.0.0.0", "127.255.255.255", 1},
        {"0.0.0.0", "255.255.255.0", false, "9.9.9.9", "9.9.9.9", 24},
        {"192.168.1.20", "0.0.0.0", false, "9.9.9.9", "9.9.9.9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "/" + c.mask);
        std::uint32_t first = V4Value("9.9.9.9"), last = first;
        EXPECT_EQ(GetSubnetRange(V4Value(c.address), V4Value(c.mask), first, last), c.ok);
        EXPECT_EQ(IPv4ToStr(first), c.first);
        EXPECT_EQ(IPv4ToStr(last), c.last);
        EXPECT_EQ(CountMaskBits(V4Value(c.mask)), c.bits);
    }
    EXPECT_EQ(CountMaskBits(V4Value("255.0.255.0")), 16); // every bit counts
}
