#include "net/DhcpConfirmPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

TDhcpCandidate Candidate(std::uint32_t n)
{
    TDhcpCandidate c;
    c.IPv4 = n;
    c.MAC.Bytes = {0x00, 0x16, 0x3e, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return c;
}

// Confirmations that hold until the gate opens, and what they saw.
class TGatedConfirm {
public:
    void operator()(const TDhcpCandidate& c)
    {
        std::unique_lock lock(Mutex_);
        Started_.push_back(c.IPv4);
        Cv_.notify_all();
        Cv_.wait(lock, [this] { return Open_; });
        Done_.push_back(c.IPv4);
        Cv_.notify_all();
    }
    void Open()
    {
        std::lock_guard lock(Mutex_);
        Open_ = true;
        Cv_.notify_all();
    }
    bool WaitStarted(std::size_t n)
    {
        std::unique_lock lock(Mutex_);
        return Cv_.wait_for(lock, 5s, [&] { return Started_.size() >= n; });
    }
    bool WaitDone(std::size_t n)
    {
        std::unique_lock lock(Mutex_);
        return Cv_.wait_for(lock, 5s, [&] { return Done_.size() >= n; });
    }
    std::vector<std::uint32_t> Done()
    {
        std::lock_guard lock(Mutex_);
        return Done_;
    }

private:
    std::mutex Mutex_;
    std::condition_variable Cv_;
    bool Open_ = false;
    std::vector<std::uint32_t> Started_;
    std::vector<std::uint32_t> Done_;
};

} // namespace

// A confirmation that takes its full time (nobody answers) does not hold up the
// next request, and a stop ends its wait at once.
TEST(DhcpConfirmPool, SilentAddressNeverHoldsUpTheNextAndStopEndsItsWait)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::chrono::steady_clock::time_point confirmed{};
    TDhcpConfirmPool* self = nullptr;
    TDhcpConfirmPool pool(
        [&](const TDhcpCandidate& c) {
            if (c.IPv4 == 1) {
                self->WaitStop(30s); // the silent one's tries
                return;
            }
            std::lock_guard lock(mutex);
            confirmed = std::chrono::steady_clock::now();
            cv.notify_all();
        },
        {});
    self = &pool;
    ASSERT_TRUE(pool.Submit(Candidate(1)));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(pool.Submit(Candidate(2)));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return confirmed != std::chrono::steady_clock::time_point{}; }));
    }
    EXPECT_LT(confirmed - sent, 500ms);
    EXPECT_FALSE(pool.Submit(Candidate(1))) << "a request being confirmed was taken twice";

    const auto stop = std::chrono::steady_clock::now();
    pool.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 500ms);
    EXPECT_FALSE(pool.Submit(Candidate(3)));
}

// A flood costs at most MaxThreads threads and MaxPending waiting requests; once
// the busy confirmations end, the freshest requests are confirmed, not the
// oldest of the backlog.
TEST(DhcpConfirmPool, FloodIsBoundedAndTheFreshestAreConfirmed)
{
    TGatedConfirm gate;
    TDhcpConfirmPool pool([&](const TDhcpCandidate& c) { gate(c); }, {.MaxThreads = 2, .MaxPending = 4});
    ASSERT_TRUE(pool.Submit(Candidate(0)));
    ASSERT_TRUE(gate.WaitStarted(1));
    ASSERT_TRUE(pool.Submit(Candidate(1)));
    ASSERT_TRUE(gate.WaitStarted(2));
    for (std::uint32_t n = 2; n < 1000; ++n) {
        pool.Submit(Candidate(n));
        ASSERT_LE(pool.Threads(), 2u);
        ASSERT_LE(pool.Pending(), 4u);
    }
    EXPECT_FALSE(pool.Submit(Candidate(999))) << "a waiting request was queued twice";
    EXPECT_EQ(pool.Dropped(), 1000u - 2 - 4);

    gate.Open();
    ASSERT_TRUE(gate.WaitDone(6));
    pool.Join();
    const std::vector<std::uint32_t> done = gate.Done();
    EXPECT_EQ(std::set<std::uint32_t>(done.begin(), done.end()), (std::set<std::uint32_t>{0, 1, 996, 997, 998, 999}));
}

// A request that waited longer than MaxAge is dropped when its turn comes: the
// pool never works through a stale backlog.
TEST(DhcpConfirmPool, StaleRequestsAreDropped)
{
    TGatedConfirm gate;
    TDhcpConfirmPool pool([&](const TDhcpCandidate& c) { gate(c); }, {.MaxThreads = 1, .MaxAge = 200ms});
    ASSERT_TRUE(pool.Submit(Candidate(0)));
    ASSERT_TRUE(gate.WaitStarted(1));
    ASSERT_TRUE(pool.Submit(Candidate(1)));
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(pool.Submit(Candidate(2)));
    gate.Open();
    ASSERT_TRUE(gate.WaitDone(2));
    std::this_thread::sleep_for(100ms);
    pool.Join();
    EXPECT_EQ(gate.Done(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(pool.Dropped(), 1u);
}
