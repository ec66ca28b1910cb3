#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace corvane::test {

// Calls send(i) for i = 0, 1, ... at about `perSecond` on a thread of its own,
// until `count` calls, `limit` or Stop(): a flood that always ends by itself.
class TFlood {
public:
    TFlood(std::function<void(int)> send, int perSecond, int count, std::chrono::seconds limit)
        : Thread_([this, send = std::move(send), perSecond, count, limit] {
              const auto start = std::chrono::steady_clock::now();
              for (int i = 0; i < count && !Stop_; ++i) {
                  const auto due = start + std::chrono::nanoseconds(1'000'000'000LL * i / perSecond);
                  if (due - start >= limit)
                      break;
                  std::this_thread::sleep_until(due);
                  send(i);
                  Sent_ = i + 1;
              }
          })
    {
    }
    ~TFlood() { Stop(); }
    TFlood(const TFlood&) = delete;
    TFlood& operator=(const TFlood&) = delete;

    void Stop()
    {
        Stop_ = true;
        Wait();
    }
    // Until it has sent all it was to send.
    void Wait()
    {
        if (Thread_.joinable())
            Thread_.join();
    }
    int Sent() const { return Sent_; }

private:
    std::atomic<bool> Stop_{false};
    std::atomic<int> Sent_{0};
    std::thread Thread_;
};

}
