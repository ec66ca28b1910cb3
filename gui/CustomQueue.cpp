/*
 * Counts, queues and hands out scan addresses. Single addresses and ranges go into both Pending_
 * and Seen_, front addresses go into First_, and Count_ tracks what is left to give. Dequeue
 * drains First_ before Pending_, advancing a range's Next one host address at a time. Contains
 * reads only Seen_.
 */
#include "gui/CustomQueue.h"

#include <algorithm>
#include <cassert>

namespace corvane {

namespace {

// The numbers 0..N whose last octet is K (N may be -1).
std::int64_t CountUpTo(std::int64_t n, std::int64_t k)
{
    // Counts the numbers k, k+256, k+512 and so on up to n. For example, n = 600 and k = 0 gives
    // 600/256 + 1 = 3 (0, 256 and 512); n = -1 gives 0 because n < k.
    return n < k ? 0 : (n - k) / 256 + 1;
}

} // namespace

std::uint64_t TCustomQueue::HostCount(std::uint32_t firstHost, std::uint32_t lastHost)
{
    if (firstHost > lastHost)
        return 0;
    const std::int64_t first = firstHost;
    const std::int64_t last = lastHost;
    const std::int64_t all = last - first + 1;
    const std::int64_t zeros = CountUpTo(last, 0) - CountUpTo(first - 1, 0);
    const std::int64_t broadcasts = CountUpTo(last, 255) - CountUpTo(first - 1, 255);
    return static_cast<std::uint64_t>(all - zeros - broadcasts);
}

void TCustomQueue::Enqueue(const TIPAddr& address)
{
    Pending_.push_back(TEntry{.Address = address});
    Remember(address);
}

void TCustomQueue::EnqueueFirst(const TIPAddr& address)
{
    First_.push_back(address);
    Remember(address);
}

void TCustomQueue::Remember(const TIPAddr& address)
{
    Seen_.push_back(TEntry{.Address = address});
    ++Count_;
}

void TCustomQueue::EnqueueRange(std::uint32_t firstHost, std::uint32_t lastHost)
{
    const std::uint64_t count = HostCount(firstHost, lastHost);
    if (count == 0)
        return;
    TEntry entry;
    entry.IsRange = true;
    entry.Next = firstHost;
    entry.Last = lastHost;
    // Start on the first address that is probed, so Dequeue needs no search.
    while (!IsHostAddress(entry.Next))
        ++entry.Next;
    Pending_.push_back(entry);
    Seen_.push_back(entry);
    Count_ += count;
}

TIPAddr TCustomQueue::Dequeue()
{
    if (!First_.empty()) {
        const TIPAddr address = First_.front();
        First_.pop_front();
        --Count_;
        return address;
    }
    assert(!Pending_.empty());
    TEntry& front = Pending_.front();
    TIPAddr address;
    if (!front.IsRange) {
        address = front.Address;
        Pending_.pop_front();
    } else {
        address = MakeIPv4Addr(NetToHost32(front.Next));
        // The next host address after this one: .254 skips .255 and the next .0.
        std::uint32_t next = front.Next;
        bool more = false;
        while (next < front.Last) {
            ++next;
            if (IsHostAddress(next)) {
                more = true;
                break;
            }
        }
        // With no host address left up to Last, the entry is dropped. For example, Next .254 with
        // Last .255 ends the range.
        if (more)
            front.Next = next;
        else
            Pending_.pop_front();
    }
    --Count_;
    return address;
}

void TCustomQueue::Clear()
{
    First_.clear();
    Pending_.clear();
    Seen_.clear();
    Count_ = 0;
}

bool TCustomQueue::Contains(const TIPAddr& address) const
{
    return std::any_of(Seen_.begin(), Seen_.end(), [&](const TEntry& entry) {
        if (!entry.IsRange)
            return entry.Address == address;
        if (address.AddrType != atIPv4)
            return false;
        const std::uint32_t host = IPv4ToHostOrder(address.IPv4);
        // The copy in Seen_ is never advanced by Dequeue, so addresses already handed out still
        // match. For example, a range .1 to .20 still contains .7 after .7 was dequeued.
        return host >= entry.Next && host <= entry.Last && IsHostAddress(host);
    });
}

}
