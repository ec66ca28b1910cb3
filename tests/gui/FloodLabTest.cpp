// The real program, started as the run command starts it (file capabilities
// CAP_NET_RAW and CAP_NET_BIND_SERVICE, not root), in a lab with a hostile peer
// that floods the link: ARP requests from random senders must not stop the
// scheduled scans, forged DHCP requests must not hide a real client nor put a
// MAC of their choice into the program. Needs root.
//
// A full scan shows as a new last-seen time of a peer that only full scans
// probe, its end as a newly saved schedule; an alert as a line that the alert
// command appends to a file.
#include "base/Clock.h"
#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/net/DhcpForger.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::DbRows;
using corvane::test::DhcpRequestFor;
using corvane::test::TDhcpForger;
using corvane::test::TLabProgram;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.87.0";
constexpr double Second = 1.0 / 86400;
using TMac = std::array<std::uint8_t, 6>;

// A unicast, globally administered MAC (so no approval rule applies to it).
TMac RandomMac(std::mt19937& random)
{
    TMac mac;
    for (std::uint8_t& b : mac)
        b = static_cast<std::uint8_t>(random());
    mac[0] &= 0xFC;
    return mac;
}

// An address of the lab's /24 in network byte order.
std::uint32_t LabAddress(int host)
{
    return StrToIPv4(std::string(Prefix) + "." + std::to_string(host));
}

// Sends raw ARP requests from a peer's namespace: the socket is made there
// (it stays there) and bound to the peer's eth0.
class TArpForger {
public:
    explicit TArpForger(const std::string& ns)
    {
        test::InNamespace(ns, [this] {
            Fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
            sockaddr_ll at{};
            at.sll_family = AF_PACKET;
            at.sll_protocol = htons(ETH_P_ARP);
            at.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
            if (Fd_ >= 0 && (at.sll_ifindex == 0 || bind(Fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)) {
                close(Fd_);
                Fd_ = -1;
            }
        });
    }
    ~TArpForger()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    TArpForger(const TArpForger&) = delete;
    TArpForger& operator=(const TArpForger&) = delete;

    bool Usable() const { return Fd_ >= 0; }

    // A broadcast "who has `target`" from `senderMac` at `sender` (addresses in
    // network byte order). The Ethernet source stays the peer's own, so the
    // lab's bridge learns no forged MAC.
    bool Request(const TMac& senderMac, std::uint32_t sender, std::uint32_t target)
    {
        std::array<std::uint8_t, 42> frame{};
        std::fill_n(frame.begin(), 6, 0xFF); // destination: broadcast; source: filled in below
        frame[12] = 0x08;
        frame[13] = 0x06;
        const std::uint8_t header[] = {0, 1, 8, 0, 6, 4, 0, 1}; // Ethernet, IPv4, request
        std::copy(std::begin(header), std::end(header), frame.begin() + 14);
        std::copy(senderMac.begin(), senderMac.end(), frame.begin() + 22);
        std::memcpy(frame.data() + 28, &sender, 4);
        std::memcpy(frame.data() + 38, &target, 4);
        sockaddr_ll self{};
        socklen_t length = sizeof self;
        if (getsockname(Fd_, reinterpret_cast<sockaddr*>(&self), &length) != 0)
            return false;
        std::copy_n(self.sll_addr, 6, frame.begin() + 6);
        return send(Fd_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    }

private:
    int Fd_ = -1;
};

// Calls send(i) for i = 0, 1, ... at about `perSecond` on a thread of its own,
// until `count` calls, `limit` or Stop(): a flood that always ends by itself.
class TFlood {
public:
    TFlood(std::function<void(int)> send, int perSecond, int count, std::chrono::seconds limit)
        : Thread_([this, send = std::move(send), perSecond, count, limit] {
              const auto start = std::chrono::steady_clock::now();
              for (int i = 0; i < count && !Stop_; ++i) {
                  const auto due = start + std::chrono::nanoseconds(1'000'000'000LL * i / perSecond);
                  if (due - start >= limit)
                      break;
                  std::this_thread::sleep_until(due);
                  send(i);
                  Sent_ = i + 1;
              }
          })
    {
    }
    ~TFlood() { Stop(); }
    TFlood(const TFlood&) = delete;
    TFlood& operator=(const TFlood&) = delete;

    void Stop()
    {
        Stop_ = true;
        if (Thread_.joinable())
            Thread_.join();
    }
    int Sent() const { return Sent_; }

private:
    std::atomic<bool> Stop_{false};
    std::atomic<int> Sent_{0};
    std::thread Thread_;
};

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Clock(TDateTime t)
{
    return t == 0 ? std::string("-") : DateTimeToText(t, true).substr(11);
}

// The program in the lab's scanner namespace with the DHCP listener on and an
// alert command that notes the time of every alert.
class TFloodedProgram {
public:
    TFloodedProgram(TNetLab& lab, int interval, TDateTime due) : Lab_(lab), Program_(CORVANE_PROGRAM_PATH)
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

    void StopAndCheckExit()
    {
        const int status = Program_.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Program_.Log();
    }

private:
    TNetLab& Lab_;
    TLabProgram Program_;
    std::string AlertLog_;
};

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
    TFloodedProgram program(lab, 1, firstDue);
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
    lab.AddPeer("dhcpd", 2);
    lab.AddPeer("forger", 200);
    const std::string clientMac = "00:16:3e:87:cc:01";
    lab.AddBarePeer("client", clientMac);
    const std::string dir = lab.Dir();
    lab.Spawn("dhcpd", "exec dnsmasq -k -C /dev/null --port=0 --interface=eth0 --bind-interfaces --no-ping "
                       "--dhcp-range=" + std::string(Prefix) + ".50," + Prefix + ".59,255.255.255.0,1h "
                       "--dhcp-leasefile=" + dir + "/leases --pid-file=" + dir + "/dnsmasq.pid");
    ASSERT_TRUE(lab.WaitUntil("dhcpd", "ss -Hlnu | grep -q ':67 '", 20000)) << lab.Log("dhcpd");
    {
        std::ofstream(dir + "/udhcpc.sh") << "#!/bin/sh\ncase \"$1\" in bound|renew) ip addr add \"$ip/24\" dev "
                                             "\"$interface\";; esac\nexit 0\n";
    }
    chmod((dir + "/udhcpc.sh").c_str(), 0755);
    TDhcpForger forger(lab.Namespace("forger"));
    ASSERT_TRUE(forger.Usable());

    // No scheduled scan in the way: the "scan" switch runs the first one.
    TFloodedProgram program(lab, 60, 0);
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
    lab.Spawn("client", "exec busybox udhcpc -f -i eth0 -s " + dir + "/udhcpc.sh");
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
