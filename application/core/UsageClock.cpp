#include "core/UsageClock.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/JsonFile.h"
#include "core/LogLine.h"

#include <QFile>
#include <QJsonObject>
#include <QThreadPool>

#include <utility>

#include <clock/Clock.h>

UsageClock::~UsageClock()
{
    stop();
}

void UsageClock::start()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_)
            return;
        started_ = running_ = true;
    }
    QThreadPool::globalInstance()->start([this] {
        usageClockTask();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        wake_.notify_all();
    });
}

void UsageClock::stop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return !running_; });
    // Once: the destructor stops a clock that was stopped before.
    if (!std::exchange(started_, false) || Singleton<UseInfoConfig>::instance()->save())
        return;
    // No later pass follows the run's end: the totals go to a file of their own outside the folder that refused
    // them (a locked config folder), and the next start counts them in. The log keeps the figures as well, so that
    // the counters can be set right by hand when even that file cannot be written.
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    QJsonObject totals;
    for (const char* key : kTotals)
        totals.insert(QLatin1String(key), useInfo->getDouble(QLatin1String(key)));
    const bool carried = writeJsonFile(totals, QLatin1String(kUnsavedTotalsFile));
    MLOG(QStringLiteral("usage counters not saved at the end of the run: PrintingTotalLayer %1, PrintTotalTime %2, "
                        "SystemTotalRunTime %3 (%4)")
             .arg(totals.value(QLatin1String("PrintingTotalLayer")).toDouble())
             .arg(totals.value(QLatin1String("PrintTotalTime")).toDouble())
             .arg(totals.value(QLatin1String("SystemTotalRunTime")).toDouble())
             .arg(carried ? QStringLiteral("kept in %1 for the next start").arg(QLatin1String(kUnsavedTotalsFile))
                          : QStringLiteral("lost, but for what a job mark left to the next start carries")));
}

void UsageClock::countUnsavedTotals()
{
    const QString file = QLatin1String(kUnsavedTotalsFile);
    if (!QFile::exists(file))
        return;
    QJsonObject totals;
    // A damaged file is kept aside and named by the reading.
    if (!loadJsonFile(totals, file))
        return;
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    // The totals only grow: the larger of the two is the later count.
    for (const char* key : kTotals) {
        const QString name = QLatin1String(key);
        const double unsaved = totals.value(name).toDouble(-1);
        if (unsaved > useInfo->getDouble(name))
            useInfo->insert(name, unsaved);
    }
    if (useInfo->save()) {
        QFile::remove(file);
        MLOG(QStringLiteral("usage counters the last run could not save counted in from %1").arg(file));
    } else {
        // Kept: the counters hold them in memory now, and the end of this run writes the file again.
        MLOG(QStringLiteral("usage counters of %1 counted in but not saved yet; the file is kept").arg(file));
    }
}

bool UsageClock::saveCounters()
{
    // What could not be written stays in memory and goes with the next pass's save (JsonConfig logs the failure).
    if (Singleton<UseInfoConfig>::instance()->save())
        return true;
    MLOG(QStringLiteral("usage counters not saved; kept in memory and saved again at the next pass"));
    return false;
}

void UsageClock::countPeriod()
{
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    // 10 minutes: 1/144 of a day and 1/6 of an hour, in full precision: a machine's life in days stays exact to
    // well below a period.
    useInfo->addToNumber(QStringLiteral("SystemTotalRunTime"), 1.0 / 144);
    const double single = useInfo->getDouble(QStringLiteral("SystemSingleRunTime")) + 1.0 / 6;
    useInfo->setValue(QStringLiteral("SystemSingleRunTime"), single);
}

void UsageClock::usageClockTask()
{
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    // A counter of the wrong type is kept aside and counts again from 0 (JsonConfig::Init).
    useInfo->Init(QStringLiteral("config/UseInfo.json"));
    countUnsavedTotals();
    useInfo->insert(QStringLiteral("SystemSingleRunTime"), 0);
    useInfo->insert(QStringLiteral("PowerOn"), clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        countPeriod();
        lock.lock();
        wax::Clock::instance().waitForMs(wake_, lock, kPeriodMs, [this] { return stopping_; });
    }
}
