#include "net/DhcpThread.h"
#include "tests/net/DhcpForger.h"
#include "tests/net/DhcpPacketBuilder.h"
#include "tests/support/NetLab.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

struct TSighting {
    TIPAddr IP;
    THWAddr MAC;
};

// A lab with the listener in the scanner's namespace; sightings are collected on
// this (the user-interface) thread.
class DhcpListenerLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        BecomeMainThread();
        Lab = std::make_unique<TNetLab>();
        ASSERT_TRUE(Lab->Usable()) << Lab->Error();
    }
    void TearDown() override
    {
        Listener.reset();
        Lab.reset();
    }

    void Listen()
    {
        Listener = std::make_unique<TDhcpThread>([this](const TIPAddr& ip, const THWAddr& mac) {
            Seen.push_back({ip, mac});
        });
    }

    // Serves hand-overs for `ms` while collecting sightings.
    void Pump(std::chrono::milliseconds ms)
    {
        PumpUntil([] { return false; }, ms);
    }

    bool WaitForSighting(const THWAddr& mac, std::chrono::milliseconds ms)
    {
        return PumpUntil([&] { return Count(mac) > 0; }, ms);
    }

    int Count(const THWAddr& mac) const
    {
        int n = 0;
        for (const TSighting& s : Seen)
            n += s.MAC == mac;
        return n;
    }

    const TSighting* Find(const THWAddr& mac) const
    {
        for (const TSighting& s : Seen)
            if (s.MAC == mac)
                return &s;
        return nullptr;
    }

    THWAddr PeerMAC(const std::string& peer) const { return StrToMAC(Lab->PeerMAC(peer)); }

    // A DHCP server on the peer, leasing .100 to .150.
    void StartDhcpServer(const std::string& peer)
    {
        const std::string dir = Lab->Dir();
        Lab->Spawn(peer, "exec dnsmasq --no-daemon --conf-file=/dev/null --port=0 --no-resolv --no-hosts "
                         "--user=root --no-ping --bind-interfaces --interface=eth0 --dhcp-authoritative "
                         "--dhcp-range=10.77.0.100,10.77.0.150,255.255.255.0,1h --dhcp-leasefile=" +
                             dir + "/leases --pid-file=" + dir + "/dnsmasq.pid");
        ASSERT_TRUE(Lab->WaitUntil(peer, "ss -lun | grep -q ':67 '", 5000)) << Lab->Log(peer);
    }

    // A udhcpc script that takes the lease and notes it in <Dir>/client.ip.
    std::string BoundScript()
    {
        const std::string dir = Lab->Dir();
        std::ofstream script(dir + "/bound.sh");
        script << "#!/bin/sh\ncase \"$1\" in bound|renew) ip addr add \"$ip/${mask:-24}\" dev \"$interface\"; "
                  "echo \"$ip\" > "
               << dir << "/client.ip;; esac\n";
        script.close();
        EXPECT_EQ(Lab->Exec("", "chmod +x " + dir + "/bound.sh"), 0);
        return dir + "/bound.sh";
    }

    // A DHCP message sent from this namespace to the listener's port.
    void Send(const TDhcpPacket& packet)
    {
        const Bytes data = packet.Build();
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(TDhcpThread::ServerPort);
        inet_pton(AF_INET, Lab->ScannerIP().c_str(), &to.sin_addr);
        EXPECT_EQ(sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(data.size()));
        close(fd);
    }

    // A DHCPREQUEST asking for `ip` from the client with hardware address `mac`.
    void SendRequest(const std::string& ip, const THWAddr& mac)
    {
        TDhcpPacket p;
        p.Chaddr.assign(mac.Bytes.begin(), mac.Bytes.end());
        const std::uint32_t v4 = StrToIPv4(ip);
        p.Options = Cat({OptTypeRequest, OptRequested(v4 & 0xff, v4 >> 8 & 0xff, v4 >> 16 & 0xff, v4 >> 24), OptEnd});
        Send(p);
    }

    std::unique_ptr<TNetLab> Lab;
    std::unique_ptr<TDhcpThread> Listener;
    std::vector<TSighting> Seen;
};

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

// Real clients on the link: a DHCPDISCOVER is never reported, even when it names
// an address at which the device answers; a client that gets a lease is reported
// with its address and MAC once it answers there, and only once.
TEST_F(DhcpListenerLab, RealClientReportedOnceItAnswersNeverForDiscover)
{
    Lab->AddPeer("walker", 123); // answers at 10.77.0.123 but only ever discovers
    Lab->AddPeer("server", 2);
    const THWAddr clientMac = StrToMAC("00:16:3e:aa:00:01");
    Lab->AddBarePeer("client", MACToStr(clientMac, ':'));
    Listen();
    ASSERT_TRUE(Listener->Listening());

    // No server yet: the walker's DISCOVERs (with option 50) go unanswered.
    Lab->Exec("walker", "busybox udhcpc -i eth0 -f -q -n -t 2 -T 1 -r 10.77.0.123 -s /bin/true >/dev/null 2>&1");
    Pump(2500ms);
    EXPECT_EQ(Count(PeerMAC("walker")), 0) << "a DHCPDISCOVER was reported";

    const std::string dir = Lab->Dir();
    StartDhcpServer("server");
    std::string out;
    ASSERT_EQ(Lab->Exec("client", "busybox udhcpc -i eth0 -f -q -n -t 6 -T 1 -s " + BoundScript() + " 2>&1", &out), 0)
        << out << Lab->Log("server");
    std::string leased;
    std::ifstream(dir + "/client.ip") >> leased;
    ASSERT_FALSE(leased.empty()) << out;

    ASSERT_TRUE(WaitForSighting(clientMac, 10s)) << "the client's DHCPREQUEST was not reported";
    EXPECT_EQ(Find(clientMac)->IP.ToString(), leased);
    Pump(2500ms); // two more rounds: the neighbour table must not report it again
    EXPECT_EQ(Count(clientMac), 1);
    EXPECT_EQ(Count(PeerMAC("walker")), 0);
    EXPECT_EQ(Seen.size(), 1u);
}

// Requests are confirmed side by side: a forged request for an address nobody
// answers (seconds of tries) does not hold up a real client that asks a second
// later, which is reported within a few seconds.
TEST_F(DhcpListenerLab, SilentRequestNeverHoldsUpARealClient)
{
    Lab->AddPeer("forger", 200);
    Lab->AddPeer("server", 2);
    const THWAddr clientMac = StrToMAC("00:16:3e:aa:00:02");
    Lab->AddBarePeer("client", MACToStr(clientMac, ':'));
    StartDhcpServer("server");
    const std::string script = BoundScript();
    TDhcpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());
    Listen();
    ASSERT_TRUE(Listener->Listening());
    Pump(200ms);

    const THWAddr silentMac = StrToMAC("00:16:3e:aa:00:63");
    ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4("10.77.0.99"), silentMac.Bytes)));
    Pump(1000ms);
    const auto joined = std::chrono::steady_clock::now();
    Lab->Spawn("client", "exec busybox udhcpc -i eth0 -f -q -n -t 6 -T 1 -s " + script);
    ASSERT_TRUE(WaitForSighting(clientMac, 40s)) << Lab->Log("client");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    RecordProperty("client_seconds", std::to_string(waited));
    EXPECT_LT(waited, 5.0) << "the real client waited for the silent address's tries";
    // The silent address was really tried (its echo request left a neighbour entry), never reported.
    EXPECT_TRUE(Lab->WaitUntil("", "ip -4 neigh show 10.77.0.99 | grep -q .", 10000));
    EXPECT_EQ(Count(silentMac), 0);
}

// The neighbour table: what is there at the start is not reported from it, but its
// DHCP requests are; a device that shows up later is reported once; a device that
// ignores pings is confirmed by its MAC resolution and reported with that MAC.
TEST_F(DhcpListenerLab, NeighbourTableAndConfirmationByMACResolution)
{
    Lab->AddPeer("early", 30);
    Lab->AddPeer("late", 31);
    Lab->AddPeer("quiet", 32);
    ASSERT_EQ(Lab->Exec("quiet", "sysctl -qw net.ipv4.icmp_echo_ignore_all=1"), 0);
    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("early") + " >/dev/null"), 0);
    Listen();

    SendRequest(Lab->PeerIP("early"), PeerMAC("early"));
    ASSERT_TRUE(WaitForSighting(PeerMAC("early"), 10s)) << "a request of a device already in the table was dropped";
    EXPECT_EQ(Find(PeerMAC("early"))->IP.ToString(), Lab->PeerIP("early"));

    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("late") + " >/dev/null"), 0);
    ASSERT_TRUE(WaitForSighting(PeerMAC("late"), 5s)) << "a new neighbour was not reported";
    EXPECT_EQ(Find(PeerMAC("late"))->IP.ToString(), Lab->PeerIP("late"));

    const THWAddr claimed = StrToMAC("02:00:00:00:00:99");
    SendRequest(Lab->PeerIP("quiet"), claimed);
    ASSERT_TRUE(WaitForSighting(PeerMAC("quiet"), 10s)) << "a device answering only ARP was not reported";
    EXPECT_EQ(Find(PeerMAC("quiet"))->IP.ToString(), Lab->PeerIP("quiet"));

    Pump(2500ms);
    EXPECT_EQ(Count(PeerMAC("early")), 1);
    EXPECT_EQ(Count(PeerMAC("late")), 1);
    EXPECT_EQ(Count(PeerMAC("quiet")), 1);
    EXPECT_EQ(Count(claimed), 0);
    EXPECT_EQ(Seen.size(), 3u);
}

// A stop ends a pending receive and a confirmation wait at once; nothing is
// reported after it. (Without an interruptible wait the stop would take the rest
// of the 1 s wait plus a 1 s echo time-out.)
TEST_F(DhcpListenerLab, StopEndsReceiveAndConfirmationPromptly)
{
    Listen();
    ASSERT_TRUE(Listener->Listening());
    Pump(300ms);
    auto start = std::chrono::steady_clock::now();
    Listener.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "a pending receive was not ended";

    // The stop must come within the confirmation's first 1 s wait, before its
    // echo request (which no stop cuts short): a try in which this thread was
    // held up longer proves nothing, so it is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Listen();
        Pump(100ms);
        const auto sent = std::chrono::steady_clock::now();
        SendRequest("10.77.0.99", StrToMAC("00:16:3e:77:00:63")); // nobody there: the tries would run for seconds
        Pump(300ms);
        start = std::chrono::steady_clock::now();
        const bool inTime = start - sent < 800ms;
        Listener.reset();
        if (inTime) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the confirmation wait was not ended";
            EXPECT_TRUE(Seen.empty());
            return;
        }
    }
    FAIL() << "this thread was held up too long in every try to stop the listener within its wait";
}

// With the port held by another program the listener still watches the table, at
// a pace of about one round a second instead of spinning.
TEST_F(DhcpListenerLab, WithoutThePortTheTableIsStillWatchedAtAPace)
{
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(TDhcpThread::ServerPort);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Lab->AddPeer("late", 40);

    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    Listen();
    EXPECT_FALSE(Listener->Listening());
    Pump(1500ms);
    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("late") + " >/dev/null"), 0);
    EXPECT_TRUE(WaitForSighting(PeerMAC("late"), 5s));
    Pump(1000ms);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    Listener.reset();
    close(holder);
    EXPECT_LT(cpu, wall / 2) << "the rounds spin without the port";
    EXPECT_EQ(Count(PeerMAC("late")), 1);
}
