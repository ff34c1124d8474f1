/*
 * Keeps the print status as one JSON object behind a mutex, with a stop token and a job-thread
 * flag beside it. State changes go through setValue, which writes the key and switches the token
 * in the same locked section.
 */
#include "boards/PrintStatus.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

QString stateKey()
{
    return QStringLiteral("PrintStatus");
}

QMutex statusLock;
std::atomic<bool> jobThreadRuns{false};
// Cancelled while the state is idle, which it is at start.
WaitCancel& stopTokenOf()
{
    static WaitCancel token;
    // The static initialiser runs the first cancel exactly once, before any caller is handed the
    // token.
    static const bool idleAtStart = [] {
        token.cancel();
        return true;
    }();
    (void)idleAtStart;
    return token;
}
QJsonObject& statusObject()
{
    static QJsonObject object{{stateKey(), int(PrintState::Idle)}};
    return object;
}

} // namespace

PrintState PrintStatus::state()
{
    QMutexLocker lock(&statusLock);
    // toInt would give 0, which is Printing, for a missing key; the key is there from the start
    // and reset leaves it alone.
    return PrintState(statusObject().value(stateKey()).toInt());
}

void PrintStatus::setState(PrintState state)
{
    // setValue takes statusLock itself, so it must not be held here.
    setValue(stateKey(), int(state));
}

QJsonObject PrintStatus::object()
{
    QMutexLocker lock(&statusLock);
    return statusObject();
}

QString PrintStatus::text(const QString& key)
{
    QMutexLocker lock(&statusLock);
    return statusObject().value(key).toString();
}

void PrintStatus::reset(double leftTime)
{
    QMutexLocker lock(&statusLock);
    // All keys change under one lock, so no reader sees a half-reset object.
    QJsonObject& object = statusObject();
    object.insert(QStringLiteral("StartTime"), QString());
    object.insert(QStringLiteral("EndTime"), QString());
    object.insert(QStringLiteral("LeftTime"), leftTime);
    object.insert(QStringLiteral("Tips"), QStringLiteral("  "));
    object.insert(QStringLiteral("PrintLayer"), 0);
    object.insert(QStringLiteral("SumLayer"), 0);
}

void PrintStatus::setValue(const QString& key, const QJsonValue& value)
{
    QMutexLocker lock(&statusLock);
    statusObject().insert(key, value);
    // Under the status lock, so that the token always follows the last state written.
    if (key == stateKey()) {
        if (PrintState(value.toInt()) == PrintState::Idle)
            stopTokenOf().cancel();
        else
            stopTokenOf().reset();
    }
}

const WaitCancel& PrintStatus::stopToken()
{
    return stopTokenOf();
}

void PrintStatus::setJobThreadRunning(bool running)
{
    jobThreadRuns = running;
}

bool PrintStatus::jobActive()
{
    return jobThreadRuns.load() || state() != PrintState::Idle;
}
