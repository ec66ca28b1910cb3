#pragma once
// Thin seams to modules of other areas that have not reached this branch yet.
// Each block switches to the real module as soon as its header exists; the
// fallbacks are deliberately trivial and this file goes once all have landed.
#include "base/DateTime.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#if __has_include("net/WorkerThread.h")
#include "net/WorkerThread.h"
#define CORVANE_HAVE_WORKERTHREAD 1
#endif

namespace corvane {

class TWorkerThread;

namespace pending {

inline void TerminateWorker(TWorkerThread* worker)
{
#ifdef CORVANE_HAVE_WORKERTHREAD
    worker->Terminate();
#else
    (void)worker; // no probe thread exists without its module
#endif
}

}
}
