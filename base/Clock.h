#pragma once
#include "base/DateTime.h"

#include <functional>

namespace corvane {

// The one source of "now" for every date and schedule rule of the program.
// Local wall-clock time unless a test has set a source of its own.
TDateTime Now();
// Today's date at 00:00.
TDateTime Today();

// Replaces the clock for the whole process (nullptr restores the system clock).
void SetClockSource(std::function<TDateTime()> source);

// A fixed, settable clock for the lifetime of a test.
class TFixedClock {
public:
    explicit TFixedClock(TDateTime start);
    ~TFixedClock();
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;

    void Set(TDateTime value);
    void AdvanceSeconds(double seconds);
    TDateTime Get() const;

private:
    struct State;
    State* State_;
};

}
