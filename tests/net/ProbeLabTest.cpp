// Probes real peers in a lab of network namespaces: a NetBIOS name server, a
// multicast-DNS responder, an SNMP agent, web servers, a host without services
// and an address without a host.
#include "base/FileDescriptor.h"
#include "net/HostInfo.h"
#include "net/MacConsensus.h"
#include "net/PhysMap.h"
#include "net/Ping.h"
#include "net/WorkerThread.h"
#include "net/linux/NeighbourSolicit.h"
#include "tests/net/ArpForger.h"
#include "tests/support/Flood.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <random>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using corvane::test::RandomMac;
using corvane::test::TArpForger;
using corvane::test::TFlood;
using corvane::test::TNetLab;

namespace {

// These are the names the peers announce, and the expected results compare against them. The
// NetBIOS name comes back padded with blanks to 15 characters: 8 letters plus 7 spaces.
constexpr const char* NetBiosName = "CVNBPEER";
constexpr const char* MdnsHost = "cvmdnspeer";
constexpr const char* SnmpName = "cv-snmp-peer";


// The stream is temporary, so it is flushed and closed at the end of the statement; write errors
// are not checked.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

TIPAddr Addr(const std::string& text)
{
    return StrToIPAddr(text);
}

using Clock = std::chrono::steady_clock;

// Elapsed whole milliseconds, truncated.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

class ProbeLab : public ::testing::Test {
protected:
    // Runs once for the suite. A lab that cannot start is recorded in Problem rather than failing
    // here, so each test's SetUp reports it.
    static void SetUpTestSuite()
    {
        Lab = std::make_unique<TNetLab>();
        if (!Lab->Usable()) {
            Problem = Lab->Error();
            return;
        }
        TNetLab& lab = *Lab;
        const std::string dir = lab.Dir();
        for (const auto& [name, host] : std::vector<std::pair<std::string, int>>{
                 {"nb", 10}, {"mdns", 11}, {"snmp", 12}, {"web", 13}, {"web401", 14}, {"web500", 15},
                 {"web8080", 16}, {"bare", 17}, {"slow", 18}, {"gone", 19}})
            lab.AddPeer(name, host);
        // IPv6 on the link, and a router that has no way on (for ICMP errors).
        lab.Exec("", "ip -6 addr add fd77::1/64 dev eth0 nodad");
        lab.Exec("bare", "ip -6 addr add fd77::17/64 dev eth0 nodad");
        lab.Exec("bare", "sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1");
        // An empty peer name runs the command in the scanner's own namespace.
        lab.Exec("", "ip route add 10.88.0.0/24 via 10.77.0.17 && ip -6 route add fd88::/64 via fd77::17");

        // NetBIOS name server.
        for (const char* sub : {"nb/lock", "nb/state", "nb/cache", "nb/pid", "nb/private", "nb/ncalrpc"})
            std::filesystem::create_directories(dir + "/" + sub);
        // Every state and log directory points into the lab folder, so nmbd touches no system
        // paths.
        WriteFile(dir + "/nb/smb.conf", "[global]\nnetbios name = " + std::string(NetBiosName) +
                                            "\nworkgroup = LABGROUP\ninterfaces = eth0\nbind interfaces only = yes\n"
                                            "lock directory = " + dir + "/nb/lock\nstate directory = " + dir +
                                            "/nb/state\ncache directory = " + dir + "/nb/cache\npid directory = " + dir +
                                            "/nb/pid\nprivate dir = " + dir + "/nb/private\nncalrpc dir = " + dir +
                                            "/nb/ncalrpc\nlog file = " + dir + "/nb/log\n");
        // exec replaces the shell with the daemon, so no shell process stays between the lab and
        // the daemon.
        lab.Spawn("nb", "exec nmbd -F --debug-stdout --no-process-group -s " + dir + "/nb/smb.conf");
        // Multicast-DNS responder; its fixed run-time folder lives in a private /run.
        WriteFile(dir + "/avahi.conf", "[server]\nhost-name=" + std::string(MdnsHost) +
                                           "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=eth0\n"
                                           "enable-dbus=no\n[publish]\npublish-addresses=yes\npublish-workstation=no\n");
        // unshare -m gives the daemon its own mount namespace, so the tmpfs on /run is seen only
        // there.
        lab.Spawn("mdns", "exec unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon && "
                          "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f " + dir + "/avahi.conf'");
        // SNMP agent with its state kept in the lab.
        std::filesystem::create_directories(dir + "/snmp");
        WriteFile(dir + "/snmpd.conf",
                  "agentAddress udp:161\nrocommunity public\nsysName " + std::string(SnmpName) + "\n");
        lab.Spawn("snmp", "MIBS= SNMP_PERSISTENT_DIR=" + dir + "/snmp exec snmpd -f -Lo -C -c " + dir +
                              "/snmpd.conf -p " + dir + "/snmp/pid");
        // Web servers.
        const std::string web = "exec python3 " + test::PeerScripts() + "web.py ";
        // Each web.py argument is port:status:title. The padded title "  Lab Camera  " is expected
        // back as "Lab Camera", so the probe trims it.
        lab.Spawn("web", web + "'80:404:x' '8000:200:  Lab Camera  '");
        lab.Spawn("web401", web + "'80:401:x' '8000:200:other'");
        lab.Spawn("web500", web + "'80:500:x' '8000:200:other'");
        lab.Spawn("web8080", web + "'80:403:x' '8080:200:Eighty'");
        // The slow peer runs a web server on port 80 in the background and nbsilent.py, which
        // creates slow.mark and never answers, as the stop test relies on.
        lab.Spawn("slow", web + "'80:200:Slow Box' & exec python3 " + test::PeerScripts() + "nbsilent.py " + dir + "/slow.mark");

        // Builds a check that passes once ss lists a listening socket of that protocol on the
        // port; "u" gives "ss -Hlnu". The space after the port keeps port 80 from matching 8000.
        const auto listening = [](const char* proto, int port) {
            return std::string("ss -Hln") + proto + " | grep -q ':" + std::to_string(port) + " '";
        };
        const struct {
            const char* peer;
            std::string check; // run in the scanner's namespace unless it starts with '@'
        } ready[] = {
            {"nb", "nmblookup -A " + lab.PeerIP("nb") + " 2>/dev/null | grep -q '" + NetBiosName + "'"},
            {"mdns", "python3 " + test::PeerScripts() + "mdnsquery.py " + lab.PeerIP("mdns") + " 11.0.77.10.in-addr.arpa"},
            {"snmp", "@" + listening("u", 161)},
            {"web", "@" + listening("t", 8000)},
            {"web401", "@" + listening("t", 8000)},
            {"web500", "@" + listening("t", 8000)},
            {"web8080", "@" + listening("t", 8080)},
            {"slow", "@" + listening("u", 137) + " && " + listening("t", 80)},
        };
        // Each peer gets up to 20000 ms. A failure is added to Problem with that peer's log, and
        // the loop goes on, so one report names every peer that failed.
        for (const auto& r : ready) {
            // A leading '@' means the check runs inside the peer's namespace, with the '@'
            // stripped.
            const bool inPeer = r.check[0] == '@';
            if (!lab.WaitUntil(inPeer ? r.peer : "", inPeer ? r.check.substr(1) : r.check, 20000)) {
                Problem += std::string("peer ") + r.peer + " did not come up: " + lab.Log(r.peer) + "\n";
            }
        }
    }

    // The lab and its peers live until the last test of the suite.
    static void TearDownTestSuite() { Lab.reset(); }

    void SetUp() override
    {
        // If setup failed, every test stops here with the collected reasons.
        ASSERT_TRUE(Lab && Problem.empty()) << Problem;
    }

    static TIPAddr Peer(const std::string& name) { return Addr(Lab->PeerIP(name)); }
    static THWAddr PeerMAC(const std::string& name) { return StrToMAC(Lab->PeerMAC(name)); }

    // Static inline members are shared by every test of the suite, and they are set once in
    // SetUpTestSuite.
    static inline std::unique_ptr<TNetLab> Lab;
    static inline std::string Problem;
};

TEST_F(ProbeLab, EchoOverDatagramAndRawSockets)
{
    // Each scenario runs twice: once with unprivileged datagram ICMP sockets allowed, and once
    // with the empty range "1 0", so that the raw-socket path is used.
    for (const bool raw : {false, true}) {
        // Root may open datagram ICMP sockets only inside the ping group range.
        Lab->Exec("", std::string("sysctl -qw net.ipv4.ping_group_range='") + (raw ? "1 0" : "0 2147483647") + "'");
        SCOPED_TRACE(raw ? "raw socket" : "datagram socket");
        struct Case {
            const char* what;
            TIPAddr address;
            bool answered;
            std::int32_t ttl; // -1: not checked
        } cases[] = {
            {"IPv4 peer", Peer("bare"), true, 64},
            {"IPv6 peer reports TTL 0", Addr("fd77::17"), true, 0},
            {"own address", Addr(Lab->ScannerIP()), true, -1},
        };
        for (const Case& c : cases) {
            // The sentinels 77777 and -5 show whether PingWithTTL wrote its outputs; rtt below
            // 1000 proves it did.
            std::uint32_t rtt = 77777;
            std::int32_t ttl = -5;
            EXPECT_EQ(TPing::PingWithTTL(c.address, 2000, rtt, ttl), c.answered) << c.what;
            EXPECT_LT(rtt, 1000u) << c.what;
            if (c.ttl >= 0) {
                EXPECT_EQ(ttl, c.ttl) << c.what;
            }
        }
        // Errors from a router come back at once and are no answer.
        for (const char* target : {"10.88.0.5", "fd88::5"}) {
            std::uint32_t rtt = 77777;
            const auto start = Clock::now();
            // The timeout is 3000 ms, but an ICMP error must end the wait in under 2500 ms; a
            // failed ping must not touch rtt.
            EXPECT_FALSE(TPing::Ping(Addr(target), 3000, rtt)) << target;
            EXPECT_LT(MsSince(start), 2500) << target << ": an unreachable error should end the wait";
            EXPECT_EQ(rtt, 77777u) << target;
        }
        // Silence: false after the time-out, round-trip time left alone.
        std::uint32_t rtt = 77777;
        const auto start = Clock::now();
        EXPECT_FALSE(TPing::Ping(Addr("10.77.0.30"), 500, rtt));
        EXPECT_GE(MsSince(start), 450);
        EXPECT_EQ(rtt, 77777u);
    }
    // Restores the permissive range, so later tests use datagram sockets again.
    Lab->Exec("", "sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
}

namespace {

// Runs fn on a thread of the scanner's namespace without CAP_NET_ADMIN, as an
// unprivileged program with only the raw-socket capability would.
template <typename Fn>
void WithoutNetAdmin(Fn fn)
{
    // Linux capabilities belong to a thread, so dropping one in a fresh thread leaves the rest of
    // the process unchanged. Capturing by reference is fine because the thread is joined before
    // returning.
    std::thread t([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 uses two data words for 64 capability bits; CAP_NET_ADMIN / 32 picks the word
        // and CAP_NET_ADMIN % 32 the bit.
        __user_cap_data_struct data[2] = {};
        syscall(SYS_capget, &header, data);
        // Only the effective set is cleared, and the syscall results are not checked.
        data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
        syscall(SYS_capset, &header, data);
        fn();
    });
    t.join();
}

} // namespace

TEST_F(ProbeLab, MacResolution)
{
    struct Case {
        const char* what;
        TIPAddr address;
        bool ok;
        THWAddr mac;
    } cases[] = {
        {"IPv4 neighbour", Peer("web"), true, PeerMAC("web")},
        {"IPv6 neighbour", Addr("fd77::17"), true, PeerMAC("bare")},
        {"no host at the address", Addr("10.77.0.31"), false, EmptyHWAddr},
        {"own address is no neighbour", Addr(Lab->ScannerIP()), false, EmptyHWAddr},
        {"behind a router", Addr("10.88.0.5"), false, EmptyHWAddr},
    };
    for (const Case& c : cases) {
        // mac starts as broadcast, so each failing case also proves that ResolveMAC resets it to
        // empty.
        THWAddr mac = BroadcastHWAddr;
        EXPECT_EQ(TPing::ResolveMAC(c.address, mac), c.ok) << c.what;
        EXPECT_EQ(MACToStr(mac, ':'), MACToStr(c.mac, ':')) << c.what;
    }

    // Without the right to refresh the kernel's neighbour entries the
    // neighbour is still asked itself.
    WithoutNetAdmin([&] {
        THWAddr mac{};
        EXPECT_TRUE(TPing::ResolveMAC(Peer("snmp"), mac));
        EXPECT_EQ(MACToStr(mac, ':'), MACToStr(PeerMAC("snmp"), ':'));
    });

    // A device that has left is not reported from what the kernel remembers.
    THWAddr mac{};
    // The first resolution leaves a kernel neighbour entry. After the link goes down, the device
    // must be asked again rather than the entry reused.
    ASSERT_TRUE(TPing::ResolveMAC(Peer("gone"), mac));
    ASSERT_EQ(Lab->Exec("gone", "ip link set eth0 down"), 0);
    EXPECT_FALSE(TPing::ResolveMAC(Peer("gone"), mac));
    EXPECT_TRUE(mac.IsEmpty());
}

// A peer broadcasts ARP replies addressed to this computer, each from a new
// random MAC, claiming an address where nobody lives or a live device's
// address. Neither gets a MAC from them, a silent address's resolution ends
// in bounded time, and a live device's costs one more round trip and the
// watch for a flood, not another interval.
TEST_F(ProbeLab, ForgedArpRepliesGiveNoMAC)
{
    Lab->AddPeer("claimed", 40);
    Lab->AddPeer("forger", 41);
    const TIPAddr silent = Addr("10.77.0.42");
    const TIPAddr live = Peer("claimed");
    TArpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());

    std::vector<Clock::duration> took;
    // A baseline of 15 resolutions without a flood; nth_element puts the median, index 7, in
    // place.
    for (int i = 0; i < 15; ++i) {
        THWAddr mac{};
        const auto start = Clock::now();
        ASSERT_TRUE(TPing::ResolveMAC(live, mac));
        took.push_back(Clock::now() - start);
        ASSERT_EQ(MACToStr(mac, ':'), MACToStr(PeerMAC("claimed"), ':'));
    }
    std::nth_element(took.begin(), took.begin() + took.size() / 2, took.end());
    const auto median = std::chrono::duration_cast<std::chrono::microseconds>(took[took.size() / 2]);
    RecordProperty("LiveResolutionMedianUs", static_cast<int>(median.count()));
    std::printf("live peer resolution without flood, median of %zu: %lld us\n", took.size(),
                static_cast<long long>(median.count()));
    EXPECT_LT(median, TMacConsensus::Settle + std::chrono::milliseconds(100))
        << "the confirming request waited for the next interval";

    // A fixed seed makes the forged MAC sequence the same on every run.
    std::mt19937 random(103);
    const std::uint32_t scanner = StrToIPv4(Lab->ScannerIP());
    const TArpForger::TMac scannerMac = StrToMAC(Lab->ScannerMAC()).Bytes;
    const std::uint32_t claims[] = {silent.IPv4, live.IPv4};
    std::atomic<int> unsent{0};
    // i % 2 alternates the claimed address between the silent and the live one. The flood's third
    // argument caps the replies sent, which the later check sent < 60000 relies on.
    TFlood flood(
        [&](int i) { unsent += !forger.Reply(RandomMac(random), claims[i % 2], scannerMac, scanner); }, 1000, 60000,
        std::chrono::seconds(60));
    // Waits up to 400 × 5 ms = 2 s until at least 50 replies have gone out, so the rounds run
    // under the flood.
    for (int i = 0; i < 400 && flood.Sent() < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    constexpr int Rounds = 10;
    const TNeighbourSolicit pace;
    int silentGotMAC = 0, silentUnheard = 0, silentSlow = 0, liveRight = 0;
    std::ostringstream wrong;
    for (int i = 0; i < Rounds; ++i) {
        THWAddr mac{};
        const auto start = Clock::now();
        if (TPing::ResolveMAC(silent, mac)) {
            ++silentGotMAC;
            wrong << " silent:" << MACToStr(mac, ':');
        }
        // The forged answers are heard (the exchange waits for one to be
        // confirmed), yet it ends in bounded time.
        const auto took = Clock::now() - start;
        // Ending before Quiet plus 200 ms counts as not having heard the forged replies; ending
        // after Longest() plus 400 ms counts as too slow.
        silentUnheard += took < pace.Quiet + std::chrono::milliseconds(200);
        silentSlow += took > pace.Longest() + std::chrono::milliseconds(400);
        // Reset so that a failed live resolution reports an empty MAC rather than the silent
        // one's.
        mac = EmptyHWAddr;
        if (TPing::ResolveMAC(live, mac) && mac == PeerMAC("claimed"))
            ++liveRight;
        else
            wrong << " live:" << MACToStr(mac, ':');
    }
    // Sent is read before Stop, so it shows whether the flood was still running when the rounds
    // ended.
    const int sent = flood.Sent();
    flood.Stop();
    EXPECT_EQ(silentGotMAC, 0) << wrong.str();
    EXPECT_EQ(liveRight, Rounds) << wrong.str();
    EXPECT_EQ(silentUnheard, 0) << "the forged replies were not seen";
    EXPECT_EQ(silentSlow, 0) << "a resolution outlasted its longest exchange";
    EXPECT_LT(sent, 60000) << "the flood ended before the resolutions";
    EXPECT_EQ(unsent, 0) << "of " << sent << " forged replies";
}

// A peer floods replies that give a live device's address one fixed MAC of
// its own, far faster than the device answers our requests: the flooding MAC
// is never believed, the device's own always is.
TEST_F(ProbeLab, OneFloodingMACIsNeverBelieved)
{
    Lab->AddPeer("flooded", 43);
    Lab->AddPeer("flooder", 44);
    const TIPAddr live = Peer("flooded");
    TArpForger forger(Lab->Namespace("flooder"));
    ASSERT_TRUE(forger.Usable());
    std::mt19937 random(107);
    const TArpForger::TMac forged = RandomMac(random);
    const std::uint32_t scanner = StrToIPv4(Lab->ScannerIP());
    const TArpForger::TMac scannerMac = StrToMAC(Lab->ScannerMAC()).Bytes;
    std::atomic<int> unsent{0};
    TFlood flood([&](int) { unsent += !forger.Reply(forged, live.IPv4, scannerMac, scanner); }, 20000, 1200000,
                 std::chrono::seconds(60));
    // Waits up to 2 s for 200 forged replies, so the flood is underway before the first round.
    for (int i = 0; i < 400 && flood.Sent() < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    constexpr int Rounds = 10;
    int right = 0;
    std::ostringstream wrong;
    for (int i = 0; i < Rounds; ++i) {
        THWAddr mac{};
        if (TPing::ResolveMAC(live, mac) && mac == PeerMAC("flooded"))
            ++right;
        else
            wrong << " " << MACToStr(mac, ':');
    }
    const int sent = flood.Sent();
    flood.Stop();
    EXPECT_EQ(right, Rounds) << "got instead:" << wrong.str();
    EXPECT_LT(sent, 1200000) << "the flood ended before the resolutions";
    EXPECT_EQ(unsent, 0) << "of " << sent << " forged replies";
}

// The reply socket tells how many replies the kernel dropped for want of
// room, with the replies read after the drop: an exchange can then tell that
// an answer may have gone unseen.
TEST_F(ProbeLab, ReplySocketCountsWhatItDropped)
{
    Lab->AddPeer("burst", 45);
    TArpForger forger(Lab->Namespace("burst"));
    ASSERT_TRUE(forger.Usable());
    const std::uint32_t claimed = StrToIPv4("10.77.0.46");
    TFileDescriptor fd(arp::OpenReplySocket(if_nametoindex(TNetLab::ScannerInterface), claimed));
    ASSERT_GE(fd.Get(), 0);
    // Linux raises a too-small SO_RCVBUF to its minimum, so 1 asks for the smallest buffer.
    const int small = 1; // the kernel's smallest buffer: a few replies
    ASSERT_EQ(setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    const std::uint32_t scanner = StrToIPv4(Lab->ScannerIP());
    const TArpForger::TMac scannerMac = StrToMAC(Lab->ScannerMAC()).Bytes;
    std::mt19937 random(109);
    // 200 forged replies go out back to back, then 200 ms lets them arrive and overflow the
    // buffer.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(forger.Reply(RandomMac(random), claimed, scannerMac, scanner));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    int read = 0;
    std::uint32_t first = 0, last = 0;
    // Reads until the socket is empty; each reply carries the drop count reported with it.
    for (arp::TReply reply; arp::ReadReply(fd.Get(), reply) != arp::TRead::Empty; ++read) {
        first = read == 0 ? reply.Drops : first;
        last = reply.Drops;
    }
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 200) << "nothing was dropped";
    EXPECT_EQ(first, 0u) << "the first reply came before any drop";
    // Whatever was dropped was dropped before a reply that was still queued.
    forger.Reply(RandomMac(random), claimed, scannerMac, scanner);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    arp::TReply after;
    ASSERT_EQ(arp::ReadReply(fd.Get(), after), arp::TRead::Reply);
    EXPECT_EQ(after.Drops, static_cast<std::uint32_t>(200 - read));
    EXPECT_GE(after.Drops, last);
}

TEST_F(ProbeLab, NeighbourTableSnapshot)
{
    // Traffic fills the kernel's table (MAC resolution asks the neighbour itself).
    std::uint32_t rtt = 0;
    // The pings make the kernel add entries for web401 and fd77::17.
    ASSERT_TRUE(TPing::Ping(Peer("web401"), 1000, rtt));
    ASSERT_TRUE(TPing::Ping(Addr("fd77::17"), 1000, rtt));
    // Three hand-made entries: a permanent one, one with an all-zero MAC and a stale one, each
    // checked below.
    Lab->Exec("", "ip neigh replace 10.77.0.99 lladdr 02:00:00:00:00:99 nud permanent dev eth0 && "
                  "ip neigh replace 10.77.0.98 lladdr 00:00:00:00:00:00 nud reachable dev eth0 && "
                  "ip neigh replace 10.77.0.97 lladdr 02:00:00:00:00:97 nud stale dev eth0");
    const unsigned eth0 = if_nametoindex("eth0");

    const std::unique_ptr<TPhysMap> map = TPhysMap::New();
    // A new map starts with the IPv4 family.
    EXPECT_EQ(map->Family, TAddrType::atIPv4);
    map->Refresh();
    // A linear search by address text; the pointer points into the map and lasts only until the
    // next Refresh.
    const auto find = [&](const std::string& ip) -> const TPhysMapItem* {
        for (const TPhysMapItem& item : *map)
            if (item.IP.ToString() == ip)
                return &item;
        return nullptr;
    };
    const TPhysMapItem* web = find(Lab->PeerIP("web401"));
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(MACToStr(web->MAC, ':'), MACToStr(PeerMAC("web401"), ':'));
    EXPECT_EQ(web->InterfaceIndex, eth0);
    ASSERT_NE(find("10.77.0.97"), nullptr) << "stale entries are kept";
    EXPECT_EQ(find("10.77.0.99"), nullptr) << "permanent entries are skipped";
    EXPECT_EQ(find("10.77.0.98"), nullptr) << "all-zero MACs are skipped";
    EXPECT_EQ(find("fd77::17"), nullptr) << "only the chosen family";

    map->Family = TAddrType::atIPv6;
    map->Refresh();
    EXPECT_NE(find("fd77::17"), nullptr);
    EXPECT_EQ(find(Lab->PeerIP("web401")), nullptr) << "a refresh replaces every item";
}

TEST_F(ProbeLab, ReverseLookupWithoutNameFails)
{
    const std::unique_ptr<THostInfo> info = THostInfo::New();
    // name starts non-empty to prove that a failed lookup clears it.
    std::string name = "stale";
    EXPECT_FALSE(info->AddrToName(Peer("bare"), name, true));
    EXPECT_EQ(name, "");
}

namespace {

// One record per identifier call; Address is never filled here.
struct TIdentifyCall {
    std::string Address;
    THWAddr MAC;
    std::string HostName;
};

} // namespace

TEST_F(ProbeLab, ProbeEveryKindOfPeer)
{
    struct Case {
        const char* what;
        TIPAddr address;
        std::uint8_t found;
        std::string mac; // expected MAC text, "" for none
        std::string hostName;
        std::uint16_t httpPort;
    } cases[] = {
        {"NetBIOS name, blank padding kept", Peer("nb"), 3, Lab->PeerMAC("nb"), "CVNBPEER       ", 0},
        {"multicast-DNS name", Peer("mdns"), 3, Lab->PeerMAC("mdns"), std::string(MdnsHost) + ".local", 0},
        {"SNMP system name", Peer("snmp"), 3, Lab->PeerMAC("snmp"), SnmpName, 0},
        {"404 on 80, title from 8000", Peer("web"), 3, Lab->PeerMAC("web"), "Lab Camera", 8000},
        {"401 on 80: port 80, no title", Peer("web401"), 3, Lab->PeerMAC("web401"), "", 80},
        {"500 on 80: no further tries", Peer("web500"), 3, Lab->PeerMAC("web500"), "", 0},
        {"403 on 80, 8000 closed, 8080 answers", Peer("web8080"), 3, Lab->PeerMAC("web8080"), "Eighty", 8080},
        {"host without services", Peer("bare"), 3, Lab->PeerMAC("bare"), "", 0},
        {"IPv6 host without services", Addr("fd77::17"), 3, Lab->PeerMAC("bare"), "", 0},
        {"no host at the address", Addr("10.77.0.30"), 0, "", "", 0},
    };
    std::mutex callsLock;
    std::vector<TIdentifyCall> calls;
    // The identifier runs on several worker threads at once, hence the mutex. It returns null, so
    // every DeviceId stays null.
    TWorkerThread::SetIdentifier([&](const THWAddr& mac, const std::string& hostName) {
        std::lock_guard lock(callsLock);
        calls.push_back({"", mac, hostName});
        return std::shared_ptr<TDeviceId>();
    });
    std::vector<std::unique_ptr<TWorkerThread>> workers;
    for (const Case& c : cases) {
        // Identification asked only of the first half.
        workers.push_back(std::make_unique<TWorkerThread>(c.address, &c - cases < 5));
        workers.back()->Start();
    }
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const Case& c = cases[i];
        TWorkerThread& w = *workers[i];
        // Results are read only after WaitFor returns, when the thread has finished.
        w.WaitFor();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.Found, c.found);
        // No expected MAC means the all-zero MAC.
        EXPECT_EQ(MACToStr(w.MAC, ':'), c.mac.empty() ? "00:00:00:00:00:00" : MACToStr(StrToMAC(c.mac), ':'));
        // PingTime is -1 when no echo came back, otherwise a time in milliseconds under 1000.
        if (c.found & TWorkerThread::FoundEcho) {
            EXPECT_GE(w.PingTime, 0);
            EXPECT_LT(w.PingTime, 1000);
        } else {
            EXPECT_EQ(w.PingTime, -1);
        }
        EXPECT_EQ(w.HostName, c.hostName);
        EXPECT_EQ(w.HttpPort, c.httpPort);
        EXPECT_EQ(w.DeviceId, nullptr);
    }
    // Clears the identifier before calls and callsLock, which its lambda captures, go out of
    // scope.
    TWorkerThread::SetIdentifier({});
    ASSERT_EQ(calls.size(), 5u) << "only the threads told to identify ask, and only once";
    std::vector<std::string> seen;
    for (const TIdentifyCall& call : calls)
        seen.push_back(MACToStr(call.MAC, ':') + "|" + call.HostName);
    // Threads finish in any order, so both lists are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(MACToStr(StrToMAC(cases[i].mac), ':') + "|" + cases[i].hostName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(ProbeLab, StopDuringNetBiosSkipsTheRestButIdentifies)
{
    const std::string mark = Lab->Dir() + "/slow.mark";
    // Removes any mark left by an earlier run, so the wait below sees only this run's.
    std::remove(mark.c_str());
    int identified = 0;
    TWorkerThread::SetIdentifier([&](const THWAddr& mac, const std::string& hostName) {
        ++identified;
        EXPECT_EQ(MACToStr(mac, ':'), MACToStr(PeerMAC("slow"), ':'));
        EXPECT_EQ(hostName, "");
        return std::shared_ptr<TDeviceId>();
    });
    TWorkerThread worker(Peer("slow"), true);
    worker.Start();
    // The peer has the NetBIOS request and stays silent: the probe now waits for its silent second.
    const auto start = Clock::now();
    // Waits up to 10 s for the peer to signal that the NetBIOS request arrived.
    while (!std::filesystem::exists(mark) && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(mark));
    // Terminates the probe during its NetBIOS wait. Later name tries and the web probe are
    // skipped, yet identification still runs once with an empty host name.
    worker.Terminate();
    worker.WaitFor();
    TWorkerThread::SetIdentifier({});
    EXPECT_EQ(worker.Found, 3);
    EXPECT_EQ(worker.HostName, "") << "no later name try, no title";
    EXPECT_EQ(worker.HttpPort, 0) << "the web probe is skipped";
    EXPECT_EQ(identified, 1);
}

// As the scan engine uses it: free on terminate, the results read by the
// termination handler on the user-interface thread.
TEST_F(ProbeLab, ResultsReachTheHandlerOnTheUserInterfaceThread)
{
    // Makes this thread the main thread for IsMainThread and for PumpUntil.
    test::BecomeMainThread();
    struct {
        bool Done = false;
        bool OnMainThread = false;
        std::uint8_t Found = 0;
        std::string MAC;
        std::uint16_t HttpPort = 0;
    } seen;
    // Created with new because SetFreeOnTerminate lets the thread delete itself after OnTerminate;
    // the test never deletes it.
    auto* worker = new TWorkerThread(Peer("web401"), false);
    worker->SetFreeOnTerminate(true);
    // The handler copies the results into seen while the worker object still exists.
    worker->OnTerminate = [&seen](TThread& thread) {
        const auto& w = static_cast<TWorkerThread&>(thread);
        seen.OnMainThread = IsMainThread();
        seen.Found = w.Found;
        seen.MAC = MACToStr(w.MAC, ':');
        seen.HttpPort = w.HttpPort;
        seen.Done = true;
    };
    worker->Start();
    // PumpUntil runs this thread's event loop for up to 30 s, so the queued termination handler
    // runs here.
    ASSERT_TRUE(test::PumpUntil([&] { return seen.Done; }, std::chrono::seconds(30)));
    EXPECT_TRUE(seen.OnMainThread);
    EXPECT_EQ(seen.Found, 3);
    EXPECT_EQ(seen.MAC, MACToStr(PeerMAC("web401"), ':'));
    // web401 answers 401 on port 80, and that still counts as a web port, with no title.
    EXPECT_EQ(seen.HttpPort, 80);
}
