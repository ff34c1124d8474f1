#include "core/UsageClock.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/DamagedFiles.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <QThreadPool>

#include <clock/Clock.h>

namespace {

// A value as the file spells it, for the log and the operator.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

} // namespace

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
    if (started_)
        saveCounters();
}

void UsageClock::saveCounters()
{
    Singleton<UseInfoConfig>::instance()->save();
}

void UsageClock::countPeriod()
{
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    // 10 minutes: 1/144 of a day and 1/6 of an hour, added in double precision to the stored single-precision values.
    const double total = static_cast<double>(useInfo->getNumber(QStringLiteral("SystemTotalRunTime"))) + 1.0 / 144;
    useInfo->insert(QStringLiteral("SystemTotalRunTime"), total);
    const double single = static_cast<double>(useInfo->getNumber(QStringLiteral("SystemSingleRunTime"))) + 1.0 / 6;
    useInfo->setValue(QStringLiteral("SystemSingleRunTime"), single);
}

void UsageClock::checkCounters()
{
    // The counters that outlive a run; SystemSingleRunTime and PowerOn start again at every start anyway.
    static const char* const kCounters[] = {"SystemTotalRunTime", "PrintingTotalLayer", "PrintTotalTime",
                                            "UsedStructMaterialWeight", "UsedSupportMaterialWeight"};
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    const QJsonObject counters = useInfo->object();
    QStringList wrong;
    for (const char* name : kCounters) {
        const QString key = QString::fromLatin1(name);
        const QJsonValue value = counters.value(key);
        if (!value.isUndefined() && !value.isDouble())
            wrong << QCoreApplication::translate("DamagedFiles", "%1 的值为 %2").arg(key, jsonText(value));
    }
    // Read as 0 they count again from 0: the file as it was is kept first, and the operator is told.
    if (!wrong.isEmpty())
        keepDamagedCopy(useInfo->fileName(),
                        QCoreApplication::translate("DamagedFiles", "%1，不是数字；已从 0 重新计数")
                            .arg(wrong.join(QStringLiteral(", "))));
}

void UsageClock::usageClockTask()
{
    UseInfoConfig* useInfo = Singleton<UseInfoConfig>::instance();
    useInfo->Init(QStringLiteral("config/UseInfo.json"));
    checkCounters();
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
