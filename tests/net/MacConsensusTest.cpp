/*
 * Drives TMacConsensus through scripted sequences of our ARP requests (Asked), replies (Replied)
 * and resets, each stamped with a millisecond offset from a fixed base time. After each sequence,
 * Decide is called far in the future so any pending agreement has settled, and then State, MAC and
 * OwesRequest are checked. A second test floods the consensus with thousands of MACs that never
 * repeat, with and without a true device also answering. A third checks that a MAC agreed on by
 * two replies stays Agreeing until exactly Settle after the second reply.
 */
#include "net/MacConsensus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace corvane;
using EState = TMacConsensus::EState;

namespace {

// Two fixed MACs, one per answering device in the cases; they live at namespace scope so TStep can
// point at them for the whole test.
const THWAddr MacA = StrToMAC("02:00:00:00:00:0a");
const THWAddr MacB = StrToMAC("02:00:00:00:00:0b");

// One scripted event: a request we sent, a reply that arrived, or a reset of the exchange.
struct TStep {
    enum EKind { Ask, Reply, Reset } Kind;
    int Ms = 0;             // when it was sent or arrived
    // Set only for Reply steps and dereferenced only for them; Ask and Reset steps leave it null.
    const THWAddr* MAC = nullptr;
    // The replies go to Replied back to back at the same instant, so ten per request reads as a
    // flood while two per request does not.
    int Times = 1;          // the same reply this many times
};

// Aggregate initialisation fills only Kind and Ms, so MAC stays null and Times stays 1.
TStep Ask(int ms) { return {TStep::Ask, ms}; }
TStep Reply(int ms, const THWAddr& mac, int times = 1) { return {TStep::Reply, ms, &mac, times}; }
// The socket dropped replies: the reader starts the exchange afresh.
TStep Dropped() { return {TStep::Reset}; }

// A base 1000 s after the clock's epoch keeps negative offsets valid, such as Reply(-1, MacB),
// which stands for a reply queued before the first request.
const TMacConsensus::TClock::time_point Base(std::chrono::seconds(1000));

TMacConsensus::TClock::time_point At(int ms)
{
    return Base + std::chrono::milliseconds(ms);
}

} // namespace

TEST(MacConsensus, ReplySequences)
{
    // Expected outcome of one sequence: state and mac after Decide, with EmptyHWAddr when nothing
    // was agreed, and owes as the expected OwesRequest.
    struct Case {
        const char* what;
        std::vector<TStep> steps;
        EState state;
        THWAddr mac;
        bool owes;
    } cases[] = {
        {"one MAC twice, a request between", {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacA)}, EState::Agreed, MacA,
         false},
        {"the first answer late past one interval, the confirming one late too",
         {Ask(0), Ask(503), Ask(1005), Reply(1218, MacA), Ask(1221), Reply(1754, MacA)}, EState::Agreed, MacA, false},
        {"answers to the first and third requests only",
         {Ask(0), Reply(1, MacA), Ask(2), Ask(250), Ask(500), Reply(501, MacA)}, EState::Agreed, MacA, false},
        {"a late answer to an early request after the confirming request went out",
         {Ask(0), Ask(250), Reply(700, MacA), Ask(701), Reply(950, MacA)}, EState::Agreed, MacA, false},
        {"two answers with no request between them are not enough",
         {Ask(0), Ask(250), Reply(700, MacA), Reply(950, MacA)}, EState::Asking, EmptyHWAddr, true},
        {"two MACs answering every request: the first agreed wins (B)",
         {Ask(0), Reply(1, MacA), Reply(2, MacB), Ask(3), Reply(4, MacB), Reply(5, MacA)}, EState::Agreed, MacB,
         false},
        {"two MACs answering every request: the first agreed wins (A)",
         {Ask(0), Reply(1, MacB), Reply(2, MacA), Ask(3), Reply(4, MacA), Reply(5, MacB)}, EState::Agreed, MacA,
         false},
        {"every answer twice is no flood",
         {Ask(0), Reply(1, MacA, 2), Ask(3), Reply(4, MacA, 2)}, EState::Agreed, MacA, false},
        {"one MAC answering ten times per request is never believed",
         {Ask(0), Reply(1, MacA, 10), Ask(20), Reply(21, MacA, 10), Ask(40), Reply(41, MacA, 10)}, EState::Asking,
         EmptyHWAddr, false},
        {"a flooder does not keep the true MAC out",
         {Ask(0), Reply(1, MacA, 10), Reply(2, MacB), Ask(3), Reply(4, MacA, 10), Reply(5, MacB)}, EState::Agreed,
         MacB, false},
        {"a flooder stays disbelieved once it slows down",
         {Ask(0), Reply(1, MacA, 10), Ask(20), Ask(40), Ask(60), Ask(80), Ask(100), Reply(101, MacA), Ask(120),
          Reply(121, MacA)},
         EState::Asking, EmptyHWAddr, false},
        {"a drop mid-exchange: what came before counts for nothing",
         {Ask(0), Reply(1, MacA), Ask(2), Dropped(), Reply(3, MacA)}, EState::Asking, EmptyHWAddr, false},
        {"a drop mid-exchange: the exchange starts afresh",
         {Ask(0), Reply(1, MacB), Ask(2), Dropped(), Ask(10), Reply(5, MacB), Reply(11, MacA), Ask(12),
          Reply(13, MacA)},
         EState::Agreed, MacA, false},
        {"a reply queued before the request is ignored",
         {Ask(0), Reply(-1, MacB), Reply(1, MacA), Ask(2), Reply(3, MacA)}, EState::Agreed, MacA, false},
        {"one arriving the instant the request went out is no answer to it",
         {Ask(0), Reply(0, MacB), Ask(1), Reply(2, MacB)}, EState::Asking, EmptyHWAddr, true},
        {"replies without any request", {Reply(1, MacA), Reply(2, MacA)}, EState::Asking, EmptyHWAddr, false},
        {"no second answer", {Ask(0), Reply(1, MacA), Ask(2)}, EState::Asking, EmptyHWAddr, false},
        {"the prompt request is owed only once per request of our own",
         {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacB)}, EState::Asking, EmptyHWAddr, false},
        {"a flooder agreed first is caught while its agreement settles",
         {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacA), Reply(4, MacB), Reply(10, MacA, 5), Ask(20),
          Reply(21, MacB)},
         EState::Agreed, MacB, false},
        {"nothing changes an agreement", {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacA), Reply(4, MacB, 3)},
         EState::Agreed, MacA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh consensus per case, so no reply or flood count carries over from the case
        // before.
        TMacConsensus consensus;
        for (const TStep& step : c.steps) {
            switch (step.Kind) {
            case TStep::Ask:
                consensus.Asked(At(step.Ms));
                break;
            case TStep::Reply:
                for (int i = 0; i < step.Times; ++i) {
                    // Every Replied call must return exactly what State() reports right after it,
                    // including each repeated reply of a flood.
                    const EState now = consensus.Replied(At(step.Ms), *step.MAC);
                    EXPECT_EQ(now, consensus.State());
                }
                break;
            case TStep::Reset:
                consensus.Reset();
                break;
            }
        }
        // Every agreement has long settled.
        consensus.Decide(At(100000));
        EXPECT_EQ(consensus.State(), c.state);
        // Compared as text so that a failure prints readable MACs.
        EXPECT_EQ(MACToStr(consensus.MAC(), ':'), MACToStr(c.mac, ':'));
        // The cases expect true only where a MAC has answered and no request of ours followed that
        // answer, e.g. Ask(0), Ask(250), Reply(700, A), Reply(950, A).
        EXPECT_EQ(consensus.OwesRequest(), c.owes);
    }
}

// Forged replies from ever-new MACs: none is heard twice, so none is agreed,
// and however many there are the true device's answers still agree.
TEST(MacConsensus, EverNewMACsAgreeNothingAndKeepNoOneOut)
{
    // Writes the low 24 bits of i into the last three bytes, so every one of up to 12000 calls
    // gives a MAC never heard before.
    const auto forged = [](int i) {
        THWAddr mac = StrToMAC("00:16:3e:00:00:00");
        mac.Bytes[3] = static_cast<std::uint8_t>(i >> 16);
        mac.Bytes[4] = static_cast<std::uint8_t>(i >> 8);
        mac.Bytes[5] = static_cast<std::uint8_t>(i);
        return mac;
    };
    for (const bool trueDevice : {false, true}) {
        SCOPED_TRACE(trueDevice ? "with a true device" : "silent address");
        TMacConsensus consensus;
        int n = 0;
        for (int request = 0; request < 6; ++request) {
            consensus.Asked(At(request * 250));
            for (int i = 0; i < 2000; ++i)
                consensus.Replied(At(request * 250 + 1 + i / 10), forged(n++));
            if (trueDevice) {
                // The true device answers after the flood, at +210; the request at +211 pays the
                // prompt it is owed, and its answer at +212 completes the agreement. The loop then
                // breaks after the first request.
                consensus.Replied(At(request * 250 + 210), MacA);
                consensus.Asked(At(request * 250 + 211)); // the owed prompt
                consensus.Replied(At(request * 250 + 212), MacA);
                break;
            }
        }
        consensus.Decide(At(100000));
        EXPECT_EQ(consensus.State(), trueDevice ? EState::Agreed : EState::Asking);
        EXPECT_EQ(MACToStr(consensus.MAC(), ':'), MACToStr(trueDevice ? MacA : EmptyHWAddr, ':'));
        // Expected true in both runs, whether or not anything was agreed.
        EXPECT_TRUE(consensus.Heard());
    }
}

// An agreed MAC is taken only once it has gone Settle without flooding: a
// flood is told by its rate, which its first two replies do not show.
TEST(MacConsensus, AgreedMACIsTakenOnceItHasSettled)
{
    TMacConsensus consensus;
    consensus.Asked(At(0));
    consensus.Replied(At(1), MacA);
    consensus.Asked(At(2));
    // The second answer from the same MAC, after a request in between, gives Agreeing rather than
    // Agreed.
    EXPECT_EQ(consensus.Replied(At(3), MacA), EState::Agreeing);
    EXPECT_EQ(consensus.DecideAt(), At(3) + TMacConsensus::Settle);
    // One microsecond before DecideAt the agreement has not settled: the state is unchanged and no
    // MAC is given yet.
    EXPECT_EQ(consensus.Decide(consensus.DecideAt() - std::chrono::microseconds(1)), EState::Agreeing);
    EXPECT_EQ(MACToStr(consensus.MAC(), ':'), MACToStr(EmptyHWAddr, ':'));
    EXPECT_EQ(consensus.Decide(consensus.DecideAt()), EState::Agreed);
    EXPECT_EQ(MACToStr(consensus.MAC(), ':'), MACToStr(MacA, ':'));
    // Once the decision is made, DecideAt goes back to the maximum time point, meaning nothing is
    // pending.
    EXPECT_EQ(consensus.DecideAt(), TMacConsensus::TClock::time_point::max());
}
