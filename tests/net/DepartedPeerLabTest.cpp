// A device that has left is not reported from what the kernel remembers of it,
// with CAP_NET_ADMIN and without it (as the program really runs: CAP_NET_RAW
// only). The run without it is this suite itself, started again in a child
// process under setpriv. Needs root.
#include "net/WorkerThread.h"
#include "net/linux/NeighbourSolicit.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/capability.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <sstream>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corvane;
using corvane::test::TNetLab;

namespace {

constexpr const char* ChildAddresses = "CORVANE_DEPARTED_ADDRESSES";
constexpr const char* ReportMark = "--- report ---\n";


// The effective capability set of this process, from /proc/self/status.
std::uint64_t EffectiveCaps()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

bool HasCap(std::uint64_t caps, int cap)
{
    return (caps >> cap) & 1;
}

// Probes every address at once as a scan does; one line per address:
// "<address> found=<bits> mac=<MAC> echo=<yes|no>".
std::string ProbeReport(const std::vector<std::string>& addresses)
{
    std::vector<std::unique_ptr<TWorkerThread>> probes;
    for (const std::string& a : addresses) {
        probes.push_back(std::make_unique<TWorkerThread>(StrToIPAddr(a), false));
        probes.back()->Start();
    }
    std::ostringstream out;
    for (const auto& p : probes) {
        p->WaitFor();
        out << p->Address.ToString() << " found=" << int(p->Found) << " mac=" << MACToStr(p->MAC, ':')
            << " echo=" << (p->PingTime >= 0 ? "yes" : "no") << "\n";
    }
    return out.str();
}

std::string Line(const std::string& address, int found, const std::string& mac, bool echo)
{
    return address + " found=" + std::to_string(found) + " mac=" + MACToStr(StrToMAC(mac), ':') + " echo=" + (echo ? "yes" : "no") + "\n";
}

// The report's lines by address, each with its line break.
std::map<std::string, std::string> ByAddress(const std::string& report)
{
    std::map<std::string, std::string> lines;
    std::stringstream in(report);
    for (std::string line; std::getline(in, line);)
        lines[line.substr(0, line.find(' '))] = line + "\n";
    return lines;
}

std::string Joined(const std::vector<std::string>& addresses)
{
    std::string list;
    for (const std::string& a : addresses)
        list += (list.empty() ? "" : ",") + a;
    return list;
}

} // namespace

// Run only as the child of DepartedPeerLab (see ProbeWithout): probes the
// addresses it is given and prints the report after its capabilities.
TEST(DepartedPeerChild, DISABLED_ProbeAddresses)
{
    const char* list = std::getenv(ChildAddresses);
    ASSERT_NE(list, nullptr);
    const std::uint64_t caps = EffectiveCaps();
    ASSERT_FALSE(HasCap(caps, CAP_NET_ADMIN)) << std::hex << caps;
    ASSERT_TRUE(HasCap(caps, CAP_NET_RAW)) << std::hex << caps;
    std::vector<std::string> addresses;
    std::stringstream in(list);
    for (std::string a; std::getline(in, a, ',');)
        addresses.push_back(a);
    std::cout << ReportMark << ProbeReport(addresses) << std::flush;
}

class DepartedPeerLab : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        Lab = std::make_unique<TNetLab>("10.79.0");
        if (Lab->Usable())
            Lab->Exec("", "ip -6 addr add fd79::1/64 dev eth0 nodad");
    }
    static void TearDownTestSuite() { Lab.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(Lab && Lab->Usable()) << (Lab ? Lab->Error() : "");
    }

    // The probe report of this process (with CAP_NET_ADMIN), or of a child
    // without it that keeps CAP_NET_RAW.
    static std::string Probe(bool netAdmin, const std::vector<std::string>& addresses)
    {
        if (netAdmin) {
            EXPECT_TRUE(HasCap(EffectiveCaps(), CAP_NET_ADMIN));
            return ProbeReport(addresses);
        }
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        EXPECT_GT(n, 0);
        std::string output;
        const int status = Lab->Exec(
            "", std::string(ChildAddresses) + "=" + Joined(addresses) +
                    " setpriv --inh-caps=-all --bounding-set=-net_admin " + self +
                    " --gtest_also_run_disabled_tests --gtest_filter=DepartedPeerChild.DISABLED_ProbeAddresses 2>&1",
            &output);
        EXPECT_EQ(status, 0) << output;
        const std::size_t at = output.find(ReportMark);
        if (at == std::string::npos)
            return output;
        const std::string report = output.substr(at + std::string(ReportMark).size());
        return report.substr(0, report.find("[       OK ]"));
    }

    static inline std::unique_ptr<TNetLab> Lab;
};

TEST_P(DepartedPeerLab, LeftChangedAndQuietPeers)
{
    const bool netAdmin = GetParam();
    const int base = netAdmin ? 20 : 40; // each run its own peers
    const std::string tag = netAdmin ? "a" : "b";
    const std::string left = "left" + tag, quiet = "quiet" + tag, moved = "moved" + tag;
    Lab->AddPeer(left, base + 1);
    Lab->AddPeer(quiet, base + 2);
    Lab->AddPeer(moved, base + 3);
    const std::string left6 = "fd79::" + std::to_string(base + 1);
    Lab->Exec(left, "ip -6 addr add " + left6 + "/64 dev eth0 nodad");
    // Drops echo requests: only its answer to neighbour resolution shows it.
    Lab->Exec(quiet, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    const std::vector<std::string> addresses = {Lab->PeerIP(left), left6, Lab->PeerIP(quiet), Lab->PeerIP(moved)};

    // All there: the kernel now remembers each of them.
    EXPECT_EQ(Probe(netAdmin, addresses),
              Line(Lab->PeerIP(left), 3, Lab->PeerMAC(left), true) + Line(left6, 3, Lab->PeerMAC(left), true) +
                  Line(Lab->PeerIP(quiet), 2, Lab->PeerMAC(quiet), false) +
                  Line(Lab->PeerIP(moved), 3, Lab->PeerMAC(moved), true));

    const std::string leftIP = Lab->PeerIP(left), quietMAC = Lab->PeerMAC(quiet);
    ASSERT_EQ(Lab->Exec(left, "ip link set eth0 down"), 0); // it has left the link
    const std::string newMAC = "02:00:5e:79:00:" + std::to_string(base + 3);
    ASSERT_EQ(Lab->Exec(moved, "ip link set eth0 address " + newMAC), 0);

    const std::map<std::string, std::string> after = ByAddress(Probe(netAdmin, addresses));
    EXPECT_EQ(after.at(leftIP), Line(leftIP, 0, "00:00:00:00:00:00", false));
    EXPECT_EQ(after.at(left6), Line(left6, 0, "00:00:00:00:00:00", false));
    EXPECT_EQ(after.at(Lab->PeerIP(quiet)), Line(Lab->PeerIP(quiet), 2, quietMAC, false));
    // Its echo may still go to the old MAC that the kernel holds; the probe
    // itself must see the new one.
    const std::string& changed = after.at(Lab->PeerIP(moved));
    EXPECT_TRUE(changed == Line(Lab->PeerIP(moved), 3, newMAC, true) ||
                changed == Line(Lab->PeerIP(moved), 2, newMAC, false))
        << changed;
}

INSTANTIATE_TEST_SUITE_P(Caps, DepartedPeerLab, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithNetAdmin" : "WithoutNetAdmin"; });

// A flood of ARP traffic that is no answer about the asked address neither
// makes the request wait longer nor gives it a MAC; the real answer still wins.
TEST_F(DepartedPeerLab, ArpFloodIsNoAnswer)
{
    Lab->AddPeer("flood", 60);
    Lab->AddPeer("real", 61);
    const std::string silent = "10.79.0.62";
    const pid_t flood1 =
        Lab->Spawn("flood", "exec python3 " + test::PeerScripts() + "arpflood.py eth0 " + silent + " " + Lab->ScannerIP());
    const pid_t flood2 = Lab->Spawn("flood", "exec python3 " + test::PeerScripts() + "arpflood.py eth0 " + Lab->PeerIP("real") + " " +
                            Lab->ScannerIP());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint32_t eth0 = if_nametoindex(TNetLab::ScannerInterface);
    const TIPAddr source = StrToIPAddr(Lab->ScannerIP());
    const TNeighbourSolicit ask;

    THWAddr mac{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask.Ask(StrToIPAddr(silent), eth0, source, mac), TSolicitResult::Silent);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(mac.IsEmpty()) << MACToStr(mac, ':');
    EXPECT_LT(took, ask.Quiet + std::chrono::milliseconds(400)); // nothing heard: no longer than that, save slack

    EXPECT_EQ(ask.Ask(StrToIPAddr(Lab->PeerIP("real")), eth0, source, mac), TSolicitResult::Answered);
    EXPECT_EQ(MACToStr(mac, ':'), MACToStr(StrToMAC(Lab->PeerMAC("real")), ':'));
    Lab->Kill(flood1);
    Lab->Kill(flood2);
}
