#include "net/DhcpConfirmer.h"
#include "net/DhcpThread.h"
#include "net/MacConsensus.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
    std::uint32_t DropCount = 0;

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
    Clock::time_point Read(std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer) override
    {
        auto last = Clock::time_point::min();
        for (std::size_t n = 0; n < limit && !Answers.empty(); ++n) {
            const TConfirmAnswer a = Answers.front();
            Answers.pop_front();
            DropCount = std::max(DropCount, a.Drops);
            last = std::max(last, a.Arrived);
            answer(a);
        }
        return Answers.empty() ? Clock::time_point::max() : last;
    }
    std::uint32_t Drops() const override { return DropCount; }
};

TConfirmAnswer ArpAnswer(std::uint32_t ip, const THWAddr& mac, Clock::time_point arrived, std::uint32_t drops = 0)
{
    TConfirmAnswer a;
    a.IPv4 = ip;
    a.IfIndex = OurIfIndex;
    a.Resolved = true;
    a.MAC = mac;
    a.Target = OurAddress;
    a.Arrived = arrived;
    a.Drops = drops;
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
        Confirmer.Serve(T0 + at, [this](const TIPAddr& ip, const THWAddr& mac, const THWAddr&) {
            Seen.push_back({ip.IPv4, mac});
        });
    }
    // An ARP reply naming `ip` at `mac`, received at `arrived` when the socket
    // had dropped `drops` datagrams.
    void Reply(std::uint32_t ip, const THWAddr& mac, std::chrono::milliseconds arrived, std::uint32_t drops = 0)
    {
        Probe.Answers.push_back(ArpAnswer(ip, mac, T0 + arrived, drops));
    }
    // A live device answering the try sent at `at`, then the request that
    // must bring its MAC again.
    void AnswerTwice(std::uint32_t ip, const THWAddr& mac, std::chrono::milliseconds at)
    {
        Reply(ip, mac, at + 1ms);
        Serve(at + 2ms);
        Reply(ip, mac, at + 3ms);
        Serve(at + 3ms + TMacConsensus::Settle); // watched that long for a flood
    }
    std::size_t AskedFor(std::uint32_t ip) const
    {
        return static_cast<std::size_t>(std::count(Probe.Asked.begin(), Probe.Asked.end(), ip));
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
    EXPECT_EQ(AskedFor(Addr(50)), 1u);
    AnswerTwice(Addr(50), Mac(50), 2000ms);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{Addr(50), Mac(50)}}));
    EXPECT_EQ(AskedFor(Addr(50)), 2u);
}

// The reported MAC is the one the address answers with; the packet's MAC only
// where the link cannot be asked and the system has no entry either. Answers
// not addressed to our address on the link, from another link, or before the
// first try do not count, however often they come.
TEST_F(DhcpConfirmer, ReportedMACIsTheAnswersNeverThePackets)
{
    const THWAddr forged = Mac(0xEE);
    const std::uint32_t live = Addr(10), quietA = Addr(11), quietB = Addr(14), noArp = Addr(12),
                        noArpKnown = Addr(13);
    Probe.NoResolution = {noArp, noArpKnown};
    Probe.System[noArpKnown] = Mac(13);
    for (const std::uint32_t ip : {live, quietA, quietB, noArp, noArpKnown})
        ASSERT_TRUE(Submit(ip, forged));

    Reply(live, Mac(10), 400ms); // before we asked
    Serve(500ms);
    EXPECT_TRUE(Seen.empty()) << "an answer before the first try counted";
    Serve(1000ms);

    for (const auto arrived : {1050ms, 1150ms}) {
        TConfirmAnswer broadcastTarget = ArpAnswer(quietA, Mac(0xBB), T0 + arrived);
        broadcastTarget.Target = htonl(0xFFFFFFFF);
        TConfirmAnswer otherLink = ArpAnswer(quietB, Mac(0xBC), T0 + arrived);
        otherLink.IfIndex = OurIfIndex + 1;
        Probe.Answers = {broadcastTarget, otherLink, EchoAnswer(quietA), ArpAnswer(live, Mac(10), T0 + arrived)};
        if (arrived == 1050ms)
            Probe.Answers.insert(Probe.Answers.end(), {EchoAnswer(noArp), EchoAnswer(noArpKnown)});
        Serve(arrived + 50ms);
    }
    Serve(1150ms + TMacConsensus::Settle);
    const std::vector<TSeen> expected = {{noArp, forged}, {noArpKnown, Mac(13)}, {live, Mac(10)}};
    EXPECT_EQ(Seen, expected);
    EXPECT_EQ(AskedFor(live), 2u);
    for (const std::uint32_t quiet : {quietA, quietB}) {
        EXPECT_TRUE(Confirmer.Confirming(quiet)) << "an answer that does not name our address confirmed it";
        EXPECT_EQ(AskedFor(quiet), 1u) << "an answer that does not name our address was heard";
    }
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

// One ARP reply: when it arrived, the last byte of its MAC, and the socket's
// drop count when it was queued.
struct TReplyAt {
    int Ms;
    std::uint8_t MAC;
    std::uint32_t Drops = 0;
};

// One step of an exchange with a resolving address submitted at 0 ms: ARP
// replies are queued, then the confirmer is served at At; afterwards it has
// sent Asks requests and reported Reports times.
struct TStep {
    std::vector<TReplyAt> Replies;
    int At;
    std::size_t Asks;
    std::size_t Reports;
};

struct TExchange {
    const char* Name;
    std::vector<TStep> Steps;
};

std::vector<TReplyAt> Times(int n, TReplyAt reply)
{
    return std::vector<TReplyAt>(static_cast<std::size_t>(n), reply);
}

std::vector<TReplyAt> Then(std::vector<TReplyAt> replies, TReplyAt more)
{
    replies.push_back(more);
    return replies;
}

// Tries go out at 1000, 2000, 3000 and 4000 ms, the address is dropped at
// 5000 ms or an interval after a later request; the true MAC ends in A1. An
// agreed MAC is reported once it has been watched for S without flooding.
constexpr int S = static_cast<int>(TMacConsensus::Settle.count());
const TExchange Exchanges[] = {
    {"SameMACTwiceIsReportedAfterOneExtraRequest",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1}}, 1002, 2, 0}, // asked again at once, not at 2000 ms
      {{{1003, 0xA1}}, 1004, 2, 0},
      {{}, 1002 + S, 2, 0},
      {{}, 1003 + S, 2, 1}}}, // once it has not flooded for a while
    {"TwoMACsAnsweringEveryRequestTheFirstAgreedIsReported",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1}}, 1002, 2, 0},
      {{{1002, 0xB2}}, 1003, 2, 0}, // no second extra request for it
      {{{1004, 0xA1}, {1005, 0xB2}}, 1006, 2, 0},
      {{}, 1004 + S, 2, 1}}},
    {"AnswersToTheFirstAndThirdTriesAgree",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1}}, 1002, 2, 0}, // the extra request is lost
      {{}, 2000, 3, 0},             // so is this try
      {{}, 3000, 4, 0},
      {{{3001, 0xA1}}, 3002, 4, 0},
      {{}, 3001 + S, 4, 1}}},
    {"FirstAnswerLatePastOneIntervalStillConfirms",
     {{{}, 1000, 1, 0},
      {{}, 2000, 2, 0},
      {{{2500, 0xA1}}, 2501, 3, 0},
      {{{3400, 0xA1}}, 3401, 4, 0},
      {{}, 3400 + S, 4, 1}}},
    {"ReplyThatArrivedBeforeTheFirstRequestIsIgnored",
     {{{}, 1000, 1, 0},
      {{{999, 0xA1}}, 1001, 1, 0}, // queued before we asked, read after
      {{{1002, 0xA1}}, 1003, 2, 0},
      {{{1004, 0xA1}}, 1005, 2, 0},
      {{}, 1004 + S, 2, 1}}},
    {"RepeatReadBeforeTheExtraRequestDoesNotConfirm",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1}, {1001, 0xA1}}, 1002, 2, 0},
      {{{1003, 0xA1}}, 1004, 2, 0},
      {{}, 1003 + S, 2, 1}}},
    {"AFlooderIsNeverBelievedTheTrueMACIs",
     {{{}, 1000, 1, 0},
      {Then(Times(10, {1001, 0xF0}), {1001, 0xA1}), 1002, 2, 0},
      {Then(Times(10, {1003, 0xF0}), {1003, 0xA1}), 1004, 2, 0},
      {{}, 1003 + S, 2, 1}}},
    {"AFlooderAgreedFirstIsCaughtWhileItSettles",
     {{{}, 1000, 1, 0},
      {{{1001, 0xF0}}, 1002, 2, 0},
      {{{1003, 0xF0}, {1004, 0xA1}}, 1005, 2, 0}, // F0 agrees first
      {Times(5, {1010, 0xF0}), 1011, 2, 0},       // then shows it floods
      {{}, 1003 + S, 2, 0},
      {{}, 2000, 3, 0},
      {{{2001, 0xA1}}, 2002, 3, 0},
      {{}, 2001 + S, 3, 1}}},
    {"ADropBelievesNothingHeardBeforeIt",
     {{{}, 1000, 1, 0},
      {{{1001, 0xB2}}, 1002, 2, 0},
      {{{1003, 0xB2, 1}}, 1004, 3, 0}, // came after a drop: maybe A1 went unseen
      {{{1005, 0xB2, 1}}, 1006, 4, 0}, // what came before the drop no longer counts
      {{}, 2000, 5, 0},
      {{{2001, 0xA1, 1}}, 2002, 6, 0},
      {{{2003, 0xA1, 1}}, 2004, 6, 0},
      {{}, 2003 + S, 6, 1}}},
    {"ADropAsksAgainAtOnceWithoutSpendingATry",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1, 1}}, 1002, 2, 0}, // starts afresh and asks again
      {{{1003, 0xA1, 1}}, 1004, 3, 0}, // the answer to that counts
      {{{1005, 0xA1, 1}}, 1006, 3, 0},
      {{}, 1005 + S, 3, 1}}}, // long before the second try
    {"RepliesThatKeepShowingDropsCostOneExtraRequestPerTry",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1, 1}, {1002, 0xA1, 2}, {1003, 0xA1, 3}}, 1004, 2, 0},
      {{{1005, 0xA1, 4}}, 1006, 2, 0},
      {{}, 2000, 3, 0}, // the tries keep their times and number
      {{{2001, 0xA1, 5}, {2002, 0xA1, 6}}, 2003, 4, 0},
      {{}, 3000, 5, 0},
      {{{3001, 0xA1, 7}}, 3002, 6, 0},
      {{}, 4000, 7, 0},
      {{{4001, 0xA1, 8}, {4002, 0xA1, 9}}, 4003, 8, 0},
      {{}, 5003, 8, 0}}}, // the last request's interval is over
    {"ADropAfterTheLastTryStillGivesItsRequestAnInterval",
     {{{}, 1000, 1, 0},
      {{}, 2000, 2, 0},
      {{}, 3000, 3, 0},
      {{}, 4000, 4, 0},
      {{{4500, 0xA1, 1}}, 4900, 5, 0},
      {{}, 5000, 5, 0}, // not dropped yet
      {{{5500, 0xA1, 1}}, 5501, 6, 0},
      {{{5502, 0xA1, 1}}, 5503, 6, 0},
      {{}, 5502 + S, 6, 1}}},
    {"OneReplyOnlyIsNeverReported",
     {{{}, 1000, 1, 0},
      {{{1001, 0xA1}}, 1002, 2, 0},
      {{}, 2000, 3, 0},
      {{}, 3000, 4, 0},
      {{}, 4000, 5, 0},
      {{}, 5000, 5, 0}}},
};

void PrintTo(const TExchange& exchange, std::ostream* out)
{
    *out << exchange.Name;
}

class DhcpConfirmerExchange : public DhcpConfirmer, public ::testing::WithParamInterface<TExchange> {};

} // namespace

// An address is reported once two replies name one MAC with a request of ours
// between them, over all of its tries; with that MAC, or not at all.
TEST_P(DhcpConfirmerExchange, AnswersMustAgree)
{
    const std::uint32_t ip = Addr(30);
    ASSERT_TRUE(Submit(ip, Mac(0xEE)));
    for (std::size_t n = 0; n < GetParam().Steps.size(); ++n) {
        const TStep& step = GetParam().Steps[n];
        for (const TReplyAt& reply : step.Replies)
            Reply(ip, Mac(reply.MAC), std::chrono::milliseconds(reply.Ms), reply.Drops);
        Serve(std::chrono::milliseconds(step.At));
        SCOPED_TRACE("step " + std::to_string(n) + " at " + std::to_string(step.At) + " ms");
        EXPECT_EQ(Probe.Asked.size(), step.Asks);
        ASSERT_EQ(Seen.size(), step.Reports);
    }
    if (!Seen.empty()) {
        EXPECT_EQ(Seen.front(), (TSeen{ip, Mac(0xA1)}));
    }
    EXPECT_EQ(Confirmer.Pending(), 0u) << "the exchange did not end";
}

INSTANTIATE_TEST_SUITE_P(Replies, DhcpConfirmerExchange, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return std::string(info.param.Name); });

// A forger that answers every request from a new MAC never gets an address
// confirmed, makes us ask at most once more per try, and the address is
// dropped after its tries.
TEST_F(DhcpConfirmer, RepliesFromEverNewMACsAreNeverBelieved)
{
    const std::uint32_t ip = Addr(31);
    ASSERT_TRUE(Submit(ip, Mac(0xEE)));
    std::uint16_t next = 1;
    for (int ms = 1000; ms <= 6000; ms += 5) {
        THWAddr mac = Mac(0);
        mac.Bytes[4] = static_cast<std::uint8_t>(next >> 8);
        mac.Bytes[5] = static_cast<std::uint8_t>(next++);
        Reply(ip, mac, std::chrono::milliseconds(ms - 2));
        Serve(std::chrono::milliseconds(ms));
    }
    EXPECT_TRUE(Seen.empty());
    EXPECT_FALSE(Confirmer.Confirming(ip));
    EXPECT_LE(Probe.Asked.size(), 8u) << "each try costs at most one extra request";
}

namespace {
class DhcpConfirmerSmallReads : public DhcpConfirmer {
protected:
    DhcpConfirmerSmallReads() : DhcpConfirmer({.ReadBurst = 2}) {}
};
} // namespace

// An agreed MAC is taken only once every reply that came before its watch
// ended has been read: replies a flood left queued still count against it.
TEST_F(DhcpConfirmerSmallReads, UnreadRepliesStillCountAgainstAnAgreedMAC)
{
    const std::uint32_t ip = Addr(32);
    ASSERT_TRUE(Submit(ip, Mac(0xEE)));
    Serve(1000ms);
    Reply(ip, Mac(0xF0), 1001ms);
    Serve(1002ms); // the extra request
    Reply(ip, Mac(0xF0), 1003ms);
    Serve(1004ms); // agreed, and watched
    for (int i = 0; i < 6; ++i)
        Reply(ip, Mac(0xF0), 1100ms);
    for (auto at = 1003ms + TMacConsensus::Settle; at < 1003ms + TMacConsensus::Settle + 5ms; at += 1ms) {
        Serve(at);
        EXPECT_TRUE(Seen.empty()) << "taken before its queued replies were read, at " << at.count() << " ms";
    }
    EXPECT_TRUE(Probe.Answers.empty());
    EXPECT_TRUE(Confirmer.Confirming(ip));
}

namespace {
class DhcpConfirmerRequests : public DhcpConfirmer {
protected:
    DhcpConfirmerRequests() : DhcpConfirmer(TDhcpThread::RequestLimits()) {}
};
} // namespace

// The listener's requests: a client on a busy machine may answer at its new
// address only seconds after its request. Tries at 1, 3, 5 and 7 s: one that
// first answers after 6.5 s is still confirmed; a silent address is dropped at 9 s.
TEST_F(DhcpConfirmerRequests, SlowClientIsConfirmedByALaterTry)
{
    const std::uint32_t slow = Addr(40), silent = Addr(41);
    ASSERT_TRUE(Submit(slow, Mac(40)));
    ASSERT_TRUE(Submit(silent, Mac(41)));
    for (int ms = 0; ms <= 6500; ms += 100)
        Serve(std::chrono::milliseconds(ms));
    EXPECT_EQ(AskedFor(slow), 3u);
    EXPECT_TRUE(Seen.empty());

    Serve(7000ms);
    ASSERT_EQ(AskedFor(slow), 4u);
    AnswerTwice(slow, Mac(40), 7000ms);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{slow, Mac(40)}}));

    Serve(8999ms);
    EXPECT_TRUE(Confirmer.Confirming(silent)) << "the last try had less than its two seconds";
    Serve(9000ms);
    EXPECT_FALSE(Confirmer.Confirming(silent));
    EXPECT_EQ(AskedFor(silent), 4u);
    EXPECT_EQ(Seen.size(), 1u);
}

namespace {
class DhcpConfirmerHints : public DhcpConfirmer {
protected:
    DhcpConfirmerHints() : DhcpConfirmer(TDhcpThread::HintLimits()) {}
};
} // namespace

// Neighbour-table hints: asked at once; a full lane refuses a new hint rather
// than drop one it holds, and takes it once room is made.
TEST_F(DhcpConfirmerHints, AskedAtOnceAndRefusedWhenFull)
{
    const std::size_t max = TDhcpThread::HintLimits().MaxPending;
    for (std::uint32_t n = 0; n < max; ++n)
        ASSERT_TRUE(Submit(Addr(100 + n), Mac(1)));
    Serve(0ms);
    EXPECT_EQ(Probe.Asked.size(), max) << "a hint waited for its first try";

    const std::uint32_t late = Addr(50);
    EXPECT_FALSE(Submit(late, Mac(50), 10ms));
    EXPECT_EQ(Confirmer.Refused(), 1u);
    EXPECT_EQ(Confirmer.Evicted(), 0u);
    EXPECT_EQ(Confirmer.Pending(), max);
    EXPECT_TRUE(Confirmer.Confirming(Addr(100))) << "the oldest hint was dropped for a new one";
    EXPECT_FALSE(Confirmer.Confirming(late));

    AnswerTwice(Addr(100), Mac(100), 10ms); // one of them is live: its place is free
    EXPECT_EQ(Seen, (std::vector<TSeen>{{Addr(100), Mac(100)}}));
    ASSERT_TRUE(Submit(late, Mac(50), 300ms));
    Serve(300ms);
    EXPECT_EQ(AskedFor(late), 1u);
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
    AnswerTwice(Addr(50), Mac(50), 2010ms);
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
