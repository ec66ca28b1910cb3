#pragma once
#include "base/Event.h"
#include "base/Thread.h"

#include <cstddef>

namespace corvane {

// A thread whose waits a stop request ends at once: TerminatedSet() sets
// WakeEvent, and the body waits on it instead of sleeping. Exceptions that escape
// DoExecute() end the thread silently.
//
// Like TThread it is created suspended: a derived class that wants to run at once
// calls Start() as the last step of its own constructor, so that the body never
// sees a half-built object. A derived class calls TerminateAndWait() first thing
// in its destructor.
class TWaitableThread : public TThread {
public:
    static constexpr std::size_t StackSize = 4 * 1024 * 1024;

    TWaitableThread();
    ~TWaitableThread() override;

protected:
    void TerminatedSet() override;
    void Execute() final;
    virtual void DoExecute() = 0;

    TAutoResetEvent WakeEvent;
};

}
