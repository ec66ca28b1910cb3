/*
 * Unit tests for the probe helpers that need no network. They check the reverse-lookup question
 * names, the socket addresses built for IPv4 and IPv6, and the neighbour table's refresh and row
 * filtering, using a subclass that supplies fixed rows. They also check host-name lookup, limited
 * to loopback names.
 */
#include "net/HostInfo.h"
#include "net/PhysMap.h"
#include "net/ReverseName.h"
#include "net/SockInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <netinet/in.h>

using namespace corvane;

TEST(ReverseName, QuestionNames)
{
    struct Case {
        TIPAddr address;
        std::string name;
    } cases[] = {
        {StrToIPAddr("192.168.1.20"), "20.1.168.192.in-addr.arpa"},
        {StrToIPAddr("10.0.0.1"), "1.0.0.10.in-addr.arpa"},
        {StrToIPAddr("2001:db8::567:89ab"),
         "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
    };
    // IPv4 reverses the four octets, and IPv6 reverses all 32 nibbles, one label each, under
    // ip6.arpa.
    for (const Case& c : cases)
        EXPECT_EQ(ReverseLookupName(c.address), c.name) << c.address.ToString();
    TIPAddr unknown = MakeIPv4Addr(0);
    // 7 is no known address type, and for it the name must be the empty string.
    unknown.AddrType = static_cast<TAddrType>(7);
    EXPECT_EQ(ReverseLookupName(unknown), "");
}

TEST(SockInfo, BuildsTheSystemsSocketAddress)
{
    const TSockInfo v4(StrToIPAddr("192.168.1.20"), 137);
    // 16 and 28 are the Linux sizes of sockaddr_in and sockaddr_in6.
    ASSERT_EQ(v4.SockAddrLen(), 16u);
    const auto* sin = reinterpret_cast<const sockaddr_in*>(v4.SockAddr());
    EXPECT_EQ(sin->sin_family, AF_INET);
    EXPECT_EQ(ntohs(sin->sin_port), 137);
    // Both sides are in network byte order, so the raw values are compared directly.
    EXPECT_EQ(sin->sin_addr.s_addr, StrToIPv4("192.168.1.20"));

    const TIPAddr a6 = StrToIPAddr("fe80::1:2");
    const TSockInfo v6(a6, 5353);
    ASSERT_EQ(v6.SockAddrLen(), 28u);
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(v6.SockAddr());
    EXPECT_EQ(sin6->sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(sin6->sin6_port), 5353);
    EXPECT_EQ(std::memcmp(&sin6->sin6_addr, a6.IPv6.Bytes, 16), 0);
    // The scope id stays 0 even for this link-local fe80 address.
    EXPECT_EQ(sin6->sin6_scope_id, 0u);
    EXPECT_EQ(sin6->sin6_flowinfo, 0u);
}

namespace {

// A neighbour table whose "system" holds fixed rows.
class TFixedPhysMap : public TPhysMap {
public:
    // Populate feeds Rows to AddEntry on every call, and Populated counts the calls.
    std::vector<TPhysMapItem> Rows;
    int Populated = 0;

protected:
    void Populate() override
    {
        ++Populated;
        // Filtering belongs to AddEntry, so the rows here go in unchecked.
        for (const TPhysMapItem& r : Rows)
            AddEntry(r.IP, r.MAC, r.InterfaceIndex);
    }
};

} // namespace

TEST(PhysMap, RefreshReplacesAndAddEntryDropsEmpties)
{
    TFixedPhysMap map;
    const THWAddr mac = StrToMAC("00-1A-2B-3C-4D-5E");
    map.Rows = {{StrToIPAddr("10.0.0.2"), mac, 3},
                {StrToIPAddr("0.0.0.0"), mac, 3},      // empty address
                {StrToIPAddr("10.0.0.3"), EmptyHWAddr, 3}, // all-zero MAC
                {StrToIPAddr("::"), mac, 4},
                {StrToIPAddr("fe80::9"), mac, 4}};
    map.Refresh();
    map.Refresh();
    EXPECT_EQ(map.Populated, 2);
    ASSERT_EQ(map.Count(), 2u) << "a refresh starts from an empty list";
    EXPECT_EQ(map[0].IP.ToString(), "10.0.0.2");
    EXPECT_EQ(map[0].InterfaceIndex, 3u);
    EXPECT_EQ(map[1].IP.ToString(), "fe80::9");
    EXPECT_EQ(MACToHex(map[1].MAC), "001A2B3C4D5E");
    // Counting through begin and end checks that the iterators cover the same two rows as Count.
    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](const TPhysMapItem&) { return true; }), 2);
}

// Only loopback names from the hosts file: no query leaves the machine.
TEST(HostInfo, LoopbackNames)
{
    const auto info = THostInfo::New();
    std::string name;
    ASSERT_TRUE(info->AddrToName(StrToIPAddr("127.0.0.1"), name, true));
    EXPECT_EQ(name, "localhost");

    TIPAddrList list = {StrToIPAddr("1.2.3.4")};
    ASSERT_TRUE(info->NameToAddrs("localhost", atIPv4, list));
    // atIPv4 was asked for, so a ::1 entry for localhost must not appear.
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const TIPAddr& a) { return a.AddrType == atIPv4; }));
    EXPECT_NE(std::find(list.begin(), list.end(), StrToIPAddr("127.0.0.1")), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), StrToIPAddr("1.2.3.4")), list.end()) << "the list is cleared first";
}
