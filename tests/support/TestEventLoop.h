#pragma once
#include "base/MainThread.h"

#include <chrono>
#include <functional>

namespace corvane::test {

// Makes the calling (test) thread the user-interface thread, without a GUI.
inline void BecomeMainThread()
{
    InitMainThread(nullptr);
}

// Serves hand-overs on the calling thread until pred() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        CheckSynchronize(std::chrono::milliseconds(10));
    }
    return true;
}

}
