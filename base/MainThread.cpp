#include "base/MainThread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

struct Item {
    std::function<void()> Fn;
    // Set for synchronous hand-overs: the caller waits on it.
    struct Done {
        std::mutex M;
        std::condition_variable Cv;
        bool Finished = false;
        std::exception_ptr Error;
    };
    std::shared_ptr<Done> Sync;
};

std::mutex queueMutex;
std::condition_variable queueCv;
std::deque<Item> queue;
std::thread::id mainThreadId = std::this_thread::get_id();
TMainThreadDispatcher* dispatcher = nullptr;
std::uint64_t wakeGeneration = 0;

void Push(Item item)
{
    TMainThreadDispatcher* d;
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(item));
        d = dispatcher;
    }
    queueCv.notify_all();
    if (d)
        d->Wake();
}

// Runs one item; a synchronous caller gets its outcome, exception included.
void Run(Item& item)
{
    if (!item.Sync) {
        // Queued work has nobody to report to; its own code handles failures.
        try {
            item.Fn();
        } catch (...) {
        }
        return;
    }
    std::exception_ptr error;
    try {
        item.Fn();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(item.Sync->M);
        item.Sync->Finished = true;
        item.Sync->Error = error;
    }
    item.Sync->Cv.notify_all();
}

} // namespace

void InitMainThread(TMainThreadDispatcher* d)
{
    std::lock_guard lock(queueMutex);
    mainThreadId = std::this_thread::get_id();
    dispatcher = d;
}

bool IsMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

void WakeMainThread()
{
    {
        std::lock_guard lock(queueMutex);
        ++wakeGeneration;
    }
    queueCv.notify_all();
}

bool CheckSynchronize(std::chrono::milliseconds timeout)
{
    std::size_t budget = 0;
    {
        std::unique_lock lock(queueMutex);
        if (queue.empty() && timeout.count() > 0) {
            const std::uint64_t generation = wakeGeneration;
            queueCv.wait_for(lock, timeout, [&] { return !queue.empty() || wakeGeneration != generation; });
        }
        budget = queue.size();
    }
    // One at a time, never a batch taken aside: a hand-over that opens a modal
    // window runs a nested event loop, and that loop must find the ones still
    // waiting behind it in the queue (and be woken for them). The budget keeps
    // work queued meanwhile from holding this call; queuing it woke the
    // dispatcher already.
    std::size_t ran = 0;
    while (ran < budget) {
        Item item;
        TMainThreadDispatcher* wake = nullptr;
        {
            std::lock_guard lock(queueMutex);
            if (queue.empty())
                break; // a nested loop served the rest
            item = std::move(queue.front());
            queue.pop_front();
            if (!queue.empty())
                wake = dispatcher;
        }
        if (wake)
            wake->Wake();
        Run(item);
        ++ran;
    }
    return ran > 0;
}

void RunOnMainThread(const std::function<void()>& fn)
{
    if (IsMainThread()) {
        fn();
        return;
    }
    auto done = std::make_shared<Item::Done>();
    Push(Item{fn, done});
    std::unique_lock lock(done->M);
    done->Cv.wait(lock, [&] { return done->Finished; });
    if (done->Error)
        std::rethrow_exception(done->Error);
}

void QueueOnMainThread(std::function<void()> fn)
{
    Push(Item{std::move(fn), nullptr});
}

} // namespace corvane
