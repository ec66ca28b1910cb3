#pragma once
#include "net/IPAddr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace corvane {

// The scan queue: addresses still to probe, first in first out, plus what was
// queued since the queue was last cleared (the seen-set), so that a DHCP
// sighting is not queued twice during one scan. The seen-set outlives a queue
// that runs dry while the last probes run: were it forgotten then, a stream of
// sightings could refill the queue for as long as it lasts.
//
// A whole subnet goes in as one range entry whose addresses are generated as
// the queue drains, so a /8 costs as little memory as a /24. Contains answers
// as if every address of such a range had been queued one by one: the seen-set
// keeps the range itself, not its addresses.
//
// Addresses queued with EnqueueFirst (sightings of devices that asked for an
// address) go ahead of every other entry, first in first out among themselves.
class TCustomQueue {
public:
    void Enqueue(const TIPAddr& address);
    // Ahead of everything queued with Enqueue or EnqueueRange.
    void EnqueueFirst(const TIPAddr& address);
    // Every IPv4 address from First to Last (host order, both included) whose
    // last octet is neither 0 nor 255 (the addresses a scan probes), ascending.
    // Nothing when First is after Last.
    void EnqueueRange(std::uint32_t firstHost, std::uint32_t lastHost);
    // The next address; the queue must not be empty.
    TIPAddr Dequeue();
    // Drops every entry and empties the seen-set.
    void Clear();
    // The addresses queued with EnqueueFirst that are still to dequeue.
    std::vector<TIPAddr> PendingFirst() const { return {First_.begin(), First_.end()}; }
    bool IsEmpty() const { return Count_ == 0; }
    // Addresses still to dequeue.
    std::uint64_t Count() const { return Count_; }
    // Whether an equal address was queued since the queue was last cleared,
    // probed ones included (a linear search over the entries).
    bool Contains(const TIPAddr& address) const;
    // Entries (single addresses and ranges) the seen-set holds.
    std::size_t SeenEntries() const { return Seen_.size(); }

    // The number of addresses of [First, Last] (host order) that EnqueueRange queues.
    static std::uint64_t HostCount(std::uint32_t firstHost, std::uint32_t lastHost);
    // Whether EnqueueRange queues this IPv4 address (host order).
    static bool IsHostAddress(std::uint32_t host) { return (host & 0xFF) != 0 && (host & 0xFF) != 0xFF; }

private:
    struct TEntry {
        bool IsRange = false;
        TIPAddr Address;       // a single address
        std::uint32_t Next = 0; // a range: the next address to give (host order)
        std::uint32_t Last = 0;
    };

    // A single address goes into the seen-set and the count.
    void Remember(const TIPAddr& address);

    std::deque<TIPAddr> First_;
    std::deque<TEntry> Pending_;
    // As queued: a range keeps its first address in Next.
    std::vector<TEntry> Seen_;
    std::uint64_t Count_ = 0;
};

}
