/*
 * Supplies the process-wide current date-time. Now copies the installed source under a mutex and
 * falls back to the local system clock when none is set; Today strips the time from that.
 * TFixedClock installs itself as the source when built, reading an atomic value it owns, and
 * clears the source when destroyed, so its lifetime bounds the override.
 */
#include "base/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>

namespace corvane {
namespace {

std::mutex sourceMutex;
std::function<TDateTime()> customSource;

TDateTime SystemNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // The millisecond part of the time since the epoch; a negative remainder is clamped to 0
    // below.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, ms < 0 ? 0 : ms);
}

} // namespace

TDateTime Now()
{
    std::function<TDateTime()> source;
    {
        std::lock_guard lock(sourceMutex);
        source = customSource;
    }
    // The copy is called after the lock is released, so a source may itself call Now or
    // SetClockSource without deadlocking.
    return source ? source() : SystemNow();
}

TDateTime Today()
{
    return DateOf(Now());
}

void SetClockSource(std::function<TDateTime()> source)
{
    std::lock_guard lock(sourceMutex);
    customSource = std::move(source);
}

struct TFixedClock::State {
    std::atomic<double> value;
};

TFixedClock::TFixedClock(TDateTime start) : State_(new State{start})
{
    State* state = State_;
    SetClockSource([state] { return state->value.load(); });
}

TFixedClock::~TFixedClock()
{
    SetClockSource(nullptr);
    delete State_;
}

void TFixedClock::Set(TDateTime value)
{
    State_->value = value;
}

void TFixedClock::AdvanceSeconds(double seconds)
{
    // A day has 86400 seconds: advancing 3600 seconds adds 0.041666… to the value.
    State_->value = State_->value.load() + seconds / 86400.0;
}

TDateTime TFixedClock::Get() const
{
    return State_->value.load();
}

} // namespace corvane
