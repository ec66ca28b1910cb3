#include "gui/QtMainThreadDispatcher.h"

#include <QMetaObject>

namespace corvane {

TQtMainThreadDispatcher::TQtMainThreadDispatcher(QObject* parent) : QObject(parent) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher()
{
    // Nothing may wake a dispatcher that is gone; threads then rely on explicit pumping.
    InitMainThread(nullptr);
}

void TQtMainThreadDispatcher::Install(TQtMainThreadDispatcher* dispatcher)
{
    InitMainThread(dispatcher);
}

void TQtMainThreadDispatcher::Wake()
{
    if (Pending_.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &TQtMainThreadDispatcher::Serve, Qt::QueuedConnection);
}

void TQtMainThreadDispatcher::Serve()
{
    // Cleared first: work queued while this call runs, and work left waiting
    // behind a hand-over that opens a modal window, posts a fresh call, which
    // that window's own event loop then serves.
    Pending_.store(false);
    CheckSynchronize();
}

}
