// The hand-over queue of the user-interface thread: order, and what a nested
// loop (a modal window opened by one hand-over) serves while it is open.
#include "base/MainThread.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::BecomeMainThread();
        while (CheckSynchronize()) {
        }
    }
};

// The stand-in for a modal window: serves hand-overs until `until` holds.
bool NestedLoop(const std::function<bool()>& until)
{
    return test::PumpUntil(until, 3s);
}

TEST_F(MainThreadTest, NestedLoopServesWorkQueuedBehindItInOrder)
{
    std::vector<std::string> order;
    bool servedInside = false;
    QueueOnMainThread([&] {
        order.push_back("modal opens");
        servedInside = NestedLoop([&] { return order.size() == 3; });
        order.push_back("modal closes");
    });
    QueueOnMainThread([&] { order.push_back("first behind"); });
    QueueOnMainThread([&] { order.push_back("second behind"); });

    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(servedInside);
    EXPECT_EQ(order, (std::vector<std::string>{"modal opens", "first behind", "second behind", "modal closes"}));
    EXPECT_FALSE(CheckSynchronize()); // nothing ran twice
}

// Counts wake-ups: each hand-over queued wakes the dispatcher once.
class TCountingDispatcher final : public TMainThreadDispatcher {
public:
    void Wake() override { ++Wakes; }
    std::atomic<int> Wakes{0};
};

// A probe's synchronous result queued behind the window is taken while it is
// open, so the probe thread goes on instead of waiting for the user.
TEST_F(MainThreadTest, WaitingThreadIsReleasedWhileAModalLoopIsOpen)
{
    TCountingDispatcher dispatcher;
    InitMainThread(&dispatcher);
    std::atomic<bool> released{false};
    bool releasedInside = false;
    QueueOnMainThread([&] { releasedInside = NestedLoop([&] { return released.load(); }); });
    std::thread probe([&] {
        RunOnMainThread([] {});
        released = true;
    });
    // Both are queued before the window opens.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (dispatcher.Wakes < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(dispatcher.Wakes, 2);
    const int queued = dispatcher.Wakes;

    CheckSynchronize();
    probe.join();
    EXPECT_TRUE(releasedInside);
    // The nested loop was woken for the work left behind the window.
    EXPECT_GT(dispatcher.Wakes, queued);
    InitMainThread(nullptr);
}

TEST_F(MainThreadTest, WorkQueuedWhileACallRunsIsLeftToTheNextCall)
{
    // A hand-over that queues another one each time must not hold one call forever.
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 3)
            QueueOnMainThread(again);
    };
    QueueOnMainThread(again);
    for (int call = 1; call <= 3; ++call) {
        EXPECT_TRUE(CheckSynchronize());
        EXPECT_EQ(runs, call);
    }
    EXPECT_FALSE(CheckSynchronize());
}

}
