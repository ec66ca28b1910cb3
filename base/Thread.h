#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>

namespace corvane {

// Base of the program's own threads, with what they rely on from a thread class:
// a stop-request flag with a hook that runs on the requesting thread, free on
// terminate, a termination handler run on the user-interface thread after the
// body, a synchronous hand-over to the user-interface thread, and a wait for the
// end that keeps serving hand-overs when called on the user-interface thread.
//
// A thread is created suspended and runs once Start() is called. A derived class
// whose body uses its own members must call TerminateAndWait() first thing in its
// destructor, so that the body has ended before those members go away.
class TThread {
public:
    explicit TThread(std::size_t stackSize = 0);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // Sets the stop flag and runs TerminatedSet() on the calling thread.
    void Terminate();
    bool Terminated() const { return Terminated_.load(); }
    bool Finished() const { return Finished_.load(); }
    bool Started() const { return Started_; }
    // Waits for the body (and its termination handler) to end. On the
    // user-interface thread it keeps serving hand-overs while it waits.
    void WaitFor();

    // The object deletes itself after the termination handler has run.
    void SetFreeOnTerminate(bool value) { FreeOnTerminate_ = value; }
    bool FreeOnTerminate() const { return FreeOnTerminate_; }

    // Runs on the user-interface thread once Execute() has returned.
    std::function<void(TThread&)> OnTerminate;

    // What escaped Execute(), if anything.
    std::exception_ptr FatalException;

protected:
    virtual void Execute() = 0;
    // Hook run on the thread that requests the stop (for example to close a socket).
    virtual void TerminatedSet() {}
    // Runs fn on the user-interface thread while this thread waits.
    void Synchronize(const std::function<void()>& fn);
    void TerminateAndWait();

private:
    static void* ThreadProc(void* self);
    void Run();

    std::size_t StackSize_;
    pthread_t Handle_{};
    bool Started_ = false;
    bool Joined_ = false;
    std::atomic<bool> Terminated_{false};
    std::atomic<bool> Finished_{false};
    std::atomic<bool> FreeOnTerminate_{false};
    std::mutex DoneMutex_;
    std::condition_variable DoneCv_;
};

}
