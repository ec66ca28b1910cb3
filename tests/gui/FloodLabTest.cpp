// The real program, started as the run command starts it (file capabilities
// CAP_NET_RAW and CAP_NET_BIND_SERVICE, not root), in a lab with a hostile peer
// that floods the link: ARP requests from random senders must neither stop the
// scheduled scans nor hold up real DHCP clients, forged ARP replies and DHCP
// requests must not put a MAC of their choice into the program, and many
// clients joining at once are all recorded within seconds, none of their
// requests lost to a full socket buffer. Needs root.
//
// A full scan shows as a new last-seen time of a peer that only full scans
// probe, its end as a newly saved schedule; an alert as a line that the alert
// command appends to a file.
//
// Every case prints its figures before it checks them. For measurements by
// hand: CORVANE_JOIN_WAIT_SECONDS waits longer for joining clients than the
// cases' bounds need, CORVANE_FLOOD_SECONDS keeps the forged replies going for
// at least that long (the default is two full scans).
#include "base/Clock.h"
#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "tests/gui/DhcpJoinLab.h"
#include "tests/net/ArpForger.h"
#include "tests/net/DhcpForger.h"
#include "tests/support/Flood.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::BuildJoinLab;
using corvane::test::ClientMac;
using corvane::test::ClientName;
using corvane::test::DhcpSocketDrops;
using corvane::test::FirstLeasedHost;
using corvane::test::FlooderHost;
using corvane::test::JoinClient;
using corvane::test::LeasedAddress;
using corvane::test::Leases;
using corvane::test::MaxJoinClients;
using corvane::test::RandomMac;
using corvane::test::StartDhcpServer;
using corvane::test::TArpForger;
using corvane::test::TFlood;
using corvane::test::DhcpRequestFor;
using corvane::test::TDhcpForger;
using corvane::test::TFloodedProgram;
using corvane::test::TJoin;
using corvane::test::TSyncTracer;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.87.0";
constexpr double Second = 1.0 / 86400;
using TMac = std::array<std::uint8_t, 6>;

// An address of the lab's /24 in network byte order.
std::uint32_t LabAddress(int host)
{
    return StrToIPv4(std::string(Prefix) + "." + std::to_string(host));
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Clock(TDateTime t)
{
    return t == 0 ? std::string("-") : DateTimeToText(t, true).substr(11);
}

// A whole second at least `ahead` seconds from now: saved times carry no
// milliseconds, so the program's due time is exactly this one.
TDateTime WholeSecondAhead(int ahead)
{
    return (std::ceil((Now() + ahead * Second) * 86400) + 0.001) / 86400;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The value of an environment variable in seconds, or `fallback`.
double EnvSeconds(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    char* end = nullptr;
    const double value = text ? std::strtod(text, &end) : 0;
    return text && end != text && value > 0 ? value : fallback;
}

// A process's resident set (VmRSS) in kB; 0 once it is gone.
long RssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

// 1,000 ARP requests a second for the program's address, each from a random MAC
// at a random address of the subnet, while full scans fall due every minute:
// each scan ends about as fast as without the flood, the next one starts when
// due, and a device that joins meanwhile is alerted by the next scan.
TEST(FloodLab, ArpFloodNeitherStretchesNorSkipsScheduledScans)
{
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("witness", 40);
    lab.AddPeer("flooder", 200);
    TArpForger arp(lab.Namespace("flooder"));
    ASSERT_TRUE(arp.Usable());

    const TDateTime firstDue = Now() + 3 * Second;
    TFloodedProgram program(lab, CORVANE_PROGRAM_PATH, 1, firstDue);
    ASSERT_TRUE(program.Start({}));
    std::mt19937 random(22);
    const std::uint32_t scanner = StrToIPv4(lab.ScannerIP());
    // Senders .100 to .199: no lab device lives there.
    TFlood flood([&](int) { arp.Request(RandomMac(random), LabAddress(100 + static_cast<int>(random() % 100)), scanner); },
                 1000, 140000, 140s);

    // Each saved schedule with the time its scan was seen to end.
    std::vector<std::pair<TDateTime, TDateTime>> schedule{{firstDue, 0}};
    std::vector<TDateTime> witnessSeen;
    double joinedAt = 0; // seconds since the epoch
    TDateTime joined = 0;
    const auto report = [&] {
        std::ostringstream out;
        out << "flood: " << flood.Sent() << " requests; due/ended:";
        for (const auto& [due, ended] : schedule)
            out << ' ' << Clock(due) << '/' << Clock(ended);
        out << "; full scans (witness seen) at";
        for (const TDateTime t : witnessSeen)
            out << ' ' << Clock(t);
        out << "; joined at " << std::fixed << joinedAt << ", alerts at";
        for (const double t : program.Alerts())
            out << ' ' << t;
        return out.str();
    };
    const std::string witness = lab.PeerMAC("witness");
    // Until the scan after the first one has ended, or 40 s past a due time
    // without the end of its scan.
    while (program.Program().Running() && schedule.size() < 3 && Now() < schedule.back().first + 40 * Second) {
        // (Saved times carry no milliseconds.)
        if (const TDateTime next = program.NextScan(); std::abs(next - schedule.back().first) > 5 * Second)
            schedule.emplace_back(next, Now());
        if (const TDateTime seen = program.LastSeen(witness); seen != 0 && (witnessSeen.empty() || seen != witnessSeen.back()))
            witnessSeen.push_back(seen);
        // A device joins while the first scan runs, after its address was probed.
        if (joinedAt == 0 && Now() > firstDue + 8 * Second) {
            lab.AddPeer("joiner", 60);
            joinedAt = WallSeconds();
            joined = Now();
        }
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(1s); // the alert command of the last scan
    flood.Stop();
    const std::string seen = report();
    std::cout << seen << std::endl;
    RecordProperty("arp_flood", seen);

    ASSERT_GE(schedule.size(), 3u) << "a flooded full scan did not end within 40 s of its due time: " << seen
                                   << program.Program().Log();
    for (std::size_t i = 1; i < schedule.size(); ++i)
        EXPECT_LE(schedule[i].second - schedule[i - 1].first, 40 * Second) << "scan " << i << ": " << seen;
    // Both scans probed the witness, the second one after its due time.
    ASSERT_GE(witnessSeen.size(), 2u) << seen;
    EXPECT_GE(witnessSeen.back(), schedule[1].first - Second) << seen;
    // Alerted at the end of the scan that found it: within one interval and one scan.
    const auto found =
        program.Rows("SELECT FIRST_SEEN FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(lab.PeerMAC("joiner")) + "'");
    ASSERT_EQ(found.size(), 1u) << "the device that joined was not found: " << seen;
    const double foundAt = joinedAt + (TextToDateTime(found.front()) - joined) * 86400;
    double alerted = 0;
    for (const double t : program.Alerts())
        if (alerted == 0 && t >= foundAt - 1)
            alerted = t;
    ASSERT_NE(alerted, 0) << "no alert by the end of the next scan: " << seen;
    EXPECT_LE(alerted - joinedAt, 60 + 2 * 40) << seen;
    program.StopAndCheckExit();
}

// After a full scan: a forged request naming a live device's address with
// another MAC starts nothing and records nothing; a burst of 100 forged
// requests for silent addresses does not hold up a real client that asks for
// its lease a second later.
TEST(FloodLab, ForgedDhcpRequestsNeitherInjectNorHide)
{
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("witness", 40);
    ASSERT_TRUE(StartDhcpServer(lab, 50, 59));
    lab.AddPeer("forger", 200);
    const std::string clientMac = "00:16:3e:87:cc:01";
    lab.AddBarePeer("client", clientMac);
    TDhcpForger forger(lab.Namespace("forger"));
    ASSERT_TRUE(forger.Usable());

    // No scheduled scan in the way: the "scan" switch runs the first one.
    TFloodedProgram program(lab, CORVANE_PROGRAM_PATH, 60, 0);
    ASSERT_TRUE(program.Start({"-scan"}));
    ASSERT_TRUE(WaitFor([&] { return program.NextScan() > 1 || !program.Program().Running(); }, 90s));
    ASSERT_GT(program.NextScan(), 1) << program.Program().Log();
    const std::string witness = lab.PeerMAC("witness");
    const TDateTime witnessSeen = program.LastSeen(witness);
    ASSERT_NE(witnessSeen, 0) << program.Program().Log();
    const std::size_t alerts = program.Alerts().size();
    ASSERT_EQ(alerts, 1u) << "the witness is not known";

    // The witness's address with a MAC of the forger's choice.
    const std::string injected = "00:16:3e:87:ee:40";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4(lab.PeerIP("witness")), StrToMAC(injected).Bytes)));
        std::this_thread::sleep_for(1s);
    }
    std::this_thread::sleep_for(10s);
    EXPECT_TRUE(program.Rows("SELECT 1 FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(injected) + "'").empty());
    EXPECT_EQ(program.LastSeen(witness), witnessSeen) << "the forged request started a scan";
    EXPECT_EQ(program.Alerts().size(), alerts) << "the forged request raised an alert";

    // 100 silent addresses with random MACs, then a real client.
    std::mt19937 random(22);
    for (int host = 100; host < 200; ++host)
        ASSERT_TRUE(forger.Send(DhcpRequestFor(LabAddress(host), RandomMac(random))));
    std::this_thread::sleep_for(1s);
    const auto joined = std::chrono::steady_clock::now();
    JoinClient(lab, "client");
    const std::string clientRow = "SELECT 1 FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(clientMac) + "'";
    const bool recorded =
        WaitFor([&] { return !program.Rows(clientRow).empty() || !program.Program().Running(); }, 40s);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    std::cout << "client recorded after " << waited << " s" << std::endl;
    RecordProperty("client_seconds", std::to_string(waited));
    ASSERT_TRUE(recorded && program.Program().Running()) << lab.Log("client") << program.Program().Log();
    EXPECT_LT(waited, 25.0) << "the real client waited for the forged requests";
    EXPECT_TRUE(program.Rows("SELECT 1 FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(injected) + "'").empty());
    program.StopAndCheckExit();
}

namespace {

// Real DHCP clients join after (or during) ARP requests from random senders at
// addresses where no device lives, each request naming the program's address:
// the kernel makes a neighbour entry of every sender, which the program sees.
struct TJoinCase {
    const char* Name;
    int Burst;          // requests sent within 2 s, 10 s before the clients join
    int FloodPerSecond; // requests a second, from 5 s before the join until all are recorded
    int Clients;        // clients starting
    int SpreadMs;       // from the first client's start to the last one's (0: at once)
    int SyncDelayMs;    // each disk sync of the program's main thread held that much longer
    double Bound;       // seconds from the first client's start until every one is recorded
};

// Names the case in GoogleTest's messages.
void PrintTo(const TJoinCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FloodLabJoin : public ::testing::TestWithParam<TJoinCase> {};

// The flood's senders: .100 to .199, where no lab device lives while the pool is small.
constexpr int FirstSender = 100;
constexpr int Senders = 100;

} // namespace

// With the 30-minute interval and no scan scheduled, so that no full scan runs
// while the clients join.
TEST_P(FloodLabJoin, ClientsAreRecordedWithinTheBound)
{
    const TJoinCase& c = GetParam();
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    std::set<std::string> clients;
    ASSERT_TRUE(BuildJoinLab(lab, c.Clients, clients));
    std::unique_ptr<TArpForger> arp;
    if (c.Burst > 0 || c.FloodPerSecond > 0) {
        lab.AddPeer("flooder", FlooderHost);
        arp = std::make_unique<TArpForger>(lab.Namespace("flooder"));
        ASSERT_TRUE(arp->Usable());
    }

    // Nothing scheduled: only the clients' sightings start scans.
    TFloodedProgram program(lab, CORVANE_PROGRAM_PATH, 30, 0);
    ASSERT_TRUE(program.Start({}));
    std::unique_ptr<TSyncTracer> slowDisk;
    if (c.SyncDelayMs > 0) {
        slowDisk = std::make_unique<TSyncTracer>(lab, program.Process(), c.SyncDelayMs);
        ASSERT_TRUE(slowDisk->Attached());
    }

    std::mt19937 random(22);
    const std::uint32_t scanner = StrToIPv4(lab.ScannerIP());
    const auto request = [&](int) {
        arp->Request(RandomMac(random), LabAddress(FirstSender + static_cast<int>(random() % Senders)), scanner);
    };
    const double wait = EnvSeconds("CORVANE_JOIN_WAIT_SECONDS", std::max(2 * c.Bound, 30.0));
    int sent = 0;
    if (c.Burst > 0) {
        TFlood burst(request, c.Burst / 2, c.Burst, 3s);
        burst.Wait();
        sent = burst.Sent();
        std::this_thread::sleep_for(10s);
    }
    std::unique_ptr<TFlood> flood;
    if (c.FloodPerSecond > 0) {
        const int seconds = static_cast<int>(wait) + 10;
        flood = std::make_unique<TFlood>(request, c.FloodPerSecond, c.FloodPerSecond * seconds,
                                         std::chrono::seconds(seconds));
        std::this_thread::sleep_for(5s);
    }

    const auto joined = std::chrono::steady_clock::now();
    TJoin join(lab, c.Clients, std::chrono::milliseconds(c.SpreadMs));
    // MAC -> seconds after the join
    const std::map<std::string, double> recorded = program.WatchRecords(clients, joined, wait);
    const double started = join.Wait();
    if (slowDisk)
        slowDisk->Stop();
    if (flood) {
        flood->Stop();
        sent = flood->Sent();
    }
    // Datagrams the scanner's kernel dropped for want of room in a socket's
    // buffer: any socket's, and the DHCP listener's own (requests lost to it).
    std::string udpDrops;
    lab.Exec("", "awk '/^Udp:/ { n++ } /^Udp:/ && n == 2 { print $6 }' /proc/net/snmp", &udpDrops);
    const long listenerDrops = DhcpSocketDrops(lab);
    double first = -1;
    double last = -1;
    for (const auto& [mac, at] : recorded) {
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, at);
    }
    std::ostringstream out;
    out << std::fixed;
    out.precision(1);
    out << c.Name << ": " << sent << " ARP requests; " << c.Clients << " clients started within " << started
        << " s, " << Leases(lab) << " leases; recorded " << recorded.size() << " of " << c.Clients << ", first after "
        << first << " s, last after " << last << " s (waited up to " << wait << " s); UDP datagrams dropped "
        << (udpDrops.empty() ? std::string("?") : udpDrops.substr(0, udpDrops.find('\n')))
        << ", by the DHCP listener's socket " << listenerDrops;
    if (slowDisk)
        out << "; main-thread syncs " << slowDisk->Calls("fdatasync") + slowDisk->Calls("fsync") << ", each held "
            << c.SyncDelayMs << " ms longer";
    std::cout << out.str() << std::endl;
    RecordProperty("join", out.str());
    RecordProperty("recorded", static_cast<int>(recorded.size()));
    RecordProperty("all_recorded_seconds", std::to_string(recorded.size() == clients.size() ? last : -1));
    RecordProperty("listener_drops", static_cast<int>(listenerDrops));

    ASSERT_TRUE(program.Program().Running()) << program.Program().Log();
    std::ostringstream missing;
    for (int i = 0; i < c.Clients; ++i)
        if (const std::string mac = ClientMac(i); !recorded.contains(Utf8UpperCase(mac)))
            missing << "\n" << ClientName(i) << " (" << mac << ", leased " << LeasedAddress(lab, mac) << "):\n"
                    << lab.Log(ClientName(i));
    EXPECT_EQ(recorded.size(), clients.size()) << out.str() << missing.str() << lab.Log("dhcpd") << program.Program().Log();
    EXPECT_LE(last, c.Bound) << out.str();
    // -1: nothing held port 67 any more.
    EXPECT_EQ(listenerDrops, 0) << "the DHCP listener's socket overflowed: " << out.str();
    program.StopAndCheckExit();
}

// A client is recorded about 2 s after it starts: its request is confirmed a
// second later, then one probe finds it. 250 clients (a namespace each, a
// whole /24 pool) ask within a few seconds; they are confirmed as they come
// and probed side by side, so the last is recorded about 7 s after the first
// started. The bound leaves room for a slow machine; probing them one after
// another takes minutes. On a slow disk (each sync 20 ms, a busy hard disk)
// the program writes while later clients still ask: none may be lost to a
// full socket buffer meanwhile, and the writes must keep up with the joins.
constexpr TJoinCase JoinCases[] = {
    {"AfterBurstOf300Requests", 300, 0, 1, 0, 0, 15},
    {"DuringFloodOf1000RequestsASecond", 0, 1000, 1, 0, 0, 15},
    {"TwoHundredFiftyAtOnce", 0, 0, 250, 0, 0, 30},
    {"TwoHundredFiftyWithinTenSecondsOnASlowDisk", 0, 0, 250, 10000, 20, 45},
};
// Every pool fits the lab, and a flood's senders never claim a client's address.
static_assert(std::ranges::all_of(JoinCases, [](const TJoinCase& c) {
    return c.Clients <= MaxJoinClients &&
           ((c.Burst == 0 && c.FloodPerSecond == 0) || FirstLeasedHost + c.Clients <= FirstSender);
}));

INSTANTIATE_TEST_SUITE_P(Clients, FloodLabJoin, ::testing::ValuesIn(JoinCases),
                         [](const ::testing::TestParamInfo<TJoinCase>& info) { return std::string(info.param.Name); });

// 1,000 forged ARP replies a second addressed to the program's MAC and address,
// each from a new random MAC claiming a random address of the subnet (the live
// peers' included), while full scans fall due every minute: no forged MAC is
// ever stored, every scan finds the live peers at their true MACs, and the
// program does not grow with the forged MACs it meets. The flood starts once a
// quiet first scan has ended: a first scan costs memory of its own (probe
// threads, the list), later ones about none.
TEST(FloodLab, ForgedArpRepliesNeverBecomeDevices)
{
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("witness", 40);
    lab.AddPeer("printer", 41);
    lab.AddPeer("flooder", 200);
    const std::vector<std::string> live = {"witness", "printer", "flooder"};
    TArpForger arp(lab.Namespace("flooder"));
    ASSERT_TRUE(arp.Usable());

    const TDateTime firstDue = WholeSecondAhead(4);
    TFloodedProgram program(lab, CORVANE_PROGRAM_PATH, 1, firstDue);
    ASSERT_TRUE(program.Start({}));
    const pid_t pid = program.Program().Pid();
    const long rssStart = RssKb(pid);
    const bool scanned =
        WaitFor([&] { return program.NextScan() > firstDue + 5 * Second || !program.Program().Running(); }, 90s);
    const double quietScan = (Now() - firstDue) * 86400;
    const long rssQuiet = RssKb(pid);
    std::cout << "quiet full scan: " << quietScan << " s" << std::endl;
    RecordProperty("quiet_scan_seconds", std::to_string(quietScan));
    ASSERT_TRUE(scanned && program.Program().Running()) << program.Program().Log();

    const double floodSeconds = EnvSeconds("CORVANE_FLOOD_SECONDS", 0);
    const TMac scannerMac = StrToMAC(lab.ScannerMAC()).Bytes;
    const std::uint32_t scanner = StrToIPv4(lab.ScannerIP());
    std::mt19937 random(22);
    const auto started = std::chrono::steady_clock::now();
    // The next scan ends within two minutes, however the minute falls.
    const int limit = static_cast<int>(floodSeconds) + 120;
    TFlood flood(
        [&](int) { arp.Reply(RandomMac(random), LabAddress(2 + static_cast<int>(random() % 253)), scannerMac, scanner); },
        1000, 1000 * limit, std::chrono::seconds(limit));

    struct TScan {
        explicit TScan(TDateTime due) : Due(due) {}
        TDateTime Due;
        TDateTime Ended = 0;
        std::vector<TDateTime> LiveSeen; // as `live`
    };
    std::vector<TScan> scans{TScan(program.NextScan())};
    // Until a flooded scan has ended and the flood has lasted long enough, or
    // 40 s past a due time without the end of its scan.
    while (program.Program().Running() && Now() < scans.back().Due + 40 * Second &&
           (scans.size() < 2 || SecondsSince(started) < floodSeconds)) {
        if (const TDateTime next = program.NextScan(); next > scans.back().Due + 5 * Second) {
            TScan& scan = scans.back();
            scan.Ended = Now();
            for (const std::string& peer : live)
                scan.LiveSeen.push_back(program.LastSeen(lab.PeerMAC(peer)));
            scans.emplace_back(next);
        }
        std::this_thread::sleep_for(200ms);
    }
    const long rssEnd = RssKb(pid);
    flood.Stop();
    const double flooded = SecondsSince(started);
    scans.pop_back(); // the one still due

    std::set<std::string> allowed = {Utf8UpperCase(lab.ScannerMAC())};
    for (const std::string& peer : live)
        allowed.insert(Utf8UpperCase(lab.PeerMAC(peer)));
    std::vector<std::string> rows;
    // Empty only while the program writes (it has stored this computer).
    WaitFor([&] { return !(rows = program.Rows("SELECT HWADDR FROM DEVICE")).empty(); }, 10s);
    std::vector<std::string> forged;
    for (const std::string& mac : rows)
        if (!allowed.contains(mac))
            forged.push_back(mac);
    std::ostringstream out;
    out << std::fixed;
    out.precision(1);
    out << "forged replies: " << flood.Sent() << " in " << flooded << " s; flooded scans due/ended:";
    for (const TScan& scan : scans)
        out << ' ' << Clock(scan.Due) << '/' << Clock(scan.Ended);
    out << "; forged MACs stored: " << forged.size() << " of " << rows.size() << " devices; RSS "
        << rssStart / 1024.0 << " MB at the start, " << rssQuiet / 1024.0 << " MB after the quiet scan, "
        << rssEnd / 1024.0 << " MB at the end of the flood (+" << (rssEnd - rssQuiet) / 1024.0 << " MB)";
    std::cout << out.str() << std::endl;
    RecordProperty("forged_replies", out.str());
    RecordProperty("forged_macs_stored", static_cast<int>(forged.size()));
    RecordProperty("rss_growth_kb", static_cast<int>(rssEnd - rssQuiet));

    ASSERT_GE(scans.size(), 1u) << "a flooded full scan did not end within 40 s of its due time: " << out.str()
                                << program.Program().Log();
    EXPECT_TRUE(forged.empty()) << out.str() << "; first: " << (forged.empty() ? "" : forged.front());
    for (std::size_t i = 0; i < scans.size(); ++i)
        for (std::size_t p = 0; p < live.size(); ++p)
            EXPECT_GE(scans[i].LiveSeen[p], scans[i].Due - Second)
                << live[p] << " (" << lab.PeerMAC(live[p]) << ") not found at its MAC by flooded scan " << i + 1
                << ": " << out.str();
    EXPECT_LT(rssEnd - rssQuiet, 4 * 1024) << out.str();
    program.StopAndCheckExit();
}
