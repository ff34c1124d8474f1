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

QMutex unfiledLock;
std::optional<JobRecord>& unfiledJob()
{
    static std::optional<JobRecord> job;
    return job;
}

// Writes the mark to where it was read from: a stale mark stays stale.
bool writeMarkOf(const JobRecord& job)
{
    if (!job.markStale)
        return writeJobMark(job);
    if (writeJsonFile(job.toJson(), staleJobMarkPath()))
        return true;
    MLOG(QStringLiteral("job mark %1 not written").arg(staleJobMarkPath()));
    return false;
}

} // namespace

QString jobMarkPath()
{
    return QStringLiteral("printjob.json");
}

QString staleJobMarkPath()
{
    return QStringLiteral("printjob.json.stale");
}

bool writeJobMark(const JobRecord& record)
{
    if (writeJsonFile(record.toJson(), jobMarkPath())) {
        QFile::remove(staleJobMarkPath());
        return true;
    }
    MLOG(QStringLiteral("job mark %1 not written").arg(jobMarkPath()));
    return false;
}

void markJobMarkStale()
{
    if (!QFile::exists(jobMarkPath()))
        return;
    // A rename needs no room on the disk, where a new mark found none.
    QFile::remove(staleJobMarkPath());
    if (QFile::rename(jobMarkPath(), staleJobMarkPath()))
        MLOG(QStringLiteral("job mark behind the job, renamed %1").arg(staleJobMarkPath()));
    else
        MLOG(QStringLiteral("job mark behind the job and not renamed %1").arg(staleJobMarkPath()));
}

void removeJobMark()
{
    QFile::remove(jobMarkPath());
    QFile::remove(staleJobMarkPath());
}

std::optional<JobRecord> readJobMark()
{
    const bool stale = !QFile::exists(jobMarkPath());
    const QString path = stale ? staleJobMarkPath() : jobMarkPath();
    if (!QFile::exists(path))
        return std::nullopt;
    QJsonObject json;
    // Written whole or not at all, so one that cannot be read is no mark of ours: it is kept aside and named
    // before the next job's mark could take its place.
    if (!loadJsonFile(json, path)) {
        MLOG(QStringLiteral("job mark %1 unreadable, ignored").arg(path));
        return std::nullopt;
    }
    JobRecord job = JobRecord::fromJson(json);
    job.markStale = stale;
    return job;
}

void keepUnfiledJob(const JobRecord& job)
{
    QMutexLocker lock(&unfiledLock);
    unfiledJob() = job;
}

bool fileUnfiledJob()
{
    QMutexLocker lock(&unfiledLock);
    std::optional<JobRecord>& job = unfiledJob();
    if (!job)
        return true;
    // Its picture may not have reached the disk at the job's end either.
    const QString icon = historyIconPath(job->icon + QStringLiteral(".jpg"));
    if (isModelName(job->modelName) && !QFile::exists(icon))
        saveModelIcon(modelFilePath(job->modelName), icon);
    if (!fileJobRecord(*job, job->queueStatus, job->icon)) {
        MLOG(QStringLiteral("print record of %1 still not written").arg(job->modelName));
        return false;
    }
    MLOG(QStringLiteral("print record of %1 filed: layer %2 of %3")
             .arg(job->modelName)
             .arg(job->printLayer)
             .arg(job->sumLayer));
    removeJobMark();
    job.reset();
    return true;
}

void fileUnfiledJobAtClose()
{
    if (fileUnfiledJob())
        return;
    QMutexLocker lock(&unfiledLock);
    std::optional<JobRecord> job;
    job.swap(unfiledJob());
    if (!job)
        return;
    if (writeJobMark(*job))
        MLOG(QStringLiteral("print record of %1 left to the next start in its mark").arg(job->modelName));
    else
        MLOG(QStringLiteral("print record of %1 not written: the next start files what its mark kept")
                 .arg(job->modelName));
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
        writeMarkOf(job);
    }
    if (isModelName(job.modelName))
        saveModelIcon(modelFilePath(job.modelName), historyIconPath(job.icon + QStringLiteral(".jpg")));
    if (!fileJobRecord(job, job.queueStatus, job.icon))
        return false;
    removeJobMark();
    // The run's own copy of this job, if it kept one, is filed with it.
    QMutexLocker lock(&unfiledLock);
    if (unfiledJob() && unfiledJob()->icon == job.icon)
        unfiledJob().reset();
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
        MLOG(
            QStringLiteral("interrupted print job %1 not filed, its mark kept for the next start").arg(job->modelName));
        return std::nullopt;
    }
    MLOG(QStringLiteral("interrupted print job filed as %1: %2, layer %3 of %4, %5 - %6%7")
             .arg(job->queueStatus == kQueueCompleted ? QStringLiteral("completed") : QStringLiteral("aborted"))
             .arg(job->modelName)
             .arg(job->printLayer)
             .arg(job->sumLayer)
             .arg(job->startTime, job->endTime)
             .arg(job->markStale ? QStringLiteral(", from a mark behind the job: more may have been printed")
                                 : QString()));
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
