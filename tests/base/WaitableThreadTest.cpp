#include "base/WaitableThread.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <stdexcept>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

class TProbeThread final : public TWaitableThread {
public:
    explicit TProbeThread(std::function<void(TProbeThread&)> body) : Body(std::move(body)) {}
    ~TProbeThread() override { TerminateAndWait(); }
    bool Wait(std::chrono::milliseconds ms) { return WakeEvent.WaitFor(ms); }
    std::function<void(TProbeThread&)> Body;

protected:
    void DoExecute() override { Body(*this); }
};

class WaitableThreadTest : public ::testing::Test {
protected:
    void SetUp() override { test::BecomeMainThread(); }
};

} // namespace

// The thread the listener builds on: a long wait ends as soon as a stop is
// asked for, on a stack of the promised size.
TEST_F(WaitableThreadTest, StopEndsTheWaitAtOnce)
{
    std::atomic<bool> waiting{false};
    std::atomic<bool> woken{false};
    std::size_t stack = 0;
    TProbeThread t([&](TProbeThread& self) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        waiting = true;
        woken = self.Wait(60s);
    });
    t.Start();
    ASSERT_TRUE(test::PumpUntil([&] { return waiting.load(); }, 10s));
    const auto start = std::chrono::steady_clock::now();
    t.Terminate();
    t.WaitFor();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(woken);
    EXPECT_LT(took, 10s) << "the wait was not interrupted";
    EXPECT_GE(stack, TWaitableThread::StackSize);
}

// A wait that runs out reports no stop, and the event is not set by itself.
TEST_F(WaitableThreadTest, WaitWithoutStopRunsOut)
{
    bool woken = true;
    TProbeThread t([&](TProbeThread& self) { woken = self.Wait(20ms); });
    t.Start();
    t.WaitFor();
    EXPECT_FALSE(woken);
}

// What escapes the body ends the thread quietly: no stored exception, and the
// termination handler still runs on the user-interface thread.
TEST_F(WaitableThreadTest, EscapingExceptionEndsTheThreadSilently)
{
    bool handled = false;
    TProbeThread t([](TProbeThread&) { throw std::runtime_error("lost socket"); });
    t.OnTerminate = [&](TThread&) { handled = true; };
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(handled);
    EXPECT_FALSE(t.FatalException);
}

// Destroying a thread that never ran, or one that waits, neither hangs nor crashes.
TEST_F(WaitableThreadTest, DestructionStopsAWaitingThread)
{
    std::atomic<bool> waiting{false};
    auto* t = new TProbeThread([&](TProbeThread& self) {
        waiting = true;
        self.Wait(60s);
    });
    t->Start();
    ASSERT_TRUE(test::PumpUntil([&] { return waiting.load(); }, 10s));
    const auto start = std::chrono::steady_clock::now();
    delete t;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    delete new TProbeThread([](TProbeThread&) {});
}
