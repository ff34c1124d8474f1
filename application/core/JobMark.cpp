#include "core/JobMark.h"

#include "core/ConfigAccessors.h"
#include "core/DamagedFiles.h"
#include "core/FileFunctions.h"
#include "core/FileWriteNotices.h"
#include "core/JsonFile.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"

#include "linux/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The room a mark holds on the disk from the job's start: every later mark is padded to it (JSON allows the blanks),
// so that one which cannot be written anew (a full disk, a folder where nothing may be made or renamed) still goes
// over the old one's bytes in place and tells the job to its end.
constexpr int kMarkRoom = 8192;

// The key of the mark's check value: a digest of every other member, so that a mark whose bytes are not all of one
// write (torn by a power cut in the middle of an update in place) is told from a whole one.
const QString kCheckKey = QStringLiteral("Check");

QString checkOf(QJsonObject members)
{
    members.remove(kCheckKey);
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(members).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

QByteArray markText(const JobRecord& record)
{
    QJsonObject members = record.toJson();
    members.insert(kCheckKey, checkOf(members));
    QByteArray text = QJsonDocument(members).toJson(QJsonDocument::Indented);
    if (text.size() < kMarkRoom)
        text.append(QByteArray(kMarkRoom - text.size() - 1, ' ')).append('\n');
    return text;
}

// Writes the whole mark over the room the file already holds, without making, growing or renaming anything.
//
// This is the one write of the printer that does not go through the atomic writer, and only after that failed: the
// atomic writer needs a new file and a rename, which a full disk or a folder that takes no new names refuses, while
// the bytes of the mark's own room are already the file's. The price is that a power cut in the middle of this
// write can leave old and new bytes mixed; the mark's check value tells such a mark, and a start files it as far as
// it can be trusted, saying that more may have been printed (readJobMark).
bool writeMarkInPlace(const QByteArray& text, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool written = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == text.size() &&
                         ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    return written;
}

bool writeMarkFile(const JobRecord& record, const QString& path)
{
    const QByteArray text = markText(record);
    const merrow::AtomicWriteResult result = merrow::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                                                         text.constData(), size_t(text.size()));
    // A full disk is named even when the mark still fits in its own room: the record and the counters need more.
    if (result.ok() || isDiskFullError(result.error))
        noteFileWrite(path, result.error);
    // Said once for each time the ordinary write starts failing, not at every layer while it goes on.
    static std::atomic<bool> inPlaceTold{false};
    if (result.ok()) {
        inPlaceTold = false;
        return true;
    }
    if (!writeMarkInPlace(text, path)) {
        noteFileWrite(path, result.error);
        return false;
    }
    if (!isDiskFullError(result.error))
        noteFileWrite(path, 0);
    if (!inPlaceTold.exchange(true))
        MLOG(QStringLiteral("job mark %1 written over its own room (%2), and so on until it can be written anew")
                 .arg(path, QString::fromLocal8Bit(std::strerror(result.error))));
    return true;
}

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
    if (job.markFile != staleJobMarkPath())
        return writeJobMark(job);
    if (writeMarkFile(job, staleJobMarkPath()))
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
    if (writeMarkFile(record, jobMarkPath())) {
        QFile::remove(staleJobMarkPath());
        return true;
    }
    MLOG(QStringLiteral("job mark %1 not written").arg(jobMarkPath()));
    return false;
}

void markJobMarkStale()
{
    // Only a mark of ours is renamed: a folder in its place stays where it is (named at each start), and no stale
    // name is left to be read as a job.
    if (!QFileInfo(jobMarkPath()).isFile())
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
    // One that cannot be read at all tells nothing that could be filed: it is kept aside and named before the next
    // job's mark could take its place.
    if (!loadJsonFile(json, path)) {
        MLOG(QStringLiteral("job mark %1 unreadable, ignored").arg(path));
        return std::nullopt;
    }
    JobRecord job = JobRecord::fromJson(json);
    job.markFile = path;
    // Renamed stale, the job knew it fell behind.
    job.markStale = job.markStale || stale;
    // A mark whose check value does not fit is two writes mixed: each part is of this job, none is past what was
    // printed, so it is filed as far as it goes, never as if it told the end. A copy is kept and named.
    if (json.value(kCheckKey).toString() != checkOf(json)) {
        job.markStale = true;
        if (job.queueStatus == kQueueCompleted)
            job.printLayer = std::max(job.printLayer, job.sumLayer);
        keepDamagedCopy(path, QCoreApplication::translate("DamagedFiles", "校验值不符：标记写到一半时被中断"));
        MLOG(QStringLiteral("job mark %1 torn: filed as far as it goes, at layer %2").arg(path).arg(job.printLayer));
    }
    // The layer counter counts a layer the moment it is printed, and only this job's (the next job files this mark
    // first): counted beyond what the mark saw, the layers were printed after its last write, whatever its name.
    const double counted = Singleton<UseInfoConfig>::instance()->getDouble(QStringLiteral("PrintingTotalLayer"));
    if (job.usageLayers >= 0 && counted >= job.usageLayers + 1) {
        const int beyond = int(std::min(counted - job.usageLayers, double(std::numeric_limits<int>::max() / 2)));
        const int printed = job.sumLayer > 0 ? std::min(job.printLayer + beyond, job.sumLayer)
                                             : job.printLayer + beyond;
        MLOG(QStringLiteral("job mark %1 behind the job: layer %2 marked, the counter counted %3 more")
                 .arg(path)
                 .arg(job.printLayer)
                 .arg(beyond));
        job.countedLayers += printed - job.printLayer;
        job.printLayer = printed;
        job.usageLayers += beyond;
        job.markStale = true;
    }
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
    // The counters this run could not save are lost with it unless the mark carries them: a full disk that kept the
    // record out kept them out as well. What the run counted covers the job, and the next start brings the file up
    // to it (never down).
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    job->usageLayers = std::max(job->usageLayers, usage->getDouble(QStringLiteral("PrintingTotalLayer")));
    job->usageHours = std::max(job->usageHours, usage->getDouble(QStringLiteral("PrintTotalTime")));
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
    // The counters first: the layers they counted tell whether the mark fell behind the job.
    if (QFile::exists(jobMarkPath()) || QFile::exists(staleJobMarkPath()))
        Singleton<UseInfoConfig>::instance()->Init(QStringLiteral("config/UseInfo.json"));
    std::optional<JobRecord> job = readJobMark();
    if (!job)
        return std::nullopt;
    if (!countMarkedUsage(*job))
        MLOG(QStringLiteral("usage counters of the interrupted job not saved"));
    if (!fileMarkedJob(*job)) {
        MLOG(
            QStringLiteral("interrupted print job %1 not filed, its mark kept for the next start").arg(job->modelName));
        return std::nullopt;
    }
    MLOG(QStringLiteral("interrupted print job filed as %1: %2, layer %3 of %4, %5 - %6%7%8")
             .arg(job->queueStatus == kQueueCompleted ? QStringLiteral("completed") : QStringLiteral("aborted"))
             .arg(job->modelName)
             .arg(job->printLayer)
             .arg(job->sumLayer)
             .arg(job->startTime, job->endTime)
             .arg(job->markStale ? QStringLiteral(", from a mark behind the job: more may have been printed")
                                 : QString())
             .arg(job->countedLayers > 0 ? QStringLiteral(" (the mark saw layer %1, the layer counter %2 more)")
                                               .arg(job->printLayer - job->countedLayers)
                                               .arg(job->countedLayers)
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
