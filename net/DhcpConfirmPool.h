#pragma once
#include "net/HWAddr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace corvane {

// A DHCP request still to be confirmed: the address it asked for (network
// byte order) and the client's MAC.
struct TDhcpCandidate {
    std::uint32_t IPv4 = 0;
    THWAddr MAC;
    bool operator==(const TDhcpCandidate&) const = default;
};

// Confirms DHCP requests side by side, so that one for an address nobody
// answers (seconds of tries) never holds up the next. Anyone on the link can
// send requests, so everything is bounded: at most MaxThreads confirmations
// run at once; at most MaxPending requests wait, the freshest first (a new one
// pushes out the oldest); one that waited longer than MaxAge is dropped (a
// real client asks again); and a request already waiting or being confirmed
// is not taken twice. Threads start on demand and stay until Stop().
class TDhcpConfirmPool {
public:
    struct TLimits {
        std::size_t MaxThreads = 32;
        std::size_t MaxPending = 32;
        std::chrono::milliseconds MaxAge{5000};
        std::size_t StackSize = 1024 * 1024;
    };
    // Runs on a pool thread; its waits go through WaitStop().
    using TConfirm = std::function<void(const TDhcpCandidate&)>;

    TDhcpConfirmPool(TConfirm confirm, TLimits limits);
    ~TDhcpConfirmPool();
    TDhcpConfirmPool(const TDhcpConfirmPool&) = delete;
    TDhcpConfirmPool& operator=(const TDhcpConfirmPool&) = delete;

    // Never blocks. False when the request was not taken (a duplicate, or stopped).
    bool Submit(const TDhcpCandidate& candidate);
    // Ends every WaitStop() at once; no confirmation starts any more.
    void Stop();
    // Stop(), then waits for every thread to end.
    void Join();
    bool Stopping() const { return Stopping_.load(); }
    // Sleeps up to `timeout`; true when a stop ended the sleep.
    bool WaitStop(std::chrono::milliseconds timeout);

    // Whether a confirmation of this address (network byte order) runs right now.
    bool Confirming(std::uint32_t ipv4) const;

    std::size_t Threads() const;
    std::size_t Pending() const;
    // Requests pushed out or too old when their turn came.
    std::uint64_t Dropped() const;

private:
    using TClock = std::chrono::steady_clock;
    struct TEntry {
        TDhcpCandidate Candidate;
        TClock::time_point Arrived;
    };

    static void* ThreadProc(void* self);
    void Run();
    // With the lock held: the next entry young enough to confirm.
    bool TakeFreshest(TDhcpCandidate& out);
    bool Known(const TDhcpCandidate& candidate) const;

    const TConfirm Confirm_;
    const TLimits Limits_;
    mutable std::mutex Mutex_;
    std::condition_variable Cv_;      // work for idle threads
    std::condition_variable StopCv_;  // ends the confirmers' sleeps
    std::deque<TEntry> Pending_;            // oldest at the front
    std::vector<TDhcpCandidate> InFlight_;  // being confirmed right now
    std::vector<pthread_t> Threads_;
    std::size_t Idle_ = 0;
    std::uint64_t Dropped_ = 0;
    std::atomic<bool> Stopping_{false};
};

}
