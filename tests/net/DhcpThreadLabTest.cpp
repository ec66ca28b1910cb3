#include "net/DhcpThread.h"
#include "net/linux/NeighbourSolicit.h"
#include "tests/net/ArpForger.h"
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

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <linux/if_ether.h>
#include <memory>
#include <net/if.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

struct TSighting {
    TIPAddr IP;
    THWAddr MAC;
    TSightingSource Source;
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
        Listener = std::make_unique<TDhcpThread>([this](const TIPAddr& ip, const THWAddr& mac, TSightingSource source) {
            Seen.push_back({ip, mac, source});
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

    // A udhcpc script that takes the lease, `setUp` seconds after the server's
    // answer, and notes it in <Dir>/client.ip.
    std::string BoundScript(int setUp = 0)
    {
        const std::string dir = Lab->Dir();
        std::ofstream script(dir + "/bound.sh");
        script << "#!/bin/sh\ncase \"$1\" in bound|renew) sleep " << setUp << "; ip addr add \"$ip/${mask:-24}\" dev \"$interface\"; "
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
    EXPECT_EQ(Find(clientMac)->Source, TSightingSource::DhcpRequest);
    Pump(2500ms); // two more rounds: the neighbour table must not report it again
    EXPECT_EQ(Count(clientMac), 1);
    EXPECT_EQ(Count(PeerMAC("walker")), 0);
    EXPECT_EQ(Seen.size(), 1u);
}

// A client that takes its address only seconds after its request (a busy
// machine, a slow set-up) is still reported by that request.
TEST_F(DhcpListenerLab, ClientSlowToTakeItsAddressIsReported)
{
    Lab->AddPeer("server", 2);
    const THWAddr clientMac = StrToMAC("00:16:3e:aa:00:03");
    Lab->AddBarePeer("client", MACToStr(clientMac, ':'));
    StartDhcpServer("server");
    Listen();
    ASSERT_TRUE(Listener->Listening());
    Pump(200ms);

    Lab->Spawn("client", "exec busybox udhcpc -i eth0 -f -q -n -t 6 -T 1 -s " + BoundScript(5));
    ASSERT_TRUE(WaitForSighting(clientMac, 20s)) << "the slow client was not reported" << Lab->Log("client");
    std::string leased;
    std::ifstream(Lab->Dir() + "/client.ip") >> leased;
    EXPECT_EQ(Find(clientMac)->IP.ToString(), leased);
    EXPECT_EQ(Find(clientMac)->Source, TSightingSource::DhcpRequest);
}

// Requests are confirmed side by side: a burst of 100 forged requests for
// addresses nobody answers (seconds of tries each), then forged requests at 200
// a second, do not hold up a real client that asks a second after the burst: it
// is reported by its own request within a few seconds, and no forged MAC is.
TEST_F(DhcpListenerLab, SilentRequestNeverHoldsUpARealClient)
{
    Lab->AddPeer("forger", 250);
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

    // Silent addresses .151 to .249, each asked for by a made-up client 02:00:00:aa:xx:xx.
    std::uint32_t sent = 0;
    const auto forge = [&] {
        const std::uint32_t n = sent++;
        const std::string ip = "10.77.0." + std::to_string(151 + n % 99);
        THWAddr mac;
        mac.Bytes = {0x02, 0x00, 0x00, 0xaa, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        forger.Send(DhcpRequestFor(StrToIPv4(ip), mac.Bytes));
    };
    for (int i = 0; i < 100; ++i)
        forge();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        while (flooding) {
            forge();
            std::this_thread::sleep_for(5ms);
        }
    });
    Pump(1000ms);
    const auto joined = std::chrono::steady_clock::now();
    Lab->Spawn("client", "exec busybox udhcpc -i eth0 -f -q -n -t 6 -T 1 -s " + script);
    const bool seen = WaitForSighting(clientMac, 90s);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    Pump(1000ms);
    flooding = false;
    flood.join();
    ASSERT_TRUE(seen) << Lab->Log("client");
    RecordProperty("client_seconds", std::to_string(waited));
    EXPECT_LT(waited, 5.0) << "the real client waited behind the forged requests";
    for (const TSighting& s : Seen)
        EXPECT_FALSE(s.MAC.Bytes[0] == 0x02 && s.MAC.Bytes[3] == 0xaa) << "a forged MAC was reported: "
                                                                        << MACToStr(s.MAC, ':');
}

// The user-interface thread held for seconds (a slow disk, a long scan start)
// holds up nothing: meanwhile the listener confirms a device, reads a burst of
// requests larger than its socket's default buffer, and confirms two more
// devices that asked after the burst. All three are there as soon as the thread
// is free, and the socket dropped nothing.
TEST_F(DhcpListenerLab, ListenerGoesOnWhileTheWindowIsHeld)
{
    Lab->AddPeer("forger", 250);
    const std::vector<std::string> devices = {"first", "second", "third"};
    for (std::size_t i = 0; i < devices.size(); ++i)
        Lab->AddPeer(devices[i], 20 + static_cast<int>(i));
    TDhcpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());
    Listen();
    ASSERT_TRUE(Listener->Listening());
    Pump(200ms);

    // From here this thread serves nothing until every request is out and answered.
    SendRequest(Lab->PeerIP("first"), PeerMAC("first"));
    std::this_thread::sleep_for(2500ms);
    for (int n = 0; n < 400; ++n) {
        THWAddr mac;
        mac.Bytes = {0x02, 0x00, 0x00, 0xbb, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        forger.Send(DhcpRequestFor(StrToIPv4("10.77.0." + std::to_string(151 + n % 99)), mac.Bytes));
    }
    SendRequest(Lab->PeerIP("second"), PeerMAC("second"));
    SendRequest(Lab->PeerIP("third"), PeerMAC("third"));
    std::this_thread::sleep_for(4000ms);
    EXPECT_TRUE(Seen.empty());
    const long drops = Lab->UdpDrops("", TDhcpThread::ServerPort);

    // Free again: what was confirmed meanwhile arrives on the first turns.
    PumpUntil([&] { return Count(PeerMAC("first")) && Count(PeerMAC("second")) && Count(PeerMAC("third")); }, 300ms);
    for (const std::string& device : devices) {
        const TSighting* s = Find(PeerMAC(device));
        ASSERT_NE(s, nullptr) << device << " was not confirmed while the window was held";
        EXPECT_EQ(s->IP.ToString(), Lab->PeerIP(device));
        EXPECT_EQ(s->Source, TSightingSource::DhcpRequest);
    }
    EXPECT_EQ(drops, 0) << "the listener's socket dropped requests while the window was held";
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
    EXPECT_EQ(Find(PeerMAC("early"))->Source, TSightingSource::DhcpRequest);

    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("late") + " >/dev/null"), 0);
    ASSERT_TRUE(WaitForSighting(PeerMAC("late"), 5s)) << "a new neighbour was not reported";
    EXPECT_EQ(Find(PeerMAC("late"))->IP.ToString(), Lab->PeerIP("late"));
    EXPECT_EQ(Find(PeerMAC("late"))->Source, TSightingSource::NeighbourTable);

    const THWAddr claimed = StrToMAC("02:00:00:00:00:99");
    SendRequest(Lab->PeerIP("quiet"), claimed);
    ASSERT_TRUE(WaitForSighting(PeerMAC("quiet"), 10s)) << "a device answering only ARP was not reported";
    EXPECT_EQ(Find(PeerMAC("quiet"))->IP.ToString(), Lab->PeerIP("quiet"));
    EXPECT_EQ(Find(PeerMAC("quiet"))->Source, TSightingSource::DhcpRequest);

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

    // The stop must come within the confirmation's first 1 s wait: a try in
    // which this thread was held up longer proves nothing, so it is made again.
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

namespace {

// Sightings of one address.
int CountIP(const std::vector<TSighting>& seen, const std::string& ip)
{
    int n = 0;
    for (const TSighting& s : seen)
        n += s.IP.ToString() == ip;
    return n;
}

} // namespace

// A forged request naming a live device's address with another MAC reports the
// device with the MAC it answers with; requests for addresses no client can hold
// on this link (behind a gateway, our own, the broadcast) are not confirmed.
TEST_F(DhcpListenerLab, ForgedRequestsReportTheTrueMACAndOnlyOurSubnet)
{
    Lab->AddPeer("victim", 40);
    Lab->AddPeer("router", 2);
    Lab->AddPeer("forger", 41);
    ASSERT_EQ(Lab->Exec("router", "ip addr add 10.78.0.5/32 dev eth0"), 0);
    ASSERT_EQ(Lab->Exec("", "ip route add 10.78.0.0/24 via " + Lab->PeerIP("router")), 0);
    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 10.78.0.5 >/dev/null"), 0) << "the address behind the router does not answer";
    TDhcpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());
    Listen();
    Pump(200ms);

    const THWAddr forged = StrToMAC("02:00:00:00:00:ee");
    const std::vector<std::string> outside = {"10.78.0.5", Lab->ScannerIP(), "10.77.0.255"};
    for (const std::string& ip : outside)
        ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4(ip), forged.Bytes)));
    ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4(Lab->PeerIP("victim")), forged.Bytes)));
    ASSERT_TRUE(WaitForSighting(PeerMAC("victim"), 6s)) << "the live device was not reported";
    EXPECT_EQ(Find(PeerMAC("victim"))->IP.ToString(), Lab->PeerIP("victim"));
    Pump(5000ms); // past every try of the other requests
    EXPECT_EQ(Count(forged), 0) << "the MAC written in the packet was believed";
    for (const std::string& ip : outside)
        EXPECT_EQ(CountIP(Seen, ip), 0) << ip << " was confirmed";
}

// An ARP reply counts only when it is addressed to this computer: a blind
// sender's replies to the broadcast or zero address confirm nothing, while the
// same replies addressed to us would.
TEST_F(DhcpListenerLab, ArpRepliesNotAddressedToUsDoNotCount)
{
    Lab->AddPeer("liar", 60);
    TArpForger liar(Lab->Namespace("liar"));
    ASSERT_TRUE(liar.Usable());
    TDhcpForger forger(Lab->Namespace("liar"));
    ASSERT_TRUE(forger.Usable());
    Listen();
    Pump(200ms);

    const THWAddr blindMac = StrToMAC("02:00:00:00:00:77"), addressedMac = StrToMAC("02:00:00:00:00:78");
    const THWAddr broadcast = StrToMAC("ff:ff:ff:ff:ff:ff"), zero{};
    const std::string blind = "10.77.0.77", addressed = "10.77.0.78";
    // "<sender> is at <mac>", addressed to <targetMac> at <target>.
    const auto reply = [&](const std::string& sender, const THWAddr& mac, const THWAddr& targetMac,
                           const std::string& target) {
        liar.Reply(mac.Bytes, StrToIPv4(sender), targetMac.Bytes, StrToIPv4(target));
    };
    std::atomic<bool> lying{true};
    std::thread replies([&] {
        while (lying) {
            reply(blind, blindMac, broadcast, "0.0.0.0");
            reply(blind, blindMac, zero, Lab->ScannerIP());
            reply(blind, blindMac, broadcast, "10.77.0.255");
            reply(addressed, addressedMac, StrToMAC(Lab->ScannerMAC()), Lab->ScannerIP());
            // No faster than we ask: one talking faster is a flood, believed in no case.
            std::this_thread::sleep_for(200ms);
        }
    });
    ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4(blind), blindMac.Bytes)));
    ASSERT_TRUE(forger.Send(DhcpRequestFor(StrToIPv4(addressed), addressedMac.Bytes)));
    Pump(6000ms);
    // The probes' own resolution holds replies to the same test.
    const std::uint32_t eth0 = if_nametoindex(TNetLab::ScannerInterface);
    THWAddr blindAnswer, addressedAnswer;
    const TSolicitResult blindResult =
        TNeighbourSolicit().Ask(StrToIPAddr(blind), eth0, StrToIPAddr(Lab->ScannerIP()), blindAnswer);
    const TSolicitResult addressedResult =
        TNeighbourSolicit().Ask(StrToIPAddr(addressed), eth0, StrToIPAddr(Lab->ScannerIP()), addressedAnswer);
    lying = false;
    replies.join();
    EXPECT_EQ(blindResult, TSolicitResult::Silent) << MACToStr(blindAnswer, ':');
    EXPECT_EQ(addressedResult, TSolicitResult::Answered);
    EXPECT_EQ(addressedAnswer, addressedMac);
    EXPECT_EQ(CountIP(Seen, addressed), 1) << "replies addressed to us were not read at all";
    EXPECT_EQ(CountIP(Seen, blind), 0) << "a reply not addressed to us confirmed the address";
}

namespace {

// Counts the ARP requests a MAC sends on a lab link, from a peer's namespace,
// by the address asked for. The receive buffer holds far more than a test sends.
class TArpRequestCounter {
public:
    TArpRequestCounter(const std::string& ns, const THWAddr& from) : From_(from)
    {
        InNamespace(ns, [this] {
            Fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP));
            const int size = 16 << 20;
            if (Fd_ >= 0)
                setsockopt(Fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        });
    }
    ~TArpRequestCounter()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    bool Usable() const { return Fd_ >= 0; }

    // Reads what has come; returns the number of requests for any of `targets`.
    std::size_t Drain(const std::set<std::uint32_t>& targets)
    {
        std::size_t n = 0;
        std::uint8_t p[64];
        for (ssize_t got; (got = recv(Fd_, p, sizeof p, 0)) >= 28;) {
            std::uint32_t target;
            std::memcpy(&target, p + 24, 4);
            n += p[7] == 1 && std::memcmp(p + 8, From_.Bytes.data(), 6) == 0 && targets.contains(target);
        }
        return n;
    }

private:
    THWAddr From_;
    int Fd_ = -1;
};

} // namespace

// Anyone's ARP request makes a neighbour entry: 300 requests to us from senders
// that do not exist are never handed over, and are asked about a bounded number
// of times; meanwhile a real new neighbour is handed over once, from the table,
// with its own MAC, and a live device's DHCP request comes as such.
TEST_F(DhcpListenerLab, MadeUpNeighboursAreNeverHandedOver)
{
    Lab->AddPeer("early", 30);
    Lab->AddPeer("late", 31);
    Lab->AddPeer("forger", 250);
    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("early") + " >/dev/null"), 0);
    TArpForger forger(Lab->Namespace("forger"));
    ASSERT_TRUE(forger.Usable());
    TArpRequestCounter ours(Lab->Namespace("forger"), StrToMAC(Lab->ScannerMAC()));
    ASSERT_TRUE(ours.Usable());
    Listen();
    Pump(300ms);

    // Senders .100 to .249, two made-up MACs each, in three bursts a round apart.
    std::mt19937 random(7);
    std::set<std::uint32_t> forgedIPs;
    const std::uint32_t us = StrToIPv4(Lab->ScannerIP());
    for (int burst = 0; burst < 3; ++burst) {
        for (int n = 0; n < 100; ++n) {
            const std::uint32_t sender = StrToIPv4("10.77.0." + std::to_string(100 + (burst * 100 + n) % 150));
            forgedIPs.insert(sender);
            ASSERT_TRUE(forger.Request(RandomMac(random), sender, us));
        }
        Pump(400ms);
    }
    std::string table;
    // Entries of the made-up senders' addresses, .100 to .249.
    Lab->Exec("", "ip -4 neigh show | grep -cE '^10\\.77\\.0\\.(1[0-9][0-9]|2[0-4][0-9]) .*lladdr'", &table);
    ASSERT_GE(std::atoi(table.c_str()), 100) << "the made-up senders did not reach the neighbour table";

    const auto joined = std::chrono::steady_clock::now();
    SendRequest(Lab->PeerIP("early"), PeerMAC("early"));
    ASSERT_EQ(Lab->Exec("", "ping -c1 -W2 " + Lab->PeerIP("late") + " >/dev/null"), 0);
    ASSERT_TRUE(WaitForSighting(PeerMAC("early"), 5s)) << "the live device's request waited behind the hints";
    const double requestSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    ASSERT_TRUE(WaitForSighting(PeerMAC("late"), 10s)) << "the new neighbour was not handed over";
    const double neighbourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    RecordProperty("request_seconds", std::to_string(requestSeconds));
    RecordProperty("neighbour_seconds", std::to_string(neighbourSeconds));
    EXPECT_EQ(Find(PeerMAC("early"))->Source, TSightingSource::DhcpRequest);
    EXPECT_EQ(Find(PeerMAC("late"))->Source, TSightingSource::NeighbourTable);
    EXPECT_EQ(Find(PeerMAC("late"))->IP.ToString(), Lab->PeerIP("late"));
    EXPECT_LT(neighbourSeconds, 6.0) << "the new neighbour waited behind the made-up ones";

    // Every made-up hint has had its tries by now; none is asked about again.
    Pump(7000ms);
    const std::size_t asked = ours.Drain(forgedIPs);
    RecordProperty("arp_requests_for_made_up_senders", std::to_string(asked));
    EXPECT_LE(asked, 3u * 300u) << "made-up neighbours were asked about again and again";
    Pump(2500ms);
    EXPECT_EQ(ours.Drain(forgedIPs), 0u) << "made-up neighbours are still asked about";

    EXPECT_EQ(Count(PeerMAC("late")), 1);
    EXPECT_EQ(Count(PeerMAC("early")), 1);
    for (const TSighting& s : Seen)
        EXPECT_FALSE(forgedIPs.contains(s.IP.IPv4)) << "a made-up neighbour was handed over: " << s.IP.ToString()
                                                    << " " << MACToStr(s.MAC, ':');
    EXPECT_EQ(Seen.size(), 2u);
}

// A forged DHCP request for a silent address, while a forger answers for that
// address with ARP replies addressed to us, each from a new MAC: no two
// answers agree, so the address is never handed over.
TEST_F(DhcpListenerLab, RepliesFromEverNewMACsConfirmNothing)
{
    Lab->AddPeer("forger", 61);
    TArpForger replies(Lab->Namespace("forger"));
    ASSERT_TRUE(replies.Usable());
    TDhcpForger requests(Lab->Namespace("forger"));
    ASSERT_TRUE(requests.Usable());
    Listen();
    Pump(200ms);

    const std::uint32_t silent = StrToIPv4("10.77.0.97"), us = StrToIPv4(Lab->ScannerIP());
    const TArpForger::TMac usMac = StrToMAC(Lab->ScannerMAC()).Bytes;
    std::atomic<bool> lying{true};
    std::atomic<int> sent{0};
    std::thread liar([&] {
        std::mt19937 random(11);
        // Bounded: at most 1,300 replies, one every 8 ms, past every try.
        for (int n = 0; n < 1300 && lying; ++n) {
            sent += replies.Reply(RandomMac(random), silent, usMac, us);
            std::this_thread::sleep_for(8ms);
        }
    });
    ASSERT_TRUE(requests.Send(DhcpRequestFor(silent, StrToMAC("02:00:00:00:00:97").Bytes)));
    Pump(9500ms); // the first try after 1 s, four tries 2 s apart, each spoilt
    lying = false;
    liar.join();
    ASSERT_GT(sent.load(), 300);
    EXPECT_EQ(CountIP(Seen, "10.77.0.97"), 0) << "an answer from a made-up MAC was believed";
    EXPECT_TRUE(Seen.empty());
}

namespace {
constexpr const char* ChildVictim = "CORVANE_DHCP_VICTIM";
constexpr const char* ChildMark = "--- sightings ---\n";
} // namespace

// Run only as the child of WithoutRawSocketTheSystemNamesTheMAC: listens
// without CAP_NET_RAW, asks itself for the victim's address and a silent one
// with a made-up MAC, and prints what it reported.
TEST(DhcpListenerChild, DISABLED_ListenWithoutRawSocket)
{
    const char* victim = std::getenv(ChildVictim);
    ASSERT_NE(victim, nullptr);
    ASSERT_LT(socket(AF_PACKET, SOCK_DGRAM, 0), 0) << "the child may open packet sockets";
    BecomeMainThread();
    // Confirmed by its request's tries, not found later in the neighbour table.
    const auto deadline = std::chrono::steady_clock::now() + 4500ms;
    std::vector<TSighting> seen;
    TDhcpThread listener([&](const TIPAddr& ip, const THWAddr& mac, TSightingSource source) {
        if (std::chrono::steady_clock::now() < deadline)
            seen.push_back({ip, mac, source});
    });
    ASSERT_TRUE(listener.Listening());
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TDhcpThread::ServerPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const char* ip : {victim, "10.77.0.98"}) {
        const Bytes data = DhcpRequestFor(StrToIPv4(ip), StrToMAC("02:00:00:00:00:ee").Bytes).Build();
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    PumpUntil([] { return false; }, 7s);
    std::cout << ChildMark;
    for (const TSighting& s : seen)
        std::cout << s.IP.ToString() << " " << MACToStr(s.MAC, ':') << "\n";
    std::cout << std::flush;
}

// Without CAP_NET_RAW the link cannot be asked directly: the kernel resolves
// the address, and its fresh entry, not the packet, names the MAC.
TEST_F(DhcpListenerLab, WithoutRawSocketTheSystemNamesTheMAC)
{
    Lab->AddPeer("victim", 45);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string output;
    ASSERT_EQ(Lab->Exec("", std::string(ChildVictim) + "=" + Lab->PeerIP("victim") +
                                " setpriv --inh-caps=-all --bounding-set=-net_raw,-net_admin " + self +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=DhcpListenerChild.DISABLED_ListenWithoutRawSocket 2>&1",
                        &output),
              0)
        << output;
    const std::size_t at = output.find(ChildMark);
    ASSERT_NE(at, std::string::npos) << output;
    const std::string report = output.substr(at + std::string(ChildMark).size());
    EXPECT_EQ(report.substr(0, report.find("[       OK ]")),
              Lab->PeerIP("victim") + " " + MACToStr(PeerMAC("victim"), ':') + "\n");
}
