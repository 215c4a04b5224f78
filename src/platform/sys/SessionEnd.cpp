/*
 * Turns three termination signals into callbacks run from the event loop through a pipe, and
 * forwards the session manager's save request to the checkpoint callback. The constructor creates
 * one non-blocking pipe held in file-scope state, installs the signal handlers and a notifier on
 * the read end; the handler writes the signal number, and readPipe drains it and calls the handler
 * with a readable cause. The destructor restores the saved dispositions and closes the pipe, so a
 * later instance can set up again.
 */
#include "platform/sys/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orv::sys {

namespace {

// previous holds the earlier disposition of each signal at the same index as here.
constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

int pipeFds[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> previous{};

void onSignal(int number)
{
    // Only async-signal-safe calls here: one byte into the pipe, errno kept.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM: return QStringLiteral("chiusura della sessione o spegnimento, SIGTERM");
    case SIGHUP: return QStringLiteral("terminale chiuso, SIGHUP");
    case SIGINT: return QStringLiteral("interruzione, SIGINT");
    }
    return QStringLiteral("segnale %1").arg(number);
}

} // namespace

SessionEnd::SessionEnd(Handler handler, std::function<void()> checkpoint, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), checkpoint_(std::move(checkpoint))
{
    // An open pipe means another instance is active; this one then installs nothing and stays
    // inactive.
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::readPipe);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls the signal interrupts carry on instead of failing.
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (checkpoint_)
                checkpoint_();
        }, Qt::DirectConnection);
    active_ = true;
}

SessionEnd::~SessionEnd()
{
    if (!active_)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SessionEnd::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops when the pipe
    // is empty; several signals at once give one call, with the last.
    while (::read(pipeFds[0], &byte, 1) == 1)
        last = byte;
    // Signal numbers are never zero, so last stays zero only when nothing was read.
    if (last && handler_)
        handler_(signalName(last));
}

} // namespace orv::sys
