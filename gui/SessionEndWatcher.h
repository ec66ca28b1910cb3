#pragma once
#include <QObject>

class QSocketNotifier;

namespace corvane {

// Tells the program that the system or the desktop session is ending: SIGTERM,
// turned into an event of the user-interface thread through a self-pipe.
// (The session manager's own request reaches the main window directly.)
class TSessionEndWatcher final : public QObject {
    Q_OBJECT
public:
    // One per process; installs the SIGTERM handler until destroyed.
    explicit TSessionEndWatcher(QObject* parent = nullptr);
    ~TSessionEndWatcher() override;

signals:
    void EndRequested();

private:
    void ReadSignal();

    QSocketNotifier* Notifier_ = nullptr;
};

}
