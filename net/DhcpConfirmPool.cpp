/*
 * A bounded pool of pthread workers that confirm DHCP candidates. Submit queues a candidate under
 * Mutex_ and starts a worker only when idle ones cannot cover the queue. Workers take the newest
 * request, drop those older than MaxAge, and run Confirm_ without the lock. Stop empties the queue
 * and wakes all waiters. Join, which the destructor calls, then waits for every thread.
 */
#include "net/DhcpConfirmPool.h"

#include <algorithm>

namespace corvane {

TDhcpConfirmPool::TDhcpConfirmPool(TConfirm confirm, TLimits limits)
    : Confirm_(std::move(confirm)), Limits_(limits)
{
}

TDhcpConfirmPool::~TDhcpConfirmPool()
{
    Join();
}

// Needs Mutex_ held; rejects a candidate already queued or being confirmed.
bool TDhcpConfirmPool::Known(const TDhcpCandidate& candidate) const
{
    return std::find(InFlight_.begin(), InFlight_.end(), candidate) != InFlight_.end() ||
           std::any_of(Pending_.begin(), Pending_.end(),
                       [&](const TEntry& entry) { return entry.Candidate == candidate; });
}

bool TDhcpConfirmPool::Submit(const TDhcpCandidate& candidate)
{
    std::lock_guard lock(Mutex_);
    if (Stopping_ || Limits_.MaxThreads == 0 || Known(candidate))
        return false;
    // A MaxPending of 0 still allows one queued request; when full, the oldest goes and is counted
    // as dropped.
    if (Pending_.size() >= std::max<std::size_t>(Limits_.MaxPending, 1)) {
        Pending_.pop_front();
        ++Dropped_;
    }
    Pending_.push_back({candidate, TClock::now()});
    // Example: one idle worker and one pending request needs no new thread, only a wake-up.
    if (Idle_ >= Pending_.size() || Threads_.size() >= Limits_.MaxThreads) {
        Cv_.notify_one();
        return true;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Each worker gets the configured stack size.
    pthread_attr_setstacksize(&attr, Limits_.StackSize);
    pthread_t thread{};
    const int rc = pthread_create(&thread, &attr, &TDhcpConfirmPool::ThreadProc, this);
    pthread_attr_destroy(&attr);
    if (rc == 0)
        Threads_.push_back(thread);
    // Without a new thread the request waits for one of those already there
    // (or, with none at all, for the next request that gets one).
    Cv_.notify_one();
    return true;
}

void* TDhcpConfirmPool::ThreadProc(void* self)
{
    static_cast<TDhcpConfirmPool*>(self)->Run();
    return nullptr;
}

// Needs Mutex_ held. The queue is in arrival order, so expired entries are all at its front.
bool TDhcpConfirmPool::TakeFreshest(TDhcpCandidate& out)
{
    const auto oldest = TClock::now() - Limits_.MaxAge;
    while (!Pending_.empty() && Pending_.front().Arrived < oldest) {
        Pending_.pop_front();
        ++Dropped_;
    }
    if (Pending_.empty())
        return false;
    // The freshest first: under a flood the pool keeps up with what just
    // happened instead of working through what is left of the flood.
    out = Pending_.back().Candidate;
    Pending_.pop_back();
    return true;
}

void TDhcpConfirmPool::Run()
{
    std::unique_lock lock(Mutex_);
    while (!Stopping_) {
        TDhcpCandidate candidate;
        if (!TakeFreshest(candidate)) {
            // Idle_ counts the waiting workers that Submit relies on before starting another
            // thread.
            ++Idle_;
            Cv_.wait(lock);
            --Idle_;
            continue;
        }
        InFlight_.push_back(candidate);
        lock.unlock();
        try {
            Confirm_(candidate);
        } catch (...) {
            // A failed confirmation drops this request only.
        }
        lock.lock();
        // Removes only one entry even if an equal candidate was later submitted, keeping Known
        // accurate.
        InFlight_.erase(std::find(InFlight_.begin(), InFlight_.end(), candidate));
    }
}

void TDhcpConfirmPool::Stop()
{
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
        // Queued requests are discarded, but confirmations already running are finished.
        Pending_.clear();
    }
    Cv_.notify_all();
    StopCv_.notify_all();
}

void TDhcpConfirmPool::Join()
{
    Stop();
    std::vector<pthread_t> threads;
    {
        std::lock_guard lock(Mutex_);
        // Threads_ is taken under the lock, but the joins are done without it, since exiting
        // workers need the lock.
        threads.swap(Threads_);
    }
    for (const pthread_t thread : threads)
        pthread_join(thread, nullptr);
}

bool TDhcpConfirmPool::WaitStop(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(Mutex_);
    // True as soon as Stop has run; false when the timeout passes first.
    return StopCv_.wait_for(lock, timeout, [this] { return Stopping_.load(); });
}

bool TDhcpConfirmPool::Confirming(std::uint32_t ipv4) const
{
    std::lock_guard lock(Mutex_);
    return std::any_of(InFlight_.begin(), InFlight_.end(),
                       [&](const TDhcpCandidate& candidate) { return candidate.IPv4 == ipv4; });
}

std::size_t TDhcpConfirmPool::Threads() const
{
    std::lock_guard lock(Mutex_);
    return Threads_.size();
}

std::size_t TDhcpConfirmPool::Pending() const
{
    std::lock_guard lock(Mutex_);
    return Pending_.size();
}

std::uint64_t TDhcpConfirmPool::Dropped() const
{
    std::lock_guard lock(Mutex_);
    return Dropped_;
}

}
