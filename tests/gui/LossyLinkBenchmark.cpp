// How many devices a full scan of the real program misses on a lossy or slow
// link, what it stores for an address that two MACs answer for, and how long a
// quiet scan takes. Any build of the program can be measured: it is started as
// the run command starts it (tests/support/LabProgram.h), one fresh lab and
// database for every scan, and only the DEVICE and ACTIVITY tables and the
// schedule saved at the end of the scan are read. Needs root (network
// namespaces); run by hand, never by ctest.
//
// Reproduce (as root, from a build of this tree; PROGRAM is the binary to
// measure, the build's own corvane64 when left out; an older commit's program is
// built in a worktree of it with -DCORVANE_TESTS=OFF, target corvane64):
//   cmake --build build/main -j 3 --target bench_lossy_link
//   build/main/tests/bench_lossy_link PROGRAM --cases loss40,wifi,loss20,clean,twomacs,quiet --scans 5 --trace
// A scan takes about 15 s, plus 2 s to build its lab (seeds: --seed, default 1).
// --trace prints, for every peer a scan missed, what became of the ARP frames
// and echoes about its address in the switch (tests/net/peers/lossyswitch.py).
//
// Cases:
//   loss40  30 peers behind a switch that loses 40 % of the frames to and from
//           each peer (each way, each frame and port on its own)
//   wifi    the same with 15 % loss and every frame delayed 500 ± 300 ms
//           (uniform) each way
//   loss20  the same as loss40 with 20 % loss
//   clean   the same switch losing and delaying nothing (a check of the lab)
//   twomacs on a plain bridge, every card answering ARP for every address of
//           its host (arp_ignore 0): a host with two cards and one address
//           (.40), one with two cards and an address on each (.44, .45), two
//           hosts that hold .50, and an ordinary peer
//   quiet   on a plain bridge, five peers: the time from the start to the
//           saved schedule that ends the scan
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::DbRows;
using corvane::test::TLabProgram;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.93.0";
constexpr int LossyPeers = 30;

struct TLossyCase {
    const char* Name;
    double Loss;
    int DelayMs;
    int JitterMs;
};
constexpr TLossyCase LossyCases[] = {
    {"loss40", 0.40, 0, 0},
    {"wifi", 0.15, 500, 300},
    {"loss20", 0.20, 0, 0},
    {"clean", 0, 0, 0},
};

struct TOptions {
    std::string Program;
    std::vector<std::string> Cases;
    int Scans = 5;
    int Seed = 1;
    bool Trace = false;
};

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::string Upper(const std::string& mac)
{
    return Utf8UpperCase(mac);
}

// Name look-ups of the program stay on the scanner's loopback, where nothing answers.
class TResolvConf {
public:
    explicit TResolvConf(const TNetLab& lab) : Dir_("/etc/netns/" + lab.ScannerNamespace())
    {
        std::filesystem::create_directories(Dir_);
        std::ofstream(Dir_ + "/resolv.conf") << "nameserver 127.0.0.1\n";
    }
    ~TResolvConf()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir_, ec);
        std::filesystem::remove(std::filesystem::path(Dir_).parent_path(), ec); // only when empty
    }

private:
    std::string Dir_;
};

// One full scan of the program in the lab's scanner namespace on a fresh database.
struct TScan {
    bool Ended = false;
    double Seconds = 0;
    std::vector<std::string> Devices;  // HWADDR
    std::vector<std::string> Activity; // HWADDR|IPADDR
    std::string Log;
};

TScan RunScan(const TNetLab& lab, const std::string& programPath)
{
    TScan scan;
    TLabProgram program(programPath);
    if (!program.Usable()) {
        scan.Log = program.Error();
        return scan;
    }
    const std::string dbFile = program.DatabaseFile();
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        db->WriteValue("GenIfName", std::string(TNetLab::ScannerInterface));
        // Nothing may look outside the lab.
        db->WriteValue("AdvOnlineRecog", false);
        db->WriteValue("AutoUpdateEnabled", false);
    }
    // The end of a scan saves the settings, with the next scan's time in them.
    const auto ended = [&] {
        const auto rows = DbRows(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        return !rows.empty() && !rows.front().empty() && rows.front().rfind("1899", 0) != 0;
    };
    const auto started = std::chrono::steady_clock::now();
    program.Start(lab.ScannerNamespace());
    WaitFor([&] { return ended() || !program.Running(); }, 600s);
    scan.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    scan.Ended = ended();
    scan.Devices = DbRows(dbFile, "SELECT HWADDR FROM DEVICE");
    scan.Activity = DbRows(dbFile, "SELECT HWADDR, IPADDR FROM ACTIVITY");
    program.Stop();
    scan.Log = program.Log();
    return scan;
}

// The lab's switch program, started in its namespace; false when it did not come up.
bool StartSwitch(TNetLab& lab, const std::vector<std::string>& ports, int seed, const std::vector<std::string>& trace,
                 pid_t& pid)
{
    std::string command = "exec ip netns exec " + lab.SwitchNamespace() + " python3 " + test::PeerScripts() +
                          "lossyswitch.py --seed " + std::to_string(seed);
    for (const std::string& t : trace)
        command += " --trace " + t;
    for (const std::string& p : ports)
        command += " " + p;
    pid = lab.Spawn("", command);
    return WaitFor([&] { return lab.Log("").find("ready") != std::string::npos; }, 10s);
}

// The switch's closing counts ("counts in=... lost=..."), once it has ended.
std::string StopSwitch(TNetLab& lab, pid_t pid)
{
    lab.Kill(pid);
    const std::string log = lab.Log("");
    const auto at = log.rfind("counts ");
    return at == std::string::npos ? "(no counts)" : log.substr(at + 7, log.find('\n', at) - at - 7);
}

std::string Fixed(double value, int digits = 1)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Summary(const std::vector<double>& seconds)
{
    if (seconds.empty())
        return "-";
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    double sum = 0;
    for (double s : seconds)
        sum += s;
    return "mean " + Fixed(sum / seconds.size()) + " s (" + Fixed(*low) + "-" + Fixed(*high) + ")";
}

// 30 peers behind the lossy switch, `scans` times; prints each scan and the sum.
void MeasureLossy(const TOptions& options, const TLossyCase& link, int caseSeed)
{
    int missedAll = 0;
    int wrongAll = 0;
    int unended = 0;
    std::vector<double> seconds;
    for (int run = 0; run < options.Scans; ++run) {
        TNetLab lab(Prefix, 1, TNetLab::TLink::Ports);
        if (!lab.Usable()) {
            std::cout << "lab: " << lab.Error() << "\n";
            return;
        }
        TResolvConf resolv(lab);
        std::map<std::string, std::string> macOf;  // IP -> MAC
        std::map<std::string, std::string> portOf; // IP -> switch port
        for (int i = 0; i < LossyPeers; ++i) {
            const std::string name = "p" + std::to_string(i);
            lab.AddPeer(name, 10 + 7 * i);
            macOf[lab.PeerIP(name)] = Upper(lab.PeerMAC(name));
        }
        const std::vector<std::string> links = lab.Ports();
        std::vector<std::string> ports = {links.front() + ":0"};
        std::vector<std::string> trace;
        for (int i = 0; i < LossyPeers; ++i) {
            const std::string ip = lab.PeerIP("p" + std::to_string(i));
            const std::string& port = links[static_cast<std::size_t>(i) + 1];
            portOf[ip] = port;
            ports.push_back(port + ":" + Fixed(link.Loss, 2) + ":" + std::to_string(link.DelayMs) + ":" +
                            std::to_string(link.JitterMs));
            if (options.Trace)
                trace.push_back(ip + "=" + port);
        }
        pid_t sw = -1;
        const int seed = caseSeed + run;
        if (!StartSwitch(lab, ports, seed, trace, sw)) {
            std::cout << "switch did not start: " << lab.Log("") << "\n";
            return;
        }
        const TScan scan = RunScan(lab, options.Program);
        const std::string counts = StopSwitch(lab, sw);

        const std::set<std::string> devices(scan.Devices.begin(), scan.Devices.end());
        std::vector<std::string> missed;
        for (const auto& [ip, mac] : macOf)
            if (!devices.count(mac))
                missed.push_back(ip);
        // Any MAC stored for a peer's address but its own, or not of the lab at all.
        std::vector<std::string> wrong;
        for (const std::string& row : scan.Activity) {
            const auto bar = row.find('|');
            const std::string mac = row.substr(0, bar), ip = row.substr(bar + 1);
            const bool scanner = ip == lab.ScannerIP() && mac == Upper(lab.ScannerMAC());
            if (!scanner && (!macOf.count(ip) || macOf[ip] != mac))
                wrong.push_back(row);
        }
        for (const std::string& mac : devices) {
            bool ours = mac == Upper(lab.ScannerMAC());
            for (const auto& [ip, peerMac] : macOf)
                ours = ours || peerMac == mac;
            if (!ours)
                wrong.push_back("DEVICE " + mac);
        }
        missedAll += static_cast<int>(missed.size());
        wrongAll += static_cast<int>(wrong.size());
        unended += scan.Ended ? 0 : 1;
        if (scan.Ended)
            seconds.push_back(scan.Seconds);
        std::cout << link.Name << " scan " << run + 1 << "/" << options.Scans << " seed " << seed << ": missed "
                  << missed.size() << " of " << LossyPeers;
        for (const std::string& ip : missed)
            std::cout << " " << ip.substr(ip.rfind('.') + 1);
        std::cout << "; wrong " << wrong.size();
        for (const std::string& w : wrong)
            std::cout << " [" << w << "]";
        std::cout << "; " << (scan.Ended ? "scan " + Fixed(scan.Seconds) + " s" : "NO END SEEN") << "; switch "
                  << counts << std::endl;
        if (!scan.Ended)
            std::cout << scan.Log << "\n";
        if (options.Trace) {
            const std::string log = lab.Log("");
            for (const std::string& ip : missed) {
                std::cout << "  trace of " << ip << " (port " << portOf[ip] << ", MAC " << macOf[ip] << "):\n";
                std::stringstream in(log);
                for (std::string line; std::getline(in, line);)
                    if (line.find(" " + ip + " ") != std::string::npos)
                        std::cout << "    " << line << "\n";
            }
        }
    }
    std::cout << "== " << link.Name << ": missed " << missedAll << " of " << LossyPeers * options.Scans << " ("
              << options.Scans << " scans of " << LossyPeers << " peers), wrong MACs " << wrongAll
              << ", scans without an end " << unended << ", scan time " << Summary(seconds) << std::endl;
}

// Two MACs answer for one address: hosts with two cards, and two hosts that
// hold one address. ACTIVITY keeps the address a MAC was first seen with in
// the hour, so each MAC of a group stored is shown with that address.
void MeasureTwoMacs(const TOptions& options)
{
    struct TGroup {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Macs; // (MAC, label)
    };
    std::map<std::string, std::map<std::string, int>> outcomes; // group -> what was stored -> scans
    for (int run = 0; run < options.Scans; ++run) {
        TNetLab lab(Prefix);
        if (!lab.Usable()) {
            std::cout << "lab: " << lab.Error() << "\n";
            return;
        }
        TResolvConf resolv(lab);
        const std::string net = Prefix;
        // Linux's defaults, said out loud: every card answers ARP for every address of its host.
        const std::string anyCard = "sysctl -qw net.ipv4.conf.all.arp_ignore=0 net.ipv4.conf.all.arp_filter=0 "
                                    "net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0";
        // Two cards, one address on the first.
        lab.AddPeer("one", 40);
        const std::string oneSecond = "02:16:3e:93:00:41";
        lab.AddCard("one", "eth1", oneSecond);
        lab.Exec("one", anyCard);
        // Two cards with an address each.
        lab.AddPeer("dual", 44);
        const std::string dualSecond = "02:16:3e:93:00:45";
        lab.AddCard("dual", "eth1", dualSecond);
        lab.Exec("dual", anyCard + " && ip addr add " + net + ".45/24 dev eth1");
        // One address, two hosts.
        lab.AddPeer("twinA", 50);
        lab.AddPeer("twinB", 50, "02:16:3e:93:00:50");
        lab.AddPeer("plain", 60);
        const std::vector<TGroup> groups = {
            {"one(.40 on eth0; eth1 no address)", {{Upper(lab.PeerMAC("one")), "eth0"}, {Upper(oneSecond), "eth1"}}},
            {"dual(.44 eth0, .45 eth1)", {{Upper(lab.PeerMAC("dual")), "eth0"}, {Upper(dualSecond), "eth1"}}},
            {"twins(.50 on A and B)", {{Upper(lab.PeerMAC("twinA")), "A"}, {Upper(lab.PeerMAC("twinB")), "B"}}},
            {"plain(.60)", {{Upper(lab.PeerMAC("plain")), "own"}}},
        };

        const TScan scan = RunScan(lab, options.Program);
        const std::set<std::string> devices(scan.Devices.begin(), scan.Devices.end());
        std::map<std::string, std::string> firstIp;
        for (const std::string& row : scan.Activity) {
            const auto bar = row.find('|');
            firstIp[row.substr(0, bar)] = row.substr(row.rfind('.'));
        }
        std::cout << "twomacs scan " << run + 1 << "/" << options.Scans << ":";
        for (const TGroup& group : groups) {
            std::string what;
            for (const auto& [mac, label] : group.Macs)
                if (devices.count(mac))
                    what += (what.empty() ? "" : " ") + label + "@" + (firstIp.count(mac) ? firstIp[mac] : "?");
            if (what.empty())
                what = "none";
            ++outcomes[group.Name][what];
            std::cout << " " << group.Name << "=" << what << ";";
        }
        std::cout << " " << (scan.Ended ? "scan " + Fixed(scan.Seconds) + " s" : "NO END SEEN") << std::endl;
    }
    std::cout << "== twomacs (" << options.Scans << " scans):";
    for (const auto& [group, counts] : outcomes) {
        std::cout << " " << group << ":";
        for (const auto& [what, n] : counts)
            std::cout << " " << what << " x" << n;
        std::cout << ";";
    }
    std::cout << std::endl;
}

// A quiet scan: five peers on a plain bridge.
void MeasureQuiet(const TOptions& options)
{
    std::vector<double> seconds;
    int missedAll = 0;
    for (int run = 0; run < options.Scans; ++run) {
        TNetLab lab(Prefix);
        if (!lab.Usable()) {
            std::cout << "lab: " << lab.Error() << "\n";
            return;
        }
        TResolvConf resolv(lab);
        std::set<std::string> macs;
        for (int i = 0; i < 5; ++i) {
            lab.AddPeer("q" + std::to_string(i), 20 + i);
            macs.insert(Upper(lab.PeerMAC("q" + std::to_string(i))));
        }
        const TScan scan = RunScan(lab, options.Program);
        int missed = 0;
        for (const std::string& mac : macs)
            missed += std::count(scan.Devices.begin(), scan.Devices.end(), mac) ? 0 : 1;
        missedAll += missed;
        if (scan.Ended)
            seconds.push_back(scan.Seconds);
        std::cout << "quiet scan " << run + 1 << "/" << options.Scans << ": "
                  << (scan.Ended ? Fixed(scan.Seconds) + " s" : "NO END SEEN") << ", missed " << missed << " of 5"
                  << std::endl;
    }
    std::cout << "== quiet: " << Summary(seconds) << " over " << seconds.size() << " scans, missed " << missedAll
              << std::endl;
}

int Usage()
{
    std::cerr << "usage: bench_lossy_link [PROGRAM] [--cases loss40,wifi,loss20,clean,twomacs,quiet] [--scans N] "
                 "[--seed N] [--trace]\n(PROGRAM: the binary to measure; else $CORVANE_PROGRAM; else this build's)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
#ifdef CORVANE_PROGRAM_PATH
    options.Program = CORVANE_PROGRAM_PATH;
#endif
    if (const char* env = std::getenv("CORVANE_PROGRAM"))
        options.Program = env;
    options.Cases = {"loss40", "wifi", "twomacs", "quiet"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--cases" && more)
            options.Cases = Split(argv[++i], ',');
        else if (arg == "--scans" && more)
            options.Scans = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seed" && more)
            options.Seed = std::atoi(argv[++i]);
        else if (arg == "--trace")
            options.Trace = true;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            options.Program = arg;
    }
    if (options.Program.empty() || !std::filesystem::exists(options.Program))
        return Usage();
    if (geteuid() != 0) {
        std::cerr << "needs root (network namespaces, and a copy of the program with file capabilities)\n";
        return 77;
    }
    std::cout << "program " << options.Program << ", " << options.Scans << " scans a case, seed " << options.Seed
              << std::endl;
    for (const std::string& name : options.Cases) {
        bool known = false;
        for (std::size_t i = 0; i < std::size(LossyCases); ++i)
            if (name == LossyCases[i].Name) {
                MeasureLossy(options, LossyCases[i], options.Seed * 1000 + static_cast<int>(i) * 100);
                known = true;
            }
        if (name == "twomacs")
            MeasureTwoMacs(options);
        else if (name == "quiet")
            MeasureQuiet(options);
        else if (!known)
            return Usage();
    }
    return 0;
}
