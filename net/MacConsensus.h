#pragma once
#include "net/HWAddr.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// Decides which MAC an address answers our own resolution with. Anyone on the
// link may send replies naming any address, so:
// - a reply counts only when it arrived after one of our requests went out;
// - a MAC is taken once two replies name it and a request of ours went out
//   between them, so a forger must answer our questions, not merely talk; how
//   late the second reply comes does not matter while the exchange lasts,
//   so a slow or lossy link still agrees;
// - where two MACs each answer consistently (a host with two cards on one
//   LAN, an address held twice) the one agreed first is taken;
// - a MAC heard more than AnswersPerRequest times per request of ours is a
//   flood, never believed in this exchange. A flood is told only by its rate,
//   so an agreed MAC is taken once it has kept within that rate for Settle
//   after its agreeing reply; meanwhile another MAC may agree too, and the
//   one agreed first among those still believed is taken.
// Whoever reads the replies also watches its socket's drop count: when the
// kernel dropped replies, one we never saw may have named another MAC, so
// the caller Reset()s and asks afresh.
//
//   consensus.Asked(sentAt);                      // after each request
//   consensus.Replied(arrivedAt, mac);            // for each reply about the address
//   if (consensus.OwesRequest()) ... send one more request now
//   // once the replies that have come in are read, and at DecideAt():
//   if (consensus.Decide(now) == EState::Agreed) ... consensus.MAC() is the address's
class TMacConsensus {
public:
    using TClock = std::chrono::steady_clock;
    enum class EState {
        Asking,   // no MAC agreed yet
        Agreeing, // a MAC agreed; it is watched for Settle before it is taken
        Agreed,   // MAC() is the address's
    };
    // A real device may answer one request twice (its own retransmission, a
    // link that duplicates frames); more is somebody flooding.
    static constexpr std::uint32_t AnswersPerRequest = 2;
    // MACs followed in one exchange: beyond that, a new MAC takes the place of
    // the one heard once longest ago, so ever-new forged MACs cost nothing.
    static constexpr std::size_t MaxCandidates = 64;
    // How long an agreed MAC is watched for a flood before it is taken: one
    // request interval, so that a MAC talking on its own, whatever we ask,
    // shows its rate rather than its first two replies.
    static constexpr std::chrono::milliseconds Settle{250};

    // One of our requests went out at `at` (requests come in time order).
    void Asked(TClock::time_point at);
    // A reply naming the address with `mac`, arrived at `at`; returns the new state.
    EState Replied(TClock::time_point at, const THWAddr& mac);
    // Takes the MAC agreed first among those still believed once its Settle
    // has passed by `now`; call it when every reply that arrived before `now`
    // has been handed to Replied().
    EState Decide(TClock::time_point now);
    // When Decide() can next take a MAC; max() when none is agreed.
    TClock::time_point DecideAt() const;

    EState State() const;
    // A believable reply has been counted: the address is alive, so it is
    // worth waiting for the confirming one.
    bool Heard() const { return Heard_; }
    // A counted reply came after our latest request, and that request was no
    // prompt of its own: the caller sends one more now, so a live device is
    // confirmed within a round trip while a flood can make us ask at most
    // twice as often as we would anyway.
    bool OwesRequest() const { return Owed_; }
    // The agreed MAC; zero before.
    const THWAddr& MAC() const { return MAC_; }
    std::uint32_t Requests() const { return static_cast<std::uint32_t>(Requests_.size()); }
    // Requests that had gone out by `at`.
    std::uint32_t RequestsBy(TClock::time_point at) const;
    // A new exchange: what came before no longer counts.
    void Reset() { *this = TMacConsensus(); }

private:
    struct TCandidate {
        THWAddr MAC;
        TClock::time_point First; // its first counted reply
        std::uint32_t Count = 0;  // counted replies naming it
        bool Flood = false;
        // Its agreeing reply: a later one after a request that went out after First.
        std::optional<TClock::time_point> AgreedAt;
    };
    const TCandidate* FirstAgreed() const;

    TCandidate* Find(const THWAddr& mac);
    TCandidate* Add(const THWAddr& mac, TClock::time_point at);
    bool AskedBetween(TClock::time_point after, TClock::time_point before) const;

    std::vector<TClock::time_point> Requests_;
    std::vector<TCandidate> Candidates_;
    bool Agreed_ = false;
    bool Heard_ = false;
    bool Owed_ = false;
    bool LastWasPrompt_ = false;
    THWAddr MAC_;
};

}
