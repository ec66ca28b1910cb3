/*
 * Builds a network namespace through the NetLab helper and creates veth adapters in it with ip
 * commands. It then checks the adapter list read from the system: which adapters appear and in
 * what index order, captions from the link alias, hardware addresses, IPv4 addresses with masks,
 * IPv6 addresses, default gateways and traffic counters. A second read through Update shows that
 * the same list follows later changes. The helpers reduce items and address vectors to text so
 * that whole sequences compare at once.
 */
#include "net/IfList.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

std::vector<std::string> Names(const TIfList& list)
{
    std::vector<std::string> names;
    for (const auto& item : list)
        names.push_back(item->Name);
    return names;
}

// The pointer is owned by the list, which is why items are looked up again after Update.
const TIfItem* Find(const TIfList& list, const std::string& name)
{
    for (const auto& item : list)
        if (item->Name == name)
            return item.get();
    return nullptr;
}

std::vector<std::string> Texts(const std::vector<std::uint32_t>& v4)
{
    std::vector<std::string> out;
    for (std::uint32_t a : v4)
        out.push_back(IPv4ToStr(a));
    return out;
}

std::vector<std::string> Texts(const std::vector<TIn6_addr>& v6)
{
    std::vector<std::string> out;
    for (const TIn6_addr& a : v6)
        out.push_back(IPv6ToStr(a));
    return out;
}

std::vector<std::string> Texts(const TIPAddrList& list)
{
    std::vector<std::string> out;
    for (const TIPAddr& a : list)
        out.push_back(a.ToString());
    return out;
}

using Strings = std::vector<std::string>;

// Splits command output into lines and skips empty ones, such as the one a trailing newline would
// leave.
Strings Lines(const std::string& text)
{
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The names sorted by their interface index in this thread's namespace.
Strings InIndexOrder(Strings names)
{
    // if_nametoindex gives 0 for an unknown name, which would sort that name first.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return if_nametoindex(a.c_str()) < if_nametoindex(b.c_str()); });
    return names;
}

} // namespace

// The adapters of a namespace built for the test: only those that are up and
// running with a hardware address are listed, in interface-index order, each with
// its alias, addresses, masks and default gateways.
TEST(IfListLab, ListsRunningAdaptersWithTheirAddressesAndGateways)
{
    TNetLab lab;
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("peer", 20);
    // cvdown and cvnocarrier form a veth pair with only one end up, so neither runs yet.
    // addrgenmode none stops the kernel from adding its own IPv6 addresses, and nodad makes the
    // added ones usable at once. cva gets two default routes and one ordinary route, and cvb gets
    // one IPv6 default route.
    const char* setup = R"(set -e
        ip link add cvdown type veth peer name cvnocarrier
        ip link set cvnocarrier up
        ip link add cva type veth peer name cvb
        for i in cva cvb; do ip link set $i addrgenmode none; done
        ip link set cva address 02:00:00:00:0a:01
        ip link set cvb address 02:00:00:00:0b:01
        ip link set cva alias 'Office LAN'
        ip addr add 10.88.0.1/24 dev cva
        ip addr add 10.89.1.1/16 dev cva
        ip -6 addr add fd00:88::1/64 dev cva nodad
        ip -6 addr add fd00:99::2/64 dev cvb nodad
        ip -6 addr add fd00:99::3/64 dev cvb nodad
        ip link set cva up
        ip link set cvb up
        ip route add default via 10.88.0.254 dev cva
        ip route add default via 10.88.0.253 dev cva metric 50
        ip -6 route add default via fd00:99::fe dev cvb
        ip route add 10.90.0.0/16 via 10.88.0.250 dev cva
    )";
    std::string out;
    ASSERT_EQ(lab.Exec("", setup, &out), 0) << out;
    // The list is read only once both ends report state UP, since it takes only running adapters.
    ASSERT_TRUE(lab.WaitUntil("", "ip link show cvb | grep -q 'state UP' && ip link show cva | grep -q 'state UP'", 5000));
    // Some traffic for the counters.
    ASSERT_EQ(lab.Exec("", "ping -c2 -i0.2 -W2 " + lab.PeerIP("peer") + " >/dev/null"), 0);

    auto list = TIfList::New();
    // The namespace's own eth0 is listed too, and the order follows interface index, not name.
    const Strings expectedNames = InIndexOrder({"eth0", "cva", "cvb"});
    ASSERT_EQ(Names(*list), expectedNames) << "down, carrier-less and loopback adapters are left out";

    const TIfItem* eth = Find(*list, "eth0");
    EXPECT_EQ(eth->IfIndex, if_nametoindex("eth0"));
    EXPECT_EQ(eth->Caption, "eth0");
    EXPECT_EQ(MACToStr(eth->MAC, ':'), "00:16:3E:77:00:01");
    // eth0 carries the scanner address the lab assigns, with a /24 mask and no default route.
    EXPECT_EQ(Texts(eth->Addresses), Strings{lab.ScannerIP()});
    EXPECT_EQ(Texts(eth->Masks), Strings{"255.255.255.0"});
    EXPECT_TRUE(eth->Gateways.empty());
    EXPECT_FALSE(eth->IsWireless);
    EXPECT_GE(eth->InPackets, 2u);
    EXPECT_GE(eth->OutPackets, 2u);
    // At least two pings pass each way, and 84 bytes is the IPv4 size of a default ping packet.
    EXPECT_GE(eth->InOctets, 2u * 84);
    EXPECT_GE(eth->OutOctets, 2u * 84);

    const TIfItem* a = Find(*list, "cva");
    EXPECT_EQ(a->IfIndex, if_nametoindex("cva"));
    EXPECT_EQ(a->Caption, "Office LAN");
    EXPECT_EQ(a->DisplayName(), "Office LAN");
    EXPECT_EQ(a->ToString(), "Office LAN");
    EXPECT_EQ(MACToStr(a->MAC, '-'), "02-00-00-00-0A-01");
    // Addresses and Masks run in parallel, with one mask for each IPv4 address in the order the
    // addresses were added.
    EXPECT_EQ(Texts(a->Addresses), (Strings{"10.88.0.1", "10.89.1.1"}));
    EXPECT_EQ(Texts(a->Masks), (Strings{"255.255.255.0", "255.255.0.0"}));
    EXPECT_EQ(Texts(a->Addresses6), Strings{"fd00:88::1"});
    // Both default routes' routers, lowest metric first; other routes are no gateways.
    EXPECT_EQ(Texts(a->Gateways), (Strings{"10.88.0.254", "10.88.0.253"}));

    const TIfItem* b = Find(*list, "cvb");
    EXPECT_EQ(b->Caption, "cvb");
    EXPECT_TRUE(b->Addresses.empty());
    EXPECT_TRUE(b->Masks.empty());
    // In the order the system reports them (the kernel puts the newest first).
    std::string shown;
    lab.Exec("", "ip -o -6 addr show dev cvb | awk '{sub(\"/.*\", \"\", $4); print $4}'", &shown);
    EXPECT_EQ(Texts(b->Addresses6), Lines(shown));
    EXPECT_EQ(Lines(shown).size(), 2u);
    EXPECT_EQ(Texts(b->Gateways), Strings{"fd00:99::fe"});
    EXPECT_EQ(b->GetNetworkName(), "");

    // A refresh sees what changed since.
    ASSERT_EQ(lab.Exec("", "ip link set cvdown up && ip addr add 10.91.0.1/31 dev cvb"), 0);
    ASSERT_TRUE(lab.WaitUntil("", "ip link show cvnocarrier | grep -q 'state UP'", 5000));
    list->Update();
    EXPECT_EQ(Names(*list), InIndexOrder({"eth0", "cva", "cvb", "cvdown", "cvnocarrier"}));
    // b is looked up again rather than reused across Update.
    b = Find(*list, "cvb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Texts(b->Addresses), Strings{"10.91.0.1"});
    EXPECT_EQ(Texts(b->Masks), Strings{"255.255.255.254"});
}
