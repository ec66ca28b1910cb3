#pragma once
#include "net/IPAddr.h"

#include <cstddef>

namespace corvane {

// The scan queue: addresses still to probe, first in first out, plus every
// address queued since the queue was last empty (SeenSet), so that a DHCP
// sighting is not queued twice during one scan.
class TCustomQueue {
public:
    void Enqueue(const TIPAddr& address);
    // The next address; the queue must not be empty. Empties SeenSet when the
    // queue has just become empty.
    TIPAddr Dequeue();
    // Dequeues every entry (so SeenSet ends empty too).
    void Clear();
    bool IsEmpty() const { return Items_.empty(); }
    std::size_t Count() const { return Items_.size(); }
    // Whether an equal address was queued since the queue was last empty,
    // probed ones included (a linear search).
    bool Contains(const TIPAddr& address) const;
    const TIPAddrList& SeenSet() const { return SeenSet_; }

private:
    TIPAddrQueue Items_;
    TIPAddrList SeenSet_;
};

}
