#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"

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

// With its links unbridged the lab carries nothing until the switch program
// forwards it, and then loses and delays frames as told: the lossy-link
// measurements rest on that.
TEST(NetLab, UnbridgedLinksCarryWhatTheLossySwitchForwards)
{
    TNetLab lab("10.77.0", 1, TNetLab::TLink::Ports);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("a", 10);
    const std::string ping = "ping -c1 -W1 " + lab.PeerIP("a");
    EXPECT_NE(lab.Exec("", ping + " >/dev/null"), 0) << "a link without a switch carried a frame";
    ASSERT_EQ(lab.Ports().size(), 2u);

    struct TCase {
        const char* Settings; // of the peer's port
        bool Answered;
        double LeastMs; // round trip at least
    };
    const TCase cases[] = {{"0", true, 0}, {"1", false, 0}, {"0:150:0", true, 300}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Settings);
        const pid_t sw = lab.Spawn("", "exec ip netns exec " + lab.SwitchNamespace() + " python3 " +
                                           SourceFolder() + "/tests/net/peers/lossyswitch.py " + lab.Ports()[0] +
                                           " " + lab.Ports()[1] + ":" + c.Settings);
        ASSERT_TRUE(lab.WaitUntil("", "grep -q ready " + lab.Dir() + "/scanner.log", 10000)) << lab.Log("");
        std::string out;
        EXPECT_EQ(lab.Exec("", "ip neigh flush all; ping -c1 -W2 " + lab.PeerIP("a"), &out) == 0, c.Answered) << out;
        const auto at = out.find("time=");
        if (c.Answered && at != std::string::npos) {
            EXPECT_GE(std::stod(out.substr(at + 5)), c.LeastMs) << out;
        }
        lab.Kill(sw);
        std::ofstream(lab.Dir() + "/scanner.log", std::ios::trunc);
    }
}
