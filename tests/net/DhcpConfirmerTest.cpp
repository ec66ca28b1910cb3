#include "net/DhcpConfirmer.h"
#include "net/DhcpThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using Clock = TDhcpConfirmer::TClock;

// 10.0.<n/256>.<n%256> in network byte order.
std::uint32_t Addr(std::uint32_t n)
{
    return htonl(0x0A000000u | n);
}

THWAddr Mac(std::uint8_t last)
{
    THWAddr mac;
    mac.Bytes = {0x00, 0x16, 0x3e, 0x00, 0x00, last};
    return mac;
}

constexpr std::uint32_t OurIfIndex = 2;
const std::uint32_t OurAddress = Addr(1);

// A link 10.0.0.0/16 where every address resolves (ARP) unless listed in
// NoResolution; records what is asked and hands over queued answers.
struct TFakeProbe : TConfirmProbe {
    std::set<std::uint32_t> NoResolution;
    std::map<std::uint32_t, THWAddr> System;
    std::vector<std::uint32_t> Asked;
    std::deque<TConfirmAnswer> Answers;

    bool Locate(std::uint32_t ipv4, TConfirmTarget& target) override
    {
        if ((ntohl(ipv4) >> 16) != 0x0A00)
            return false;
        target.IfIndex = OurIfIndex;
        target.Source = OurAddress;
        target.Resolves = !NoResolution.contains(ipv4);
        return true;
    }
    void Ask(const TConfirmTarget& target) override { Asked.push_back(target.IPv4); }
    bool SystemMAC(const TConfirmTarget& target, THWAddr& mac) override
    {
        const auto it = System.find(target.IPv4);
        if (it == System.end())
            return false;
        mac = it->second;
        return true;
    }
    std::vector<int> Descriptors() const override { return {}; }
    void Read(std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer) override
    {
        for (std::size_t n = 0; n < limit && !Answers.empty(); ++n) {
            const TConfirmAnswer a = Answers.front();
            Answers.pop_front();
            answer(a);
        }
    }
};

TConfirmAnswer ArpAnswer(std::uint32_t ip, const THWAddr& mac)
{
    TConfirmAnswer a;
    a.IPv4 = ip;
    a.IfIndex = OurIfIndex;
    a.Resolved = true;
    a.MAC = mac;
    a.Target = OurAddress;
    return a;
}

TConfirmAnswer EchoAnswer(std::uint32_t ip)
{
    TConfirmAnswer a;
    a.IPv4 = ip;
    return a;
}

struct TSeen {
    std::uint32_t IP;
    THWAddr MAC;
    bool operator==(const TSeen&) const = default;
};

class DhcpConfirmer : public ::testing::Test {
protected:
    explicit DhcpConfirmer(TDhcpConfirmer::TLimits limits = TDhcpConfirmer::TLimits{})
        : ProbeOwned(new TFakeProbe), Probe(*ProbeOwned), Confirmer(std::unique_ptr<TConfirmProbe>(ProbeOwned), limits)
    {
    }
    void Serve(std::chrono::milliseconds at)
    {
        Confirmer.Serve(T0 + at, [this](const TIPAddr& ip, const THWAddr& mac) { Seen.push_back({ip.IPv4, mac}); });
    }
    bool Submit(std::uint32_t ip, const THWAddr& mac, std::chrono::milliseconds at = 0ms)
    {
        return Confirmer.Submit({ip, mac}, T0 + at);
    }

    TFakeProbe* ProbeOwned;
    TFakeProbe& Probe;
    TDhcpConfirmer Confirmer;
    const Clock::time_point T0 = Clock::now();
    std::vector<TSeen> Seen;
};

} // namespace

// A silent address is asked four times a second apart, the first a second after
// its request, then dropped unreported; a second request for it adds nothing,
// and an address outside our links' subnets is never taken.
TEST_F(DhcpConfirmer, SilentAddressIsTriedFourTimesThenDropped)
{
    ASSERT_TRUE(Submit(Addr(99), Mac(99)));
    EXPECT_FALSE(Submit(Addr(99), Mac(98), 300ms)) << "an address already pending was taken twice";
    EXPECT_FALSE(Submit(htonl(0xC0A80163), Mac(97))) << "an address outside the subnet was taken";
    EXPECT_EQ(Confirmer.Pending(), 1u);
    EXPECT_EQ(Confirmer.NextDue(), T0 + 1000ms);

    Serve(999ms);
    EXPECT_TRUE(Probe.Asked.empty()) << "asked before the client could take the address";
    for (int s = 1; s <= 4; ++s) {
        Serve(std::chrono::milliseconds(1000 * s));
        EXPECT_EQ(Probe.Asked.size(), static_cast<std::size_t>(s));
    }
    Serve(5000ms);
    EXPECT_EQ(Probe.Asked.size(), 4u);
    EXPECT_EQ(Confirmer.Pending(), 0u);
    EXPECT_EQ(Confirmer.NextDue(), Clock::time_point::max());
    EXPECT_TRUE(Seen.empty());
    EXPECT_TRUE(Submit(Addr(99), Mac(99), 5000ms)) << "a dropped address cannot be asked for again";
}

// A burst of forged requests for silent addresses costs one entry each, all are
// asked at once, and a real client asking afterwards is confirmed at its first
// try, not behind the burst.
TEST_F(DhcpConfirmer, BurstOfSilentRequestsNeverHoldsUpARealClient)
{
    for (std::uint32_t n = 100; n < 1100; ++n)
        ASSERT_TRUE(Submit(Addr(n), Mac(1)));
    ASSERT_TRUE(Submit(Addr(50), Mac(50), 1000ms));
    Serve(1000ms);
    EXPECT_EQ(Probe.Asked.size(), 1000u) << "every pending address is asked at its time";
    Serve(2000ms);
    ASSERT_EQ(Probe.Asked.size(), 2001u);
    EXPECT_EQ(std::count(Probe.Asked.begin(), Probe.Asked.end(), Addr(50)), 1);
    Probe.Answers.push_back(ArpAnswer(Addr(50), Mac(50)));
    Serve(2010ms);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{Addr(50), Mac(50)}}));
}

// The reported MAC is the one the address answers with; the packet's MAC only
// where the link cannot be asked and the system has no entry either. Answers
// not addressed to our address on the link, from another link, or before the
// first try do not count.
TEST_F(DhcpConfirmer, ReportedMACIsTheAnswersNeverThePackets)
{
    const THWAddr forged = Mac(0xEE);
    const std::uint32_t live = Addr(10), quiet = Addr(11), noArp = Addr(12), noArpKnown = Addr(13);
    Probe.NoResolution = {noArp, noArpKnown};
    Probe.System[noArpKnown] = Mac(13);
    for (const std::uint32_t ip : {live, quiet, noArp, noArpKnown})
        ASSERT_TRUE(Submit(ip, forged));

    Probe.Answers.push_back(ArpAnswer(live, Mac(10))); // before we asked
    Serve(500ms);
    EXPECT_TRUE(Seen.empty()) << "an answer before the first try counted";
    Serve(1000ms);

    TConfirmAnswer broadcastTarget = ArpAnswer(quiet, Mac(0xBB));
    broadcastTarget.Target = htonl(0xFFFFFFFF);
    TConfirmAnswer otherLink = ArpAnswer(quiet, Mac(0xBC));
    otherLink.IfIndex = OurIfIndex + 1;
    Probe.Answers = {broadcastTarget, otherLink, EchoAnswer(quiet), ArpAnswer(live, Mac(10)), EchoAnswer(noArp),
                     EchoAnswer(noArpKnown)};
    Serve(1100ms);
    const std::vector<TSeen> expected = {{live, Mac(10)}, {noArp, forged}, {noArpKnown, Mac(13)}};
    EXPECT_EQ(Seen, expected);
    EXPECT_TRUE(Confirmer.Confirming(quiet)) << "an answer that does not name our address confirmed it";
}

// Without any answer, an address whose link cannot be asked is confirmed by
// the system's fresh entry at its next try.
TEST_F(DhcpConfirmer, SystemEntryConfirmsWhereTheLinkCannotBeAsked)
{
    Probe.NoResolution = {Addr(20)};
    ASSERT_TRUE(Submit(Addr(20), Mac(0xEE)));
    Serve(1000ms);
    Probe.System[Addr(20)] = Mac(20);
    Serve(2000ms);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{Addr(20), Mac(20)}}));
    EXPECT_EQ(Probe.Asked.size(), 1u);
}

namespace {
class DhcpConfirmerBounded : public DhcpConfirmer {
protected:
    DhcpConfirmerBounded() : DhcpConfirmer({.MaxPending = 8}) {}
};
} // namespace

// The pending set never grows beyond its bound: the oldest request makes room
// for the newest, so a real client that asks during a flood is still tried.
TEST_F(DhcpConfirmerBounded, OldestMakesRoomForTheNewest)
{
    for (std::uint32_t n = 100; n < 10100; ++n) {
        Submit(Addr(n), Mac(1), std::chrono::milliseconds(n / 10));
        ASSERT_LE(Confirmer.Pending(), 8u);
    }
    EXPECT_EQ(Confirmer.Evicted(), 10000u - 8);
    ASSERT_TRUE(Submit(Addr(50), Mac(50), 1010ms));
    EXPECT_TRUE(Confirmer.Confirming(Addr(50)));
    Serve(2010ms);
    Probe.Answers.push_back(ArpAnswer(Addr(50), Mac(50)));
    Serve(2020ms);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{Addr(50), Mac(50)}}));
}

// The listener's seen list keeps a bounded number of MACs however many are made
// up; the one least recently met goes first, so a device that is met again
// (still in the neighbour table) stays while the made-up ones pass through.
TEST(DhcpSeenList, BoundedAndForgetsTheLeastRecentlyMet)
{
    TSeenList seen(TDhcpThread::SeenLimit);
    const THWAddr present = Mac(1);
    seen.Add(present);
    for (std::uint32_t n = 0; n < 100000; ++n) {
        THWAddr forged;
        forged.Bytes = {0x02, 0, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        seen.Add(forged);
        if (n % 1000 == 0)
            seen.Add(present); // met again in the table once a second
        ASSERT_LE(seen.Count(), TDhcpThread::SeenLimit);
    }
    EXPECT_EQ(seen.Count(), TDhcpThread::SeenLimit);
    EXPECT_TRUE(seen.Contains(present));
    EXPECT_FALSE(seen.Contains(Mac(2)));
    THWAddr oldest;
    oldest.Bytes = {0x02, 0, 0, 0, 0, 5};
    EXPECT_FALSE(seen.Contains(oldest));
}
