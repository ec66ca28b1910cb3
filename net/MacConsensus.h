#pragma once
#include "net/HWAddr.h"

#include <chrono>
#include <optional>

namespace corvane {

// Decides which MAC an address answers our own resolution with. Anyone on the
// link may send replies naming any address, so a reply counts only when it
// arrived after one of our requests went out, and a MAC is taken only once a
// request sent after the first counted reply has brought the same MAC again:
// a live device costs one more round trip, a forger must answer our questions
// consistently. Replies naming two different MACs end the exchange without one.
//
//   consensus.Asked(sentAt);                      // after each request
//   switch (consensus.Replied(arrivedAt, mac)) {  // for each reply about the address
//   case EState::Confirming: if (consensus.OwesRequest()) send another request now;
//   case EState::Agreed: consensus.MAC() is the address's MAC;
//   case EState::Conflict: this exchange gives no MAC;
//   }
class TMacConsensus {
public:
    using TClock = std::chrono::steady_clock;
    enum class EState {
        Asking,     // no reply counted yet
        Confirming, // one MAC heard; a later request must bring it again
        Agreed,     // it did: MAC() is the address's
        Conflict,   // different MACs answered: nothing to believe
    };

    // One of our requests went out at `at`.
    void Asked(TClock::time_point at);
    // A reply naming the address with `mac`, arrived at `at`; returns the new state.
    EState Replied(TClock::time_point at, const THWAddr& mac);

    EState State() const { return State_; }
    // Confirming and no request has gone out since the first counted reply:
    // the caller sends one at once.
    bool OwesRequest() const { return State_ == EState::Confirming && !ConfirmAsked_; }
    // The agreed MAC (the one heard so far while Confirming; zero before).
    const THWAddr& MAC() const { return MAC_; }
    // A new exchange: what came before no longer counts.
    void Reset() { *this = TMacConsensus(); }

private:
    EState State_ = EState::Asking;
    std::optional<TClock::time_point> FirstAsked_;
    std::optional<TClock::time_point> FirstReply_;
    std::optional<TClock::time_point> ConfirmAsked_;
    THWAddr MAC_;
};

}
