#include "base/WaitableThread.h"

namespace corvane {

TWaitableThread::TWaitableThread() : TThread(StackSize) {}

TWaitableThread::~TWaitableThread()
{
    TerminateAndWait();
}

void TWaitableThread::TerminatedSet()
{
    WakeEvent.Set();
}

void TWaitableThread::Execute()
{
    try {
        DoExecute();
    } catch (...) {
        // The thread ends without a word; its owner still holds the object.
    }
}

}
