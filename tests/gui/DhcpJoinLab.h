// Many real DHCP clients joining a lab at once, and the real program watching
// them with its DHCP listener on: shared by the flood lab and the DHCP burst
// benchmark, so that the benchmark measures exactly what the lab checks.
//
// The lab's /24: the scanner (the program) at .1, the DHCP server (dnsmasq) at
// .2, its pool from .3 up (a full pool of 250 clients ends at .252), a flooder
// at .253 and a witness peer at .254, both outside any pool.
#pragma once
#include "base/Clock.h"
#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

constexpr int FirstLeasedHost = 3;
constexpr int MaxJoinClients = 250;
constexpr int FlooderHost = 253;
constexpr int WitnessHost = 254;

// Where the lab's clients note every lease they take: "<seconds since the
// epoch> <MAC> <address>" a line.
inline std::string BoundLog(const TNetLab& lab)
{
    return lab.Dir() + "/bound.log";
}

// A DHCP server (dnsmasq) at .2 leasing .<first> to .<last>, and the script
// with which busybox udhcpc clients of the lab take their lease.
inline ::testing::AssertionResult StartDhcpServer(TNetLab& lab, int first, int last)
{
    lab.AddPeer("dhcpd", 2);
    const std::string dir = lab.Dir();
    const std::string net = lab.Subnet() + ".";
    lab.Spawn("dhcpd", "exec dnsmasq -k -C /dev/null --port=0 --interface=eth0 --bind-interfaces --no-ping "
                       "--dhcp-range=" + net + std::to_string(first) + "," + net + std::to_string(last) +
                           ",255.255.255.0,1h --dhcp-leasefile=" + dir + "/leases --pid-file=" + dir + "/dnsmasq.pid");
    if (!lab.WaitUntil("dhcpd", "ss -Hlnu | grep -q ':67 '", 20000))
        return ::testing::AssertionFailure() << "no DHCP server: " << lab.Log("dhcpd");
    // The client's own MAC, as /sys of its namespace shows it.
    std::ofstream(dir + "/udhcpc.sh")
        << "#!/bin/sh\ncase \"$1\" in bound|renew) ip addr add \"$ip/24\" dev \"$interface\";; esac\n"
        << "[ \"$1\" = bound ] && echo \"$(date +%s.%N) $(cat /sys/class/net/$interface/address) $ip\" >> "
        << BoundLog(lab) << "\nexit 0\n";
    chmod((dir + "/udhcpc.sh").c_str(), 0755);
    return ::testing::AssertionSuccess();
}

// Starts a real DHCP client in a bare peer's namespace.
inline void JoinClient(TNetLab& lab, const std::string& peer)
{
    lab.Spawn(peer, "exec busybox udhcpc -f -i eth0 -s " + lab.Dir() + "/udhcpc.sh");
}

inline std::string ClientName(int i)
{
    return "client" + std::to_string(i);
}

inline std::string ClientMac(int i)
{
    char text[24];
    std::snprintf(text, sizeof text, "00:16:3e:87:cc:%02x", static_cast<unsigned>(i) & 0xFF);
    return text;
}

// The join lab: the witness, the DHCP server with a pool just big enough, and
// `clients` bare namespaces for the clients (not started); `macs` gets their
// MACs as the program stores them.
inline ::testing::AssertionResult BuildJoinLab(TNetLab& lab, int clients, std::set<std::string>& macs)
{
    if (clients < 1 || clients > MaxJoinClients)
        return ::testing::AssertionFailure() << clients << " clients do not fit the pool";
    lab.AddPeer("witness", WitnessHost);
    if (auto server = StartDhcpServer(lab, FirstLeasedHost, FirstLeasedHost + clients - 1); !server)
        return server;
    for (int i = 0; i < clients; ++i) {
        lab.AddBarePeer(ClientName(i), ClientMac(i));
        macs.insert(Utf8UpperCase(ClientMac(i)));
    }
    return ::testing::AssertionSuccess();
}

// Starts the clients, the i-th `spread` * i / `clients` after the first, from
// a thread of its own: the caller watches the program meanwhile, and touches
// the lab no more until Wait().
class TJoin {
public:
    TJoin(TNetLab& lab, int clients, std::chrono::milliseconds spread)
        : Thread_([&lab, clients, spread, this] {
              const auto start = std::chrono::steady_clock::now();
              for (int i = 0; i < clients; ++i) {
                  std::this_thread::sleep_until(start + spread * i / clients);
                  JoinClient(lab, ClientName(i));
              }
              Seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          })
    {
    }

    // The seconds from the first client's start to the last one's.
    double Wait()
    {
        if (Thread_.joinable())
            Thread_.join();
        return Seconds_;
    }

private:
    double Seconds_ = 0;
    std::jthread Thread_;
};

// The leases the lab's DHCP server has handed out.
inline int Leases(const TNetLab& lab)
{
    std::ifstream in(lab.Dir() + "/leases");
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

// The address leased to a MAC ("-" when it has none); dnsmasq writes
// "expiry mac ip name client-id" a line.
inline std::string LeasedAddress(const TNetLab& lab, const std::string& mac)
{
    std::ifstream in(lab.Dir() + "/leases");
    std::string expiry, leased, ip, rest;
    while (in >> expiry >> leased >> ip && std::getline(in, rest))
        if (Utf8UpperCase(leased) == Utf8UpperCase(mac))
            return ip;
    return "-";
}

// When each client (by MAC as the program stores it) first took its lease, in
// seconds since the epoch.
inline std::map<std::string, double> BoundTimes(const TNetLab& lab)
{
    std::map<std::string, double> times;
    std::ifstream in(BoundLog(lab));
    std::string mac, ip;
    for (double at = 0; in >> at >> mac >> ip;)
        times.emplace(Utf8UpperCase(mac), at);
    return times;
}

// The datagrams the scanner's kernel dropped at the program's DHCP socket (UDP
// port 67) for want of room in its buffer: the socket's own counter, which no
// other socket's drops reach. -1 when nothing holds the port.
inline long DhcpSocketDrops(TNetLab& lab)
{
    return lab.UdpDrops("", 67);
}

// The program in the lab's scanner namespace with the DHCP listener on and an
// alert command that notes the time of every alert.
class TFloodedProgram {
public:
    TFloodedProgram(TNetLab& lab, const std::string& programPath, int interval, TDateTime due)
        : Lab_(lab), Program_(programPath), Name_(std::filesystem::path(programPath).filename())
    {
        if (!Program_.Usable())
            return;
        AlertLog_ = Program_.UserRoot() + "/alerts.log";
        const std::string script = Program_.UserRoot() + "/alert.sh";
        std::ofstream(script) << "#!/bin/sh\ndate +%s.%N >> " << AlertLog_ << "\n";
        chmod(script.c_str(), 0755);
        std::unique_ptr<TDatabase> db = TDatabase::Open(Program_.DatabaseFile());
        db->WriteValue("GenIfName", std::string(TNetLab::ScannerInterface));
        db->WriteValue("GenMaxThreads", 128);
        db->WriteValue("GenRescanFreq", interval);
        db->WriteValue("GenNextRescan", TSettingValue::FromDateTime(due));
        db->WriteValue("GenExecCommand", script);
        db->WriteValue("AdvOnlineRecog", false);
        db->WriteValue("AdvDhcpMonitor", true);
        db->WriteValue("AutoUpdateEnabled", false);
    }

    TLabProgram& Program() { return Program_; }

    // The program's own process once started: TLabProgram reaches it through
    // `ip netns exec`, setpriv and env, so it is found by what runs in the
    // scanner's namespace. -1 unless exactly one is found.
    pid_t Process() const
    {
        struct stat ns {};
        if (stat(("/run/netns/" + Lab_.ScannerNamespace()).c_str(), &ns) != 0)
            return -1;
        std::vector<pid_t> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename();
            struct stat its {};
            std::error_code unreadable;
            const auto exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
            if (pid.find_first_not_of("0123456789") == std::string::npos && !unreadable && exe.filename() == Name_ &&
                stat((entry.path() / "ns/net").c_str(), &its) == 0 && its.st_ino == ns.st_ino && its.st_dev == ns.st_dev)
                found.push_back(std::stoi(pid));
        }
        return found.size() == 1 ? found.front() : -1;
    }

    // Starts it (with `args`) and waits until its listener has its port.
    ::testing::AssertionResult Start(const std::vector<std::string>& args)
    {
        if (!Program_.Usable())
            return ::testing::AssertionFailure() << Program_.Error();
        Program_.Start(Lab_.ScannerNamespace(), args);
        if (!Lab_.WaitUntil("", "ss -Hlnu | grep -q ':67 '", 10000))
            return ::testing::AssertionFailure() << "no listener: " << Program_.Log();
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> Rows(const std::string& sql) const { return DbRows(Program_.DatabaseFile(), sql); }

    // The saved time of the next scan (0 while none is saved).
    TDateTime NextScan() const
    {
        const auto rows = Rows("SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        return rows.empty() ? 0 : TextToDateTime(rows.front());
    }

    TDateTime LastSeen(const std::string& mac) const
    {
        const auto rows = Rows("SELECT LAST_SEEN FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(mac) + "'");
        return rows.empty() ? 0 : TextToDateTime(rows.front());
    }

    // The times (seconds since the epoch) of the alerts so far.
    std::vector<double> Alerts() const
    {
        std::vector<double> times;
        std::ifstream in(AlertLog_);
        for (double t = 0; in >> t;)
            times.push_back(t);
        return times;
    }

    // Polls the DEVICE table until every MAC of `macs` is in it, the program has
    // ended or `wait` seconds have passed; returns each MAC found with the
    // seconds from `since` to the poll that first saw it.
    std::map<std::string, double> WatchRecords(const std::set<std::string>& macs,
                                               std::chrono::steady_clock::time_point since, double wait)
    {
        std::map<std::string, double> recorded;
        WaitFor(
            [&] {
                const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
                for (const std::string& mac : Rows("SELECT HWADDR FROM DEVICE"))
                    if (macs.contains(mac))
                        recorded.emplace(mac, at);
                return recorded.size() == macs.size() || !Program_.Running();
            },
            std::chrono::milliseconds(static_cast<long long>(wait * 1000)));
        return recorded;
    }

    void StopAndCheckExit()
    {
        const int status = Program_.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Program_.Log();
    }

private:
    TNetLab& Lab_;
    TLabProgram Program_;
    std::string Name_;
    std::string AlertLog_;
};

// strace attached to one thread of a process, the main thread when given the
// process's pid (no -f): counts that thread's disk syncs (fdatasync, fsync)
// and, with a delay, holds each of them that much longer, as a slow disk
// would. It stops the thread at every system call, slowing it a little more.
class TSyncTracer {
public:
    TSyncTracer(TNetLab& lab, pid_t thread, int delayMs) : Lab_(lab), File_(lab.Dir() + "/syncs.strace")
    {
        if (thread <= 0)
            return;
        std::string command =
            "exec strace -qq -p " + std::to_string(thread) + " -e trace=fdatasync,fsync -o " + File_;
        if (delayMs > 0)
            command += " -e inject=fdatasync,fsync:delay_enter=" + std::to_string(delayMs * 1000);
        Pid_ = lab.Spawn("", command);
        Attached_ = WaitFor([thread] { return Traced(thread); }, std::chrono::seconds(10));
    }
    ~TSyncTracer() { Stop(); }
    TSyncTracer(const TSyncTracer&) = delete;
    TSyncTracer& operator=(const TSyncTracer&) = delete;

    ::testing::AssertionResult Attached() const
    {
        if (Attached_)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "strace did not attach: " << Lab_.Log("");
    }

    // Detaches; the counts are complete from then on.
    void Stop() { Lab_.Kill(Pid_); }

    // The calls of one name so far ("fdatasync(12) = 0" a line).
    int Calls(const std::string& name) const
    {
        std::ifstream in(File_);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.rfind(name + "(", 0) == 0 ? 1 : 0;
        return count;
    }

private:
    static bool Traced(pid_t thread)
    {
        std::ifstream in("/proc/" + std::to_string(thread) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + 10) != 0;
        return false;
    }

    TNetLab& Lab_;
    std::string File_;
    pid_t Pid_ = -1;
    bool Attached_ = false;
};

}
