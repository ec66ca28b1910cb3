#include "net/MacConsensus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace corvane;
using EState = TMacConsensus::EState;

namespace {

const THWAddr MacA = StrToMAC("02:00:00:00:00:0a");
const THWAddr MacB = StrToMAC("02:00:00:00:00:0b");

struct TStep {
    enum EKind { Ask, Reply, Reset } Kind;
    int Ms = 0;             // when it was sent or arrived
    const THWAddr* MAC = nullptr;
};

TStep Ask(int ms) { return {TStep::Ask, ms}; }
TStep Reply(int ms, const THWAddr& mac) { return {TStep::Reply, ms, &mac}; }
TStep Reset() { return {TStep::Reset}; }

} // namespace

TEST(MacConsensus, ReplySequences)
{
    struct Case {
        const char* what;
        std::vector<TStep> steps;
        EState state;
        THWAddr mac;
        bool owes;
    } cases[] = {
        {"one MAC twice, the second after the confirming request",
         {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacA)}, EState::Agreed, MacA, false},
        {"two different MACs to one request",
         {Ask(0), Reply(1, MacA), Reply(2, MacB)}, EState::Conflict, EmptyHWAddr, false},
        {"another MAC answers the confirming request",
         {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacB)}, EState::Conflict, EmptyHWAddr, false},
        {"a reply queued before the request is ignored",
         {Ask(0), Reply(-1, MacB), Reply(1, MacA), Ask(2), Reply(3, MacA)}, EState::Agreed, MacA, false},
        {"one arriving the instant the request went out is no answer to it",
         {Ask(0), Reply(0, MacB), Reply(1, MacA), Ask(2), Reply(3, MacA)}, EState::Agreed, MacA, false},
        {"replies without any request", {Reply(1, MacA), Reply(2, MacA)}, EState::Asking, EmptyHWAddr, false},
        {"no second answer", {Ask(0), Reply(1, MacA), Ask(2)}, EState::Confirming, MacA, false},
        {"the same MAC twice, both before the confirming request",
         {Ask(0), Reply(1, MacA), Reply(2, MacA)}, EState::Confirming, MacA, true},
        {"the second answers a request sent before the first reply",
         {Ask(0), Ask(1), Reply(2, MacA), Reply(3, MacA)}, EState::Confirming, MacA, true},
        {"a confirming reply older than the confirming request",
         {Ask(0), Reply(1, MacA), Ask(5), Reply(4, MacA)}, EState::Confirming, MacA, false},
        {"nothing changes a conflict",
         {Ask(0), Reply(1, MacA), Reply(2, MacB), Ask(3), Reply(4, MacA), Ask(5), Reply(6, MacA)},
         EState::Conflict, EmptyHWAddr, false},
        {"nothing changes an agreement", {Ask(0), Reply(1, MacA), Ask(2), Reply(3, MacA), Reply(4, MacB)},
         EState::Agreed, MacA, false},
        {"Reset starts afresh: old requests and replies no longer count",
         {Ask(0), Reply(1, MacA), Reply(2, MacB), Reset(), Ask(10), Reply(5, MacA), Reply(11, MacB), Ask(12),
          Reply(13, MacB)},
         EState::Agreed, MacB, false},
        {"Reset forgets a MAC being confirmed",
         {Ask(0), Reply(1, MacA), Ask(2), Reset(), Reply(3, MacA)}, EState::Asking, EmptyHWAddr, false},
    };
    const TMacConsensus::TClock::time_point base(std::chrono::seconds(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMacConsensus consensus;
        for (const TStep& step : c.steps) {
            const auto at = base + std::chrono::milliseconds(step.Ms);
            switch (step.Kind) {
            case TStep::Ask:
                consensus.Asked(at);
                break;
            case TStep::Reply: {
                const EState now = consensus.Replied(at, *step.MAC);
                EXPECT_EQ(now, consensus.State());
                break;
            }
            case TStep::Reset:
                consensus.Reset();
                break;
            }
        }
        EXPECT_EQ(consensus.State(), c.state);
        EXPECT_EQ(MACToStr(consensus.MAC(), ':'), MACToStr(c.mac, ':'));
        EXPECT_EQ(consensus.OwesRequest(), c.owes);
    }
}
