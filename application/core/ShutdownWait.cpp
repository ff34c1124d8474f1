/*
 * Waits in short slices of real time and runs this thread's events between them, while the shared
 * clock times the log lines. A thread that ends within the first slice is neither logged nor told
 * to the operator.
 */
#include "core/ShutdownWait.h"

#include "core/LogLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <clock/Clock.h>

#include <chrono>

namespace {

// Real time between two looks at the thread: short, so the screen stays painted and queued calls are run soon.
constexpr qint64 kLookEveryMs = 50;

qint64 secondsSince(wax::Clock::SteadyPoint start)
{
    return std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - start).count();
}

} // namespace

bool waitAtShutdown(QThread& thread, const QString& what, const std::function<void()>& tellOperator)
{
    // Tried before the start is taken, so the seconds logged leave out this first slice.
    if (thread.wait(QDeadlineTimer(kLookEveryMs)))
        return false;
    const wax::Clock& clock = wax::Clock::instance();
    const wax::Clock::SteadyPoint start = clock.now();
    MLOG(QStringLiteral("shutdown waits for %1").arg(what));
    if (tellOperator)
        tellOperator();
    const auto reportEvery = std::chrono::milliseconds(kShutdownStillWaitingMs);
    wax::Clock::SteadyPoint nextReport = start + reportEvery;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (thread.wait(QDeadlineTimer(kLookEveryMs)))
            break;
        if (clock.now() >= nextReport) {
            MLOG(QStringLiteral("shutdown still waits for %1 (%2 s)").arg(what).arg(secondsSince(start)));
            // Counted from now, not from the missed mark: a clock that leaps three intervals
            // brings one line, not three in a row.
            nextReport = clock.now() + reportEvery;
        }
    }
    MLOG(QStringLiteral("shutdown: %1 has ended after %2 s").arg(what).arg(secondsSince(start)));
    return true;
}
