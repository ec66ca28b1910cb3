#pragma once
#include "base/MainThread.h"

#include <QObject>

#include <atomic>

namespace corvane {

// Wakes the Qt event loop when a background thread has queued work for the
// user-interface thread: one queued call to CheckSynchronize at a time, so a
// burst of hand-overs (a /16 scan ends many probes at once) costs one event.
class TQtMainThreadDispatcher final : public QObject, public TMainThreadDispatcher {
    Q_OBJECT
public:
    // Create on the user-interface thread; the object lives there.
    explicit TQtMainThreadDispatcher(QObject* parent = nullptr);
    ~TQtMainThreadDispatcher() override;

    void Wake() override;

    // Makes the calling thread the user-interface thread and installs `dispatcher`.
    static void Install(TQtMainThreadDispatcher* dispatcher);

private:
    void Serve();

    std::atomic<bool> Pending_{false};
};

}
