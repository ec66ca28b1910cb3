// The probe's MAC resolution against devices that answer ARP badly but
// truly: late, now and then, twice, from two cards, or one address held by
// two hosts. A scripted responder (peers/arpresponder.py) answers in place of
// a peer's kernel, which is told to ignore ARP but still answers pings.
#include "net/Ping.h"
#include "net/WorkerThread.h"
#include "tests/net/ArpForger.h"
#include "tests/support/Flood.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::TArpForger;
using corvane::test::TFlood;
using corvane::test::TNetLab;

namespace {

using Clock = std::chrono::steady_clock;

// Each case is resolved this many times, each time with a fresh responder, so
// that its requests are numbered from 1.
constexpr int Runs = 5;

constexpr const char* SecondCardMAC = "00:16:3e:77:01:1f";
constexpr const char* SecondHostMAC = "00:16:3e:77:01:28";

// The peer's kernel ignores ARP requests but still resolves its own neighbours.
constexpr const char* IgnoreArp = "sysctl -qw net.ipv4.conf.all.arp_ignore=8 net.ipv4.conf.eth0.arp_ignore=8";

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string Text(const THWAddr& mac)
{
    return MACToStr(mac, ':');
}

} // namespace

class MacLab : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Lab = std::make_unique<TNetLab>();
        if (!Lab->Usable()) {
            Problem = Lab->Error();
            return;
        }
        TNetLab& lab = *Lab;
        int rc = 0;
        // Peers whose kernel leaves ARP to the responder.
        for (const auto& [name, host] : std::vector<std::pair<std::string, int>>{
                 {"scripted", 20}, {"lossy1", 50}, {"lossy2", 51}, {"lossy3", 52}}) {
            lab.AddPeer(name, host);
            rc |= lab.Exec(name, IgnoreArp);
        }
        // Two cards on the link, each answering for either of the host's addresses.
        lab.AddPeer("twocard", 30);
        lab.AddCard("twocard", "eth1", SecondCardMAC);
        rc |= lab.Exec("twocard", "ip addr add 10.77.0.31/24 dev eth1 && sysctl -qw net.ipv4.conf.all.arp_ignore=0 "
                                  "net.ipv4.conf.eth0.arp_ignore=0 net.ipv4.conf.eth1.arp_ignore=0");
        // One address on two hosts.
        lab.AddPeer("twinA", 40);
        lab.AddPeer("twinB", 40, SecondHostMAC);
        lab.AddPeer("plain", 21);
        lab.AddPeer("forger", 60);
        if (rc != 0)
            Problem = "setting up the peers failed";
    }

    static void TearDownTestSuite() { Lab.reset(); }

    void SetUp() override { ASSERT_TRUE(Lab && Problem.empty()) << Problem; }

    // The responder in a peer's namespace, answering by `rules`.
    class TResponder {
    public:
        TResponder(std::string peer, const std::vector<std::string>& rules) : Peer_(std::move(peer))
        {
            static int count = 0;
            Ready_ = Lab->Dir() + "/ready" + std::to_string(++count);
            std::filesystem::remove(Lab->Dir() + "/" + Peer_ + ".log");
            std::string command = "exec python3 " + test::PeerScripts() + "arpresponder.py eth0 " +
                                  Lab->PeerIP(Peer_) + " " + Ready_;
            for (const std::string& rule : rules)
                command += " " + rule;
            Pid_ = Lab->Spawn(Peer_, command);
        }
        ~TResponder() { Lab->Kill(Pid_); }
        TResponder(const TResponder&) = delete;
        TResponder& operator=(const TResponder&) = delete;

        // Until it listens.
        bool WaitReady() const
        {
            const auto start = Clock::now();
            while (!std::filesystem::exists(Ready_) && MsSince(start) < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::filesystem::exists(Ready_);
        }
        // Numbers the requests from 1 again, with nothing left to send.
        bool Afresh() const
        {
            std::filesystem::remove(Ready_);
            return kill(Pid_, SIGUSR1) == 0 && WaitReady();
        }
        std::string Log() const { return Lab->Log(Peer_); }

    private:
        std::string Peer_;
        std::string Ready_;
        pid_t Pid_ = -1;
    };

    static inline std::unique_ptr<TNetLab> Lab;
    static inline std::string Problem;
};

// Every run ends with one of the case's MACs (none for the forger); each of a
// two-card host's MACs and each of two hosts' MACs at one address is true.
TEST_F(MacLab, ScriptedAnswers)
{
    const std::string scripted = Lab->PeerMAC("scripted");
    struct Case {
        const char* what;
        std::string address;
        std::vector<std::string> rules; // for the responder on "scripted"; none: the peers' kernels answer
        std::vector<std::string> macs;  // any one of them is right; empty: no MAC
    } cases[] = {
        {"answers 700 ms late", Lab->PeerIP("scripted"), {"1-:delay=700"}, {scripted}},
        {"answers every other request, from the first", Lab->PeerIP("scripted"), {"1/2"}, {scripted}},
        {"answers every other request, from the second", Lab->PeerIP("scripted"), {"2/2"}, {scripted}},
        {"answers the first request, and the fourth 600 ms late", Lab->PeerIP("scripted"), {"1", "4:delay=600"},
         {scripted}},
        {"answers every request twice", Lab->PeerIP("scripted"), {"1-:copies=2"}, {scripted}},
        {"two cards on the link", Lab->PeerIP("twocard"), {}, {Lab->PeerMAC("twocard"), SecondCardMAC}},
        {"one address on two hosts", Lab->PeerIP("twinA"), {}, {Lab->PeerMAC("twinA"), SecondHostMAC}},
        {"a forger answers each request from a new MAC", Lab->PeerIP("scripted"), {"1-:mac=each"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream runs;
        std::unique_ptr<TResponder> responder;
        if (!c.rules.empty()) {
            responder = std::make_unique<TResponder>("scripted", c.rules);
            ASSERT_TRUE(responder->WaitReady()) << "the responder did not start: " << responder->Log();
        }
        for (int run = 1; run <= Runs; ++run) {
            if (responder && run > 1) {
                ASSERT_TRUE(responder->Afresh()) << responder->Log();
            }
            THWAddr mac = BroadcastHWAddr;
            const auto start = Clock::now();
            const bool ok = TPing::ResolveMAC(StrToIPAddr(c.address), mac);
            const long long took = MsSince(start);
            const std::string got = ok ? Text(mac) : "none";
            runs << " " << got << " (" << took << " ms)";
            const auto known = [&](const std::string& m) { return StrToMAC(m) == mac; };
            const bool right = c.macs.empty() ? !ok && mac.IsEmpty()
                                              : ok && std::any_of(c.macs.begin(), c.macs.end(), known);
            EXPECT_TRUE(right) << "run " << run << " gave " << got
                               << (responder ? "\nresponder:\n" + responder->Log() : "");
        }
        std::printf("%s:%s\n", c.what, runs.str().c_str());
    }
}

// A device that answers the echo but none of the first resolution's ARP
// requests still ends with its MAC: the probe thread resolves it again.
TEST_F(MacLab, ProbeThreadResolvesAgainAfterAnEchoWithoutMAC)
{
    // The scanner's kernel never asks the peers (the echo would make it), so
    // the responders see only the probe's requests; each ignores more of them
    // than the first resolution sends.
    const std::vector<std::string> peers = {"lossy1", "lossy2", "lossy3"};
    std::vector<std::unique_ptr<TResponder>> responders;
    for (const std::string& peer : peers) {
        ASSERT_EQ(Lab->Exec("", "ip neigh replace " + Lab->PeerIP(peer) + " lladdr " + Lab->PeerMAC(peer) +
                                    " dev eth0 nud permanent"),
                  0);
        responders.push_back(std::make_unique<TResponder>(peer, std::vector<std::string>{"9-"}));
    }
    for (const auto& responder : responders)
        ASSERT_TRUE(responder->WaitReady()) << "the responder did not start: " << responder->Log();
    std::vector<std::unique_ptr<TWorkerThread>> workers;
    for (const std::string& peer : peers) {
        workers.push_back(std::make_unique<TWorkerThread>(StrToIPAddr(Lab->PeerIP(peer)), false));
        workers.back()->Start();
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        TWorkerThread& w = *workers[i];
        w.WaitFor();
        SCOPED_TRACE(peers[i]);
        EXPECT_EQ(w.Found, TWorkerThread::FoundEcho | TWorkerThread::FoundMAC) << responders[i]->Log();
        EXPECT_EQ(Text(w.MAC), Text(StrToMAC(Lab->PeerMAC(peers[i])))) << responders[i]->Log();
    }
}


// One forged MAC replying on its own about an address, to this computer,
// a thousand or only fifty times a second: never believed, since it is heard
// more often than we ask, nor does it keep a live device's true MAC out.
TEST_F(MacLab, OneForgedMACTalkingOnItsOwnIsNeverBelieved)
{
    TArpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());
    const std::uint32_t scanner = StrToIPv4(Lab->ScannerIP());
    const TArpForger::TMac scannerMac = StrToMAC(Lab->ScannerMAC()).Bytes;
    const TArpForger::TMac forged = StrToMAC("00:16:3e:55:55:55").Bytes;
    const TIPAddr silent = StrToIPAddr("10.77.0.42");
    const TIPAddr live = StrToIPAddr(Lab->PeerIP("plain"));
    for (const int perAddress : {1000, 50}) {
        SCOPED_TRACE(std::to_string(perAddress) + " forged replies a second about each address");
        std::atomic<int> unsent{0};
        TFlood flood(
            [&](int i) { unsent += !forger.Reply(forged, i % 2 ? silent.IPv4 : live.IPv4, scannerMac, scanner); },
            2 * perAddress, 40000, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int run = 1; run <= 3; ++run) {
            THWAddr mac{};
            EXPECT_FALSE(TPing::ResolveMAC(silent, mac)) << "run " << run << ": " << Text(mac);
            mac = EmptyHWAddr;
            EXPECT_TRUE(TPing::ResolveMAC(live, mac)) << "run " << run;
            EXPECT_EQ(Text(mac), Text(StrToMAC(Lab->PeerMAC("plain")))) << "run " << run;
        }
        const int sent = flood.Sent();
        flood.Stop();
        EXPECT_LT(sent, 40000) << "the flood ended before the resolutions";
        EXPECT_EQ(unsent, 0) << "of " << sent << " forged replies";
    }
}
