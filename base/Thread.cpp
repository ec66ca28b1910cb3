/*
 * Runs a TThread body on a POSIX thread: Start creates it and ThreadProc hands control to Run,
 * which calls Execute, keeps any escaping exception in FatalException, runs OnTerminate through
 * the user-interface hand-over, then sets Finished_, signals DoneCv_ and calls WakeMainThread.
 * WaitFor blocks on that signal, or on the user-interface thread serves hand-overs until
 * Finished_, and then joins.
 */
#include "base/Thread.h"

#include "base/MainThread.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace corvane {

TThread::TThread(std::size_t stackSize) : StackSize_(stackSize) {}

TThread::~TThread()
{
    TerminateAndWait();
}

void TThread::Start()
{
    if (Started_)
        return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (StackSize_ > 0)
        pthread_attr_setstacksize(&attr, StackSize_);
    // Started_ is set before pthread_create so the new thread already sees it true; it is reset if
    // creation fails.
    Started_ = true;
    const int rc = pthread_create(&Handle_, &attr, &TThread::ThreadProc, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        Started_ = false;
        throw std::runtime_error("Cannot create thread (error " + std::to_string(rc) + ")");
    }
}

void* TThread::ThreadProc(void* self)
{
    static_cast<TThread*>(self)->Run();
    return nullptr;
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        FatalException = std::current_exception();
    }
    if (OnTerminate) {
        try {
            Synchronize([this] { OnTerminate(*this); });
        } catch (...) {
            // A failing handler must not take the process down from a background thread.
        }
    }
    // Nobody will join a self-freeing thread, so it detaches itself and must touch no member after
    // delete this.
    if (FreeOnTerminate_) {
        pthread_detach(pthread_self());
        Joined_ = true;
        Finished_ = true;
        WakeMainThread();
        delete this;
        return;
    }
    {
        std::lock_guard lock(DoneMutex_);
        Finished_ = true;
    }
    DoneCv_.notify_all();
    WakeMainThread();
}

void TThread::Terminate()
{
    if (Terminated_.exchange(true))
        return;
    TerminatedSet();
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    RunOnMainThread(fn);
}

void TThread::WaitFor()
{
    if (!Started_ || pthread_equal(Handle_, pthread_self()))
        return;
    if (IsMainThread()) {
        // Keep serving hand-overs: the thread may be waiting for one right now.
        while (!Finished_)
            CheckSynchronize(std::chrono::milliseconds(20));
    } else {
        std::unique_lock lock(DoneMutex_);
        DoneCv_.wait(lock, [this] { return Finished_.load(); });
    }
    // Joined_ keeps a second WaitFor from joining twice.
    if (!Joined_) {
        pthread_join(Handle_, nullptr);
        Joined_ = true;
    }
}

void TThread::TerminateAndWait()
{
    if (!Started_ || Joined_)
        return;
    Terminate();
    WaitFor();
}

} // namespace corvane
