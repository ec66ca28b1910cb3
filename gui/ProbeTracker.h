#pragma once
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class TThread;

// Keeps count of the probe threads that have started and not yet reported,
// for the whole process. The main window attaches each probe through it;
// shutdown detaches them all (their results are no longer reported) and,
// once the window is gone, waits for them before the identification service
// they use is released.
class TProbeTracker {
public:
    // Sets the thread's termination handler: `handler` runs on the
    // user-interface thread when the thread ends, unless detached by then.
    void Attach(TThread& thread, std::function<void(TThread&)> handler);
    // For a thread attached but never started: it no longer counts.
    void Abandon(TThread& thread);
    // From now on no handler runs; the threads still end and are counted.
    void DetachAll();
    // Threads attached and not yet ended.
    int Running() const;
    // On the user-interface thread: serves hand-overs until every attached
    // thread has ended, or the time is up (false then).
    bool WaitAll(std::chrono::milliseconds timeout);

private:
    struct TState {
        int Running = 0;
        // Bumped by DetachAll; a thread's handler runs only in its own generation.
        int Generation = 0;
    };
    std::shared_ptr<TState> State_ = std::make_shared<TState>();
};

// The process-wide tracker.
TProbeTracker& ProbeThreads();

}
