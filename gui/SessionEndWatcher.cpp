/*
 * Turns SIGTERM into the EndRequested signal, emitted on the thread that owns the watcher. The
 * handler writes one byte into a non-blocking socket pair. A QSocketNotifier on the read end then
 * calls ReadSignal, which drains the pair and emits the signal. The pair and the earlier SIGTERM
 * action live at file scope because a signal handler can reach no object. The destructor puts the
 * earlier action back before it closes both ends.
 */
#include "gui/SessionEndWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};

void OnTerm(int)
{
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TSessionEndWatcher::TSessionEndWatcher(QObject* parent) : QObject(parent)
{
    // If this fails, Notifier_ stays null. No handler is installed, and the destructor then does
    // nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        Notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(Notifier_, &QSocketNotifier::activated, this, &TSessionEndWatcher::ReadSignal);
        struct sigaction action {};
        action.sa_handler = OnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previousTerm);
    }
}

TSessionEndWatcher::~TSessionEndWatcher()
{
    if (Notifier_) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        delete Notifier_;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void TSessionEndWatcher::ReadSignal()
{
    char buffer[64];
    // The read end is non-blocking, so the loop stops once the pair is empty. Several SIGTERMs
    // that arrive before the notifier fires give a single EndRequested.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit EndRequested();
}

}
