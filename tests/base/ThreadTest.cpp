/*
 * Tests for TThread, using a subclass that runs a given body in Execute and forwards TerminatedSet
 * to a hook. They check that Synchronize runs work on the main thread, which has to serve it while
 * waiting in WaitFor, and that exceptions from that work come back to the worker. They also cover
 * OnTerminate running on the main thread, FreeOnTerminate deleting the object, and Terminate
 * calling the hook on the thread that asks for the stop. Finally, an escaped exception is kept in
 * FatalException, and destroying a thread that never started does not block.
 */
#include "base/Thread.h"
#include "base/Event.h"
#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

class TLambdaThread : public TThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : Body(std::move(body)) {}
    // Terminating and waiting here keeps the body from outliving the test's locals it captures.
    ~TLambdaThread() override { TerminateAndWait(); }
    std::function<void(TLambdaThread&)> Body;
    std::function<void()> OnStopRequest;
    using TThread::Synchronize;

protected:
    void Execute() override { Body(*this); }
    // Called on the thread that asks for the stop, so the hook can wake a body blocked in a wait.
    void TerminatedSet() override
    {
        if (OnStopRequest)
            OnStopRequest();
    }
};

class ThreadTest : public ::testing::Test {
protected:
    // Makes the test's thread the one that hand-overs and termination handlers run on.
    void SetUp() override { test::BecomeMainThread(); }
};

} // namespace

TEST_F(ThreadTest, HandOverRunsOnMainThreadAndPassesExceptionsBack)
{
    std::thread::id ranOn;
    bool caught = false;
    TLambdaThread t([&](TLambdaThread& self) {
        self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            // The handler's exception is raised again in the worker, inside Synchronize.
            self.Synchronize([] { throw std::runtime_error("from handler"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    t.Start();
    t.WaitFor(); // on the main thread: must serve both hand-overs or it would hang
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(caught);
}

TEST_F(ThreadTest, TerminationHandlerRunsOnMainThreadThenFreeOnTerminateDeletes)
{
    // Static, because the object deletes itself and the count must outlive it.
    static std::atomic<int> destroyed{0};
    struct TCounted : TLambdaThread {
        using TLambdaThread::TLambdaThread;
        ~TCounted() override { ++destroyed; }
    };
    std::thread::id handlerThread;
    bool handled = false;
    auto* t = new TCounted([](TLambdaThread&) {});
    t->OnTerminate = [&](TThread&) {
        handlerThread = std::this_thread::get_id();
        handled = true;
    };
    t->SetFreeOnTerminate(true);
    t->Start();
    // Pumping the main thread's queue lets OnTerminate run, and the delete then follows.
    ASSERT_TRUE(test::PumpUntil([&] { return destroyed.load() == 1; }, 5s));
    EXPECT_TRUE(handled);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(ThreadTest, TerminateRunsHookOnRequestingThreadAndEndsWait)
{
    TAutoResetEvent wake;
    std::thread::id hookThread;
    TLambdaThread t([&](TLambdaThread& self) {
        while (!self.Terminated())
            wake.WaitFor(10s);
    });
    t.OnStopRequest = [&] {
        hookThread = std::this_thread::get_id();
        wake.Set();
    };
    t.Start();
    const auto start = std::chrono::steady_clock::now();
    t.Terminate();
    t.WaitFor();
    // Finishing well under the 10 s wait shows the hook woke the body instead of the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(hookThread, std::this_thread::get_id());
}

TEST_F(ThreadTest, EscapedExceptionIsKeptAndHandlerStillRuns)
{
    bool handled = false;
    TLambdaThread t([](TLambdaThread&) { throw std::runtime_error("boom"); });
    t.OnTerminate = [&](TThread&) { handled = true; };
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(handled);
    // The body's exception is stored rather than lost.
    EXPECT_TRUE(t.FatalException);
}

TEST_F(ThreadTest, DestroyingAnUnstartedThreadDoesNotBlock)
{
    // Destroyed on a helper thread, so a destructor that waits for a body that
    // never started fails here instead of hanging the suite. The helper owns
    // everything it touches, since it is left behind if it blocks.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto destroyed = std::make_shared<std::promise<void>>();
    auto done = destroyed->get_future();
    std::thread destroyer([ran, destroyed] {
        delete new TLambdaThread([ran](TLambdaThread&) { *ran = true; });
        destroyed->set_value();
    });
    const bool finished = done.wait_for(5s) == std::future_status::ready;
    if (finished)
        destroyer.join();
    else
        destroyer.detach();
    ASSERT_TRUE(finished) << "destroying a thread that was never started blocked";
    EXPECT_FALSE(ran->load());
}
