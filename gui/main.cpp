// The program's entry: process-wide objects, the hand-over to a running
// instance, the application object and the main window.
#include "base/Language.h"
#include "core/AutoRun.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/PartialList.h"
#include "corvane/Version.h"
#include "gui/ErrorBox.h"
#include "gui/InstallMutex.h"
#include "gui/MainWindow.h"
#include "gui/ProbeTracker.h"
#include "net/NetId.h"
#include "gui/QtMainThreadDispatcher.h"
#include "gui/SessionEndWatcher.h"
#include "gui/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace corvane;

namespace {
constexpr const char* ProductName = "Corvane";
}

int main(int argc, char* argv[])
{
    // The language table first: everything after it may show text.
    (void)Lang();
    InstallMutex = std::make_unique<TInstallMutex>(ProductName);

    if (!SingleInstance::IsFirstInstance(QString::fromLatin1(ProductName)))
        return 0; // the running instance shows its window

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProductName));
    QApplication::setApplicationDisplayName(QString::fromLatin1(ProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(CORVANE_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(CORVANE_PROGRAM_NAME));
    // The window may live on in the notification area; the main window says when to end.
    QApplication::setQuitOnLastWindowClosed(false);

    TQtMainThreadDispatcher dispatcher;
    TQtMainThreadDispatcher::Install(&dispatcher);

    TfmCVNMain::TStartOptions options;
    options.Arguments = QApplication::arguments().mid(1);
    options.StartHidden = AutoRun().IsEnabled() && QSystemTrayIcon::isSystemTrayAvailable();

    int rc = 0;
    {
        std::unique_ptr<TfmCVNMain> window;
        try {
            window = TfmCVNMain::Create(options);
        } catch (...) {
            QMessageBox::critical(nullptr, QString::fromLatin1(ProductName), CurrentExceptionText());
            return 1;
        }
        TSessionEndWatcher sessionEnd;
        QObject::connect(&sessionEnd, &TSessionEndWatcher::EndRequested, window.get(), &TfmCVNMain::QuitOnEndSession);
        QObject::connect(window.get(), &TfmCVNMain::ApplicationEnding, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, window.get(), &TfmCVNMain::QuitOnEndSession);
        if (!options.StartHidden)
            window->show();
        rc = QApplication::exec();
        // The main window goes first, while the database is open.
    }
    // Probes told to stop at shutdown may still be inside the identification
    // service; it is released only once they have all ended.
    const bool probesEnded = ProbeThreads().WaitAll(std::chrono::seconds(30));
    if (probesEnded)
        FreeNetIdService();
    ReleaseDeviceList();
    ReleasePartialList();
    ReleaseDatabase();
    InstallMutex.reset();
    if (!probesEnded) {
        // A probe still runs, inside the identification service or the
        // process-wide tables it reads. Returning would run the static
        // destructors that free them under it; the settings and devices are
        // written and the database is closed, so the process ends here, with
        // no destructor run. The identification cache's last write, if cut
        // short, is rolled back by SQLite when it is next opened.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
