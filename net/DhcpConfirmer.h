#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/MacConsensus.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace corvane {

// An address still to be confirmed (network byte order) and the MAC it came
// with: the one written in a DHCP request, or a neighbour entry's.
struct TDhcpCandidate {
    std::uint32_t IPv4 = 0;
    THWAddr MAC;
};

// Where a pending address is asked: the link it is on and our address there.
struct TConfirmTarget {
    std::uint32_t IPv4 = 0;    // network byte order
    std::uint32_t IfIndex = 0;
    std::uint32_t Source = 0;  // our address on the link (network byte order), 0 when none
    // The probe asks the link itself for the address's MAC (ARP); without it
    // an echo or the system's neighbour resolution confirms the address.
    bool Resolves = false;
};

// What came back for a pending address.
struct TConfirmAnswer {
    std::uint32_t IPv4 = 0;    // the answering address (network byte order)
    std::uint32_t IfIndex = 0; // the link it came in on (0 for an echo)
    // An answer to our own resolution, addressed to us: MAC is the address's
    // own, and Target the address of ours it answered. Otherwise an echo reply.
    bool Resolved = false;
    THWAddr MAC;
    std::uint32_t Target = 0;
    // When a resolved answer was received (steady clock), so that one queued
    // before our request went out never counts.
    std::chrono::steady_clock::time_point Arrived{};
    // The resolving socket's count of dropped datagrams when it was queued.
    std::uint32_t Drops = 0;
};

// The network side of the confirmer: sends tries and reads answers without
// ever waiting, on sockets of its own. One platform class implements it.
class TConfirmProbe {
public:
    virtual ~TConfirmProbe() = default;
    static std::unique_ptr<TConfirmProbe> New();

    // False for an address that is no neighbour on one of our links (outside
    // their subnets, one of our own, a broadcast, or behind a gateway).
    virtual bool Locate(std::uint32_t ipv4, TConfirmTarget& target) = 0;
    // Sends one try.
    virtual void Ask(const TConfirmTarget& target) = 0;
    // For a target the probe cannot resolve: the MAC the system has just
    // confirmed for it; false when it has none (or the link has no hardware addresses).
    virtual bool SystemMAC(const TConfirmTarget& target, THWAddr& mac) = 0;
    // The descriptors that become readable when answers arrive.
    virtual std::vector<int> Descriptors() const = 0;
    // Reads at most `limit` datagrams that have arrived, handing over the
    // answers. Returns the time before which every answer that can resolve
    // (Resolved) has been handed over: when the read began if nothing is left
    // to read, else when the last datagram read came in.
    virtual std::chrono::steady_clock::time_point Read(std::size_t limit,
                                                       const std::function<void(const TConfirmAnswer&)>& answer) = 0;
    // The resolving socket's count of dropped datagrams, as of the latest one read.
    virtual std::uint32_t Drops() const = 0;
};

// Confirms sightings: an address is reported only once the device answers
// there, with the MAC it answers with. One object asks every pending address
// at once, each up to Tries times, Interval apart. Anyone on the link can send
// requests, make the kernel note made-up neighbours and send ARP replies, so:
// - only addresses of our links' subnets are taken, an address already
//   pending is not taken twice, and at most MaxPending wait; when full, either
//   the oldest (its tries nearly spent) makes room for a new one, or the new
//   one is refused and may be submitted again later;
// - where the link is asked directly (ARP), TMacConsensus decides over all of
//   an address's tries which MAC it answers with: a counted reply makes us
//   ask again at once, and a MAC is taken once a later reply names it again.
//   A live device costs one more round trip; a slow one may confirm with the
//   answer to any later try. When the socket has dropped replies since the
//   address's exchange began, what it heard counts for nothing: it starts
//   afresh and asks again at once, at most once per try, so a drop costs no
//   try and a flood that keeps the socket dropping one extra request per try.
// Not thread-safe: one thread submits, serves and waits on the descriptors.
class TDhcpConfirmer {
public:
    using TClock = std::chrono::steady_clock;
    // A confirmed address, the MAC it answered with and the MAC it was submitted with.
    using TReport = std::function<void(const TIPAddr& ip, const THWAddr& mac, const THWAddr& submitted)>;
    struct TLimits {
        std::size_t MaxPending = 4096;
        int Tries = 4;
        std::chrono::milliseconds Interval{1000};
        // Delay of the first try after the submission; empty: one Interval
        // (a DHCP client needs that long to take its address).
        std::optional<std::chrono::milliseconds> FirstTry{};
        // When full: refuse a new submission instead of dropping the oldest.
        bool RefuseWhenFull = false;
        // Answers read per Serve() call, so that a flood cannot hold it.
        std::size_t ReadBurst = 256;
    };

    TDhcpConfirmer(std::unique_ptr<TConfirmProbe> probe, TLimits limits);

    // False when the request is not taken: already pending, no address of our
    // links, or refused because the confirmer is full.
    bool Submit(const TDhcpCandidate& candidate, TClock::time_point now);
    // Reads what has arrived, sends the tries that are due and drops the
    // addresses whose tries are over; each confirmed address goes to `report`.
    void Serve(TClock::time_point now, const TReport& report);
    // When Serve() next has a try to send or an address to drop; max() when none waits.
    TClock::time_point NextDue() const;
    std::vector<int> Descriptors() const { return Probe_->Descriptors(); }

    // Whether this address (network byte order) waits for confirmation.
    bool Confirming(std::uint32_t ipv4) const { return Entries_.contains(ipv4); }
    std::size_t Pending() const { return Entries_.size(); }
    bool Full() const { return Entries_.size() >= Limits_.MaxPending; }
    // Addresses that made room for newer ones before their tries were over.
    std::uint64_t Evicted() const { return Evicted_; }
    // Submissions turned away because the confirmer was full.
    std::uint64_t Refused() const { return Refused_; }

private:
    struct TEntry {
        TConfirmTarget Target;
        THWAddr SubmittedMAC;
        int Sent = 0;
        // What the link has answered over all tries (resolving targets only).
        TMacConsensus Consensus;
        std::uint32_t Drops = 0; // the socket's count when the exchange began
        int DropAsked = 0;       // the try (Sent) at which a drop last made us ask again
        std::list<std::uint32_t>::iterator Order;
        std::multimap<TClock::time_point, std::uint32_t>::iterator Due;
    };
    struct TFound {
        TIPAddr IP;
        THWAddr MAC;
        THWAddr Submitted;
    };

    void Answer(const TConfirmAnswer& answer, TClock::time_point now);
    // Sends a request between tries, at `at`; it is no try of its own.
    void AskAgain(std::uint32_t ipv4, TEntry& entry, TClock::time_point at);
    // Takes the MACs whose watch has ended by `upTo` into Found_.
    void Decide(TClock::time_point upTo);
    void Schedule(std::uint32_t ipv4, TEntry& entry, TClock::time_point at);
    void Erase(std::uint32_t ipv4);

    std::unique_ptr<TConfirmProbe> Probe_;
    TLimits Limits_;
    std::unordered_map<std::uint32_t, TEntry> Entries_;
    std::list<std::uint32_t> Order_;                       // oldest request first
    std::multimap<TClock::time_point, std::uint32_t> Due_; // next step of each entry
    std::set<std::uint32_t> Agreeing_;                     // a MAC agreed, being watched
    std::vector<TFound> Found_;                            // confirmed in this Serve()
    std::uint64_t Evicted_ = 0;
    std::uint64_t Refused_ = 0;
};

}
