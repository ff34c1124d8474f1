#include "core/JobMark.h"

#include "core/JsonFile.h"
#include "core/LogLine.h"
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
    if (!readJsonFile(json, jobMarkPath())) {
        // Written whole or not at all, so this is no mark of ours: say so and leave it for a look.
        MLOG(QStringLiteral("job mark %1 unreadable, ignored").arg(jobMarkPath()));
        return std::nullopt;
    }
    return JobRecord::fromJson(json);
}

std::optional<JobRecord> fileInterruptedJob()
{
    const std::optional<JobRecord> job = readJobMark();
    if (!job)
        return std::nullopt;
    // The history row comes first: a power loss before the mark is gone files the job twice rather than never.
    const QString icon = QUuid::createUuid().toString();
    if (isModelName(job->modelName))
        saveModelIcon(modelFilePath(job->modelName), historyIconPath(icon + QStringLiteral(".jpg")));
    fileJobRecord(*job, kQueueAborted, icon);
    removeJobMark();
    MLOG(QStringLiteral("interrupted print job filed as aborted: %1, layer %2 of %3, %4 - %5")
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
