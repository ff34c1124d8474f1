/*
 * Keeps Qt log messages in one mutex-guarded list for tests to query, once install has made
 * collect the process-wide handler.
 */
#include "MachineTestLog.h"

#include <QtGlobal>

#include <mutex>

namespace {
std::mutex logMutex;
QStringList logLines;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Qt calls the handler on whichever thread logs.
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.append(message);
}
} // namespace

namespace MachineTestLog {
void install()
{
    qInstallMessageHandler(collect);
}

void clear()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

QStringList lines()
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Copied before the lock is released, so later messages don't change the caller's list.
    return logLines;
}

int count(const QString& text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    int n = 0;
    for (const QString& line : logLines)
        n += line.contains(text) ? 1 : 0;
    return n;
}
} // namespace MachineTestLog
