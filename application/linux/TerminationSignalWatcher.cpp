/*
 * Carries a termination signal out of the handler, where hardly any library call is allowed,
 * through a socket pair into the event loop, where readSignal emits the Qt signal. The pair and
 * the handlers belong to the whole process, so only one watcher may exist at a time.
 */
#include "linux/TerminationSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes one byte into this pair; the GUI thread reads it.
int g_signalSockets[2] = {-1, -1};
constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    char byte = 1;
    if (g_signalSockets[0] >= 0) {
        ssize_t written = ::write(g_signalSockets[0], &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kWatchedSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent) : QObject(parent)
{
    // Non-blocking, so a full socket cannot stall the handler and the draining loop in readSignal
    // ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) != 0)
        return;
    notifier_ = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);
    setHandler(onTerminationSignal);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (g_signalSockets[0] < 0)
        return;
    setHandler(SIG_DFL);
    delete notifier_;
    ::close(g_signalSockets[0]);
    ::close(g_signalSockets[1]);
    g_signalSockets[0] = g_signalSockets[1] = -1;
}

void TerminationSignalWatcher::readSignal()
{
    char bytes[16];
    // Signals that piled up before the loop ran are drained together and give one emission.
    while (::read(g_signalSockets[1], bytes, sizeof(bytes)) > 0) {}
    emit terminationRequested();
}
