/*
 * Counts probe threads in one shared state and ties each thread's termination handler to the
 * generation current when it was attached. DetachAll bumps the generation, so older handlers stop
 * running, yet each thread still lowers the count when it ends. WaitAll relies on that count.
 */
#include "gui/ProbeTracker.h"

#include "base/MainThread.h"
#include "base/Thread.h"

namespace corvane {

void TProbeTracker::Attach(TThread& thread, std::function<void(TThread&)> handler)
{
    ++State_->Running;
    // The handler runs on the user-interface thread, as do DetachAll and
    // WaitAll: the state needs no lock.
    thread.OnTerminate = [state = State_, generation = State_->Generation, handler = std::move(handler)](TThread& t) {
        --state->Running;
        // Running drops even for a detached thread, so WaitAll still sees it end.
        if (generation == state->Generation && handler)
            handler(t);
    };
}

void TProbeTracker::Abandon(TThread& thread)
{
    thread.OnTerminate = nullptr;
    --State_->Running;
}

void TProbeTracker::DetachAll()
{
    ++State_->Generation;
}

int TProbeTracker::Running() const
{
    return State_->Running;
}

bool TProbeTracker::WaitAll(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (State_->Running > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Serving queued hand-overs is what runs the threads' OnTerminate handlers and lowers
        // Running; the count is checked again about every 20 ms until the deadline.
        CheckSynchronize(std::chrono::milliseconds(20));
    }
    return true;
}

TProbeTracker& ProbeThreads()
{
    static TProbeTracker tracker;
    return tracker;
}

}
