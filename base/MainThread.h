#pragma once
#include <chrono>
#include <functional>

namespace corvane {

// The user-interface thread as the thread base sees it. Background threads
// queue work for it (synchronous hand-overs, termination handlers); the
// dispatcher wakes it so that it runs CheckSynchronize soon. gui/ installs a
// Qt dispatcher; tests run a plain loop (TTestEventLoop) of their own.
class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    // Called from any thread after work was queued; must not block.
    virtual void Wake() = 0;
};

// Marks the calling thread as the user-interface thread and installs the
// dispatcher (not owned; nullptr leaves waking to whoever calls CheckSynchronize).
void InitMainThread(TMainThreadDispatcher* dispatcher);
bool IsMainThread();

// Runs the hand-overs queued when it is called, one at a time and in order;
// returns true when it ran at least one. While one runs, the rest stay queued,
// so a nested call (the event loop of a modal window that one opens) serves
// them; the dispatcher is woken for that. Only on the user-interface thread.
// Waits up to `timeout` for work when none is queued.
bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// Runs `fn` on the user-interface thread and waits for it; an exception it
// raises is raised again in the caller. On the user-interface thread it runs at once.
void RunOnMainThread(const std::function<void()>& fn);

// Queues `fn` for the user-interface thread and returns at once.
void QueueOnMainThread(std::function<void()> fn);

// Wakes a CheckSynchronize that waits with a time-out (used when a waited-for
// condition other than queued work changes, such as a thread's end).
void WakeMainThread();

}
