#include "net/SightingQueue.h"

#include "base/MainThread.h"

#include <utility>

namespace corvane {

TSightingQueue::TSightingQueue(TDhcpDeviceEvent receiver, std::size_t limit)
    : Receiver_(std::move(receiver)), Limit_(limit < 1 ? 1 : limit)
{
}

std::shared_ptr<TSightingQueue> TSightingQueue::New(TDhcpDeviceEvent receiver, std::size_t limit)
{
    return std::shared_ptr<TSightingQueue>(new TSightingQueue(std::move(receiver), limit));
}

bool TSightingQueue::Post(const TIPAddr& ip, const THWAddr& mac, TSightingSource source)
{
    const TSighting sighting{ip, mac, source};
    {
        std::lock_guard lock(Mutex_);
        if (Closed_ || Keys_.contains(Key(sighting)))
            return false;
        if (Queue_.size() >= Limit_) {
            ++Dropped_;
            return false;
        }
        Queue_.push_back(sighting);
        Keys_.insert(Key(sighting));
    }
    // One turn of the user-interface thread a sighting: a sighting that opens
    // a window (its nested event loop) leaves the rest to that loop.
    QueueOnMainThread([self = shared_from_this()] { self->DeliverOne(); });
    return true;
}

bool TSightingQueue::DeliverOne()
{
    TSighting sighting;
    {
        std::lock_guard lock(Mutex_);
        if (Closed_ || Queue_.empty())
            return false; // flushed or closed before its turn came
        sighting = Queue_.front();
        Queue_.pop_front();
        Keys_.erase(Key(sighting));
    }
    try {
        if (Receiver_)
            Receiver_(sighting.IP, sighting.MAC, sighting.Source);
    } catch (...) {
        // A failing receiver drops this sighting only.
    }
    return true;
}

void TSightingQueue::Flush()
{
    while (DeliverOne()) {
    }
}

void TSightingQueue::Close()
{
    std::lock_guard lock(Mutex_);
    Closed_ = true;
    Queue_.clear();
    Keys_.clear();
}

std::size_t TSightingQueue::Waiting() const
{
    std::lock_guard lock(Mutex_);
    return Queue_.size();
}

std::uint64_t TSightingQueue::Dropped() const
{
    std::lock_guard lock(Mutex_);
    return Dropped_;
}

}
