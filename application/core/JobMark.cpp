#include "core/JobMark.h"

#include "core/ConfigAccessors.h"
#include "core/JsonFile.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

namespace {

QMutex interruptedLock;
std::optional<JobRecord>& interruptedJob()
{
    static std::optional<JobRecord> job;
    return job;
}

} // namespace

QString jobMarkPath()
{
    return QStringLiteral("printjob.json");
}

bool writeJobMark(const JobRecord& record)
{
    if (writeJsonFile(record.toJson(), jobMarkPath()))
        return true;
    MLOG(QStringLiteral("job mark %1 not written").arg(jobMarkPath()));
    return false;
}

void removeJobMark()
{
    QFile::remove(jobMarkPath());
}

std::optional<JobRecord> readJobMark()
{
    if (!QFile::exists(jobMarkPath()))
        return std::nullopt;
    QJsonObject json;
    // Written whole or not at all, so one that cannot be read is no mark of ours: it is kept aside and named
    // before the next job's mark could take its place.
    if (!loadJsonFile(json, jobMarkPath())) {
        MLOG(QStringLiteral("job mark %1 unreadable, ignored").arg(jobMarkPath()));
        return std::nullopt;
    }
    return JobRecord::fromJson(json);
}

int filingStatusOf(const JobRecord& job)
{
    if (job.queueStatus == kQueueCompleted || job.queueStatus == kQueueAborted)
        return job.queueStatus;
    return job.sumLayer > 0 && job.printLayer >= job.sumLayer ? kQueueCompleted : kQueueAborted;
}

bool countMarkedUsage(const JobRecord& job)
{
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    bool changed = false;
    const struct {
        const char* key;
        double marked;
    } counters[] = {{"PrintingTotalLayer", job.usageLayers}, {"PrintTotalTime", job.usageHours}};
    for (const auto& counter : counters) {
        const QString key = QLatin1String(counter.key);
        if (counter.marked > usage->getDouble(key)) {
            usage->insert(key, counter.marked);
            changed = true;
        }
    }
    return !changed || usage->save();
}

bool fileMarkedJob(JobRecord& job)
{
    // The filing's key goes into the mark before the rows are written: a filing cut short files the job once, not
    // twice.
    job.queueStatus = filingStatusOf(job);
    if (job.icon.isEmpty()) {
        job.icon = QUuid::createUuid().toString();
        writeJobMark(job);
    }
    if (isModelName(job.modelName))
        saveModelIcon(modelFilePath(job.modelName), historyIconPath(job.icon + QStringLiteral(".jpg")));
    if (!fileJobRecord(job, job.queueStatus, job.icon))
        return false;
    removeJobMark();
    return true;
}

std::optional<JobRecord> fileInterruptedJob()
{
    std::optional<JobRecord> job = readJobMark();
    if (!job)
        return std::nullopt;
    Singleton<UseInfoConfig>::instance()->Init(QStringLiteral("config/UseInfo.json"));
    if (!countMarkedUsage(*job))
        MLOG(QStringLiteral("usage counters of the interrupted job not saved"));
    if (!fileMarkedJob(*job)) {
        MLOG(QStringLiteral("interrupted print job %1 not filed, its mark %2 kept for the next start")
                 .arg(job->modelName, jobMarkPath()));
        return std::nullopt;
    }
    MLOG(QStringLiteral("interrupted print job filed as %1: %2, layer %3 of %4, %5 - %6")
             .arg(job->queueStatus == kQueueCompleted ? QStringLiteral("completed") : QStringLiteral("aborted"))
             .arg(job->modelName)
             .arg(job->printLayer)
             .arg(job->sumLayer)
             .arg(job->startTime, job->endTime));
    QMutexLocker lock(&interruptedLock);
    interruptedJob() = job;
    return job;
}

std::optional<JobRecord> takeInterruptedJob()
{
    QMutexLocker lock(&interruptedLock);
    std::optional<JobRecord> job;
    job.swap(interruptedJob());
    return job;
}
