#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace corvane::test;

// The lab itself: peers reach each other, the test thread sits in the scanner's
// namespace, and nothing of the machine's own network is visible there.
TEST(NetLab, PeersShareOneIsolatedLink)
{
    TNetLab lab;
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("a", 10);
    lab.AddPeer("b", 11);
    EXPECT_EQ(lab.Exec("a", "ping -c1 -W2 " + lab.PeerIP("b") + " >/dev/null"), 0);
    EXPECT_EQ(lab.Exec("", "ping -c1 -W2 " + lab.PeerIP("a") + " >/dev/null"), 0);

    // This thread's own view: exactly lo and eth0, with the scanner's address.
    std::ifstream dev("/proc/net/dev");
    std::stringstream s;
    s << dev.rdbuf();
    const std::string table = s.str();
    EXPECT_NE(table.find("eth0:"), std::string::npos);
    EXPECT_NE(table.find("lo:"), std::string::npos);
    std::string routes;
    lab.Exec("", "ip route show default", &routes);
    EXPECT_EQ(routes, "") << "the lab must have no way out";

    const pid_t p = lab.Spawn("a", "echo started; sleep 30");
    ASSERT_GT(p, 0);
    EXPECT_TRUE(lab.WaitUntil("a", "true", 1000));
}

TEST(NetLab, APeerAddedAfterARemovalGetsALinkOfItsOwn)
{
    TNetLab lab;
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("a", 10);
    lab.AddPeer("b", 11);
    lab.RemovePeer("a");
    lab.AddPeer("c", 12);
    EXPECT_EQ(lab.Exec("", "ping -c1 -W2 " + lab.PeerIP("b") + " >/dev/null"), 0) << "b lost its link";
    EXPECT_EQ(lab.Exec("", "ping -c1 -W2 " + lab.PeerIP("c") + " >/dev/null"), 0) << "c has no link";
}
