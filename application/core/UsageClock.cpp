#include "core/UsageClock.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/LogLine.h"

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
    // No later pass follows the run's end: what the file could not take is gone with the run, but for the layers
    // and hours a job mark left to the next start carries. The log keeps the figures, so that the counters can be
    // set right by hand.
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    MLOG(QStringLiteral("usage counters not saved at the end of the run: PrintingTotalLayer %1, PrintTotalTime %2, "
                        "SystemTotalRunTime %3 (lost, but for what a job mark left to the next start carries)")
             .arg(useInfo->getDouble(QStringLiteral("PrintingTotalLayer")))
             .arg(useInfo->getDouble(QStringLiteral("PrintTotalTime")))
             .arg(useInfo->getDouble(QStringLiteral("SystemTotalRunTime"))));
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
