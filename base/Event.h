#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

// An event that a wait can end early; auto-reset: a successful wait clears it.
class TAutoResetEvent {
public:
    void Set()
    {
        {
            std::lock_guard lock(Mutex_);
            Signaled_ = true;
        }
        Cv_.notify_all();
    }
    // True when the event was set before the time was up.
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(Mutex_);
        if (!Cv_.wait_for(lock, timeout, [this] { return Signaled_; }))
            return false;
        Signaled_ = false;
        return true;
    }

private:
    std::mutex Mutex_;
    std::condition_variable Cv_;
    bool Signaled_ = false;
};

}
