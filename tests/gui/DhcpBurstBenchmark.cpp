// How many of N DHCP clients that join together the real program records, how
// soon after each one's lease, and whether its DHCP socket overflows. Each run
// builds a fresh join lab (tests/gui/DhcpJoinLab.h, as the flood lab's join
// cases: a DHCP server, a witness peer, N busybox udhcpc clients) and starts
// the program on a fresh database as the run command starts it
// (tests/support/LabProgram.h), its DHCP listener on, the 30-minute interval
// and nothing scheduled; then the clients start, all at once unless spread
// (--spread-ms). Any build of the program can be measured. Needs root and
// strace; run by hand, never by ctest.
//
// Reproduce (as root, from a build of this tree; PROGRAM is the binary to
// measure, the build's own corvane64 when left out; an older commit's program
// is built from `git archive <commit>` with -DCORVANE_TESTS=OFF, target corvane64):
//   cmake --build build/main -j 3 --target bench_dhcp_burst
//   build/main/tests/bench_dhcp_burst PROGRAM --clients 250 --runs 3
//   build/main/tests/bench_dhcp_burst PROGRAM --clients 150 --runs 3 --sync-delay-ms 20
//   build/main/tests/bench_dhcp_burst PROGRAM --clients 150 --sync-delay-ms 100 --wait 120
//   build/main/tests/bench_dhcp_burst PROGRAM --clients 250 --runs 3 --spread-ms 10000 --sync-delay-ms 20 --wait 90
// Building the lab of 250 clients takes about 15 s. The last line is the
// flood lab's slow-disk case: requests that come while the program writes.
//
// Per run: the clients recorded of those started; from each client's lease
// (its udhcpc script ran "bound") to the first poll (every 100 ms) that finds
// its MAC in the DEVICE table: min, median, max; from the first client's start
// to the last record; the datagrams the program's DHCP socket dropped; the
// program's main-thread fdatasync and fsync calls from just before the clients
// start until 2 s after the last record, and per device recorded. They are
// counted by strace attached to the main thread alone (its pid, without -f),
// which stops that thread at each of its system calls; --sync-delay-ms D
// makes strace hold each of those syncs D ms more, as a slow disk would.
// --spread-ms T starts the clients one after another over T ms instead of at
// once: requests that arrive while the program is busy with earlier ones.
// While slowed syncs keep the program committing back to back, SQLite holds the
// file's write lock through each commit's syncs, and a poll can find it locked
// for seconds: the first and median times then come late, the last one hardly.
#include "base/Unicode.h"
#include "tests/gui/DhcpJoinLab.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.87.0"; // as the flood lab's

struct TOptions {
    std::string Program;
    int Clients = MaxJoinClients;
    int Runs = 1;
    int SyncDelayMs = 0;
    int SpreadMs = 0;
    double Wait = 60;
};

struct TRun {
    int Recorded = 0;
    std::vector<double> LeaseToRecord;
    long Drops = -1;
    int Fdatasyncs = 0;
    int Fsyncs = 0;
};

double EpochSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Fixed(double value, int digits = 1)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    return Fixed(one, 2) + " " + Fixed(five, 2) + " " + Fixed(fifteen, 2);
}

// "min a s, median b s, max c s", or "-" when empty.
std::string Spread(std::vector<double> values)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return "min " + Fixed(values.front(), 2) + " s, median " + Fixed(median, 2) + " s, max " +
           Fixed(values.back(), 2) + " s";
}

TRun Measure(const TOptions& options, int run)
{
    TRun result;
    const auto building = std::chrono::steady_clock::now();
    TNetLab lab(Prefix);
    if (!lab.Usable()) {
        std::cout << "lab: " << lab.Error() << std::endl;
        return result;
    }
    std::set<std::string> clients;
    if (const auto built = BuildJoinLab(lab, options.Clients, clients); !built) {
        std::cout << built.message() << std::endl;
        return result;
    }
    TFloodedProgram program(lab, options.Program, 30, 0);
    if (const auto started = program.Start({}); !started) {
        std::cout << started.message() << std::endl;
        return result;
    }
    const double buildSeconds = SecondsSince(building);
    const pid_t pid = program.Process();
    if (pid <= 0) {
        std::cout << "the program's process was not found in the lab" << std::endl;
        return result;
    }
    TSyncTracer syncs(lab, pid, options.SyncDelayMs);
    if (const auto attached = syncs.Attached(); !attached) {
        std::cout << attached.message() << std::endl;
        return result;
    }

    const auto joined = std::chrono::steady_clock::now();
    const double joinedEpoch = EpochSeconds();
    TJoin join(lab, options.Clients, std::chrono::milliseconds(options.SpreadMs));
    const std::map<std::string, double> recorded = program.WatchRecords(clients, joined, options.Wait);
    const double started = join.Wait();
    double last = 0;
    for (const auto& [mac, at] : recorded)
        last = std::max(last, at);
    // The last device's own writes after its record.
    if (recorded.size() == clients.size())
        std::this_thread::sleep_for(2s);
    result.Drops = DhcpSocketDrops(lab);
    syncs.Stop();
    result.Fdatasyncs = syncs.Calls("fdatasync");
    result.Fsyncs = syncs.Calls("fsync");
    result.Recorded = static_cast<int>(recorded.size());
    const std::map<std::string, double> bound = BoundTimes(lab);
    for (const auto& [mac, at] : recorded)
        if (const auto it = bound.find(mac); it != bound.end())
            result.LeaseToRecord.push_back(joinedEpoch + at - it->second);
    const bool running = program.Program().Running();

    const double perDevice = result.Recorded ? double(result.Fdatasyncs + result.Fsyncs) / result.Recorded : 0;
    std::cout << "run " << run << "/" << options.Runs << " (load " << LoadAverage() << "): lab built in "
              << Fixed(buildSeconds) << " s; " << options.Clients << " clients started within " << Fixed(started)
              << " s, " << bound.size() << " bound, " << Leases(lab) << " leases\n  recorded " << result.Recorded
              << "/" << options.Clients << "; lease->record " << Spread(result.LeaseToRecord)
              << "; first start->last record " << Fixed(last) << " s (waited up to " << Fixed(options.Wait)
              << " s)\n  DHCP socket drops " << result.Drops << "; main thread fdatasync " << result.Fdatasyncs
              << ", fsync " << result.Fsyncs << " (" << Fixed(perDevice, 2) << " a recorded device)"
              << (running ? "" : "; THE PROGRAM ENDED") << std::endl;
    if (!running)
        std::cout << program.Program().Log() << std::endl;
    return result;
}

int Usage()
{
    std::cerr << "usage: bench_dhcp_burst [PROGRAM] [--clients N (1-" << MaxJoinClients
              << ", default 250)] [--runs R] [--sync-delay-ms D] [--spread-ms T] [--wait S (default 60)]\n"
                 "(PROGRAM: the binary to measure; else $CORVANE_PROGRAM; else this build's)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (const char* env = std::getenv("CORVANE_PROGRAM"))
        options.Program = env;
#ifdef CORVANE_PROGRAM_PATH
    else
        options.Program = CORVANE_PROGRAM_PATH;
#endif
    const std::map<std::string, int*> counts = {
        {"--clients", &options.Clients}, {"--runs", &options.Runs}, {"--sync-delay-ms", &options.SyncDelayMs},
        {"--spread-ms", &options.SpreadMs}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (counts.contains(arg) && i + 1 < argc)
            *counts.at(arg) = std::atoi(argv[++i]);
        else if (arg == "--wait" && i + 1 < argc)
            options.Wait = std::atof(argv[++i]);
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            options.Program = arg;
    }
    if (options.Program.empty() || !std::filesystem::exists(options.Program) || options.Clients < 1 ||
        options.Clients > MaxJoinClients || options.Runs < 1 || options.SyncDelayMs < 0 || options.SpreadMs < 0 ||
        options.Wait <= 0)
        return Usage();
    if (geteuid() != 0) {
        std::cerr << "needs root (network namespaces, a copy of the program with file capabilities, strace)\n";
        return 77;
    }
    std::cout << "program " << options.Program << ", " << options.Clients << " clients, " << options.Runs
              << " runs, main-thread syncs delayed " << options.SyncDelayMs << " ms" << std::endl;
    std::vector<double> leaseToRecord;
    int recorded = 0;
    int syncs = 0;
    long drops = 0;
    for (int run = 1; run <= options.Runs; ++run) {
        const TRun result = Measure(options, run);
        leaseToRecord.insert(leaseToRecord.end(), result.LeaseToRecord.begin(), result.LeaseToRecord.end());
        recorded += result.Recorded;
        syncs += result.Fdatasyncs + result.Fsyncs;
        drops += std::max(0L, result.Drops);
    }
    std::cout << "== recorded " << recorded << " of " << options.Clients * options.Runs << "; lease->record "
              << Spread(leaseToRecord) << "; DHCP socket drops " << drops << "; main-thread syncs "
              << Fixed(recorded ? double(syncs) / recorded : 0, 2) << " a recorded device (load " << LoadAverage()
              << ")" << std::endl;
    return 0;
}
