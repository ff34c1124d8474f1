/*
 * Remembers a started process in a small file and later finds, ends or measures it through /proc.
 * The record holds the process id and its start time; before a kill both must still match, and so
 * must the program file, because the system reuses ids. The process need not be a child of this
 * one, so its end is seen by polling /proc, not by waiting on it.
 */
#include "linux/SlicerProcess.h"

#include "linux/AtomicFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

QByteArray readProcFile(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool readRecord(const QString& pidFile, RecordedProcess* process)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A record is two numbers, such as "4242 987654"; the read is bounded, so a wrong file in its
    // place costs little.
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    if (fields.size() != 2)
        return false;
    bool pidOk = false, timeOk = false;
    const long long pid = fields[0].toLongLong(&pidOk);
    process->startTime = fields[1].toULongLong(&timeOk);
    process->pid = static_cast<pid_t>(pid);
    // Ids of 1 and below are refused: 1 is init, and kill takes 0 and negative numbers as groups
    // of processes. The last comparison catches a number too large for pid_t.
    return pidOk && timeOk && pid > 1 && pid == process->pid;
}

bool isGone(pid_t pid)
{
    // A process ended by someone else's signal may linger as a zombie until its parent collects it.
    const QByteArray stat = readProcFile(pid, "stat");
    // The state letter stands two places after the last closing bracket: in "4242 (a b) Z 1" it is
    // Z, a zombie. An empty text means that there is no such process.
    const int close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
}

} // namespace

bool processStartTime(pid_t pid, unsigned long long* startTime)
{
    // Field 22 of the stat line; the program name (field 2) may hold blanks and brackets, so count after its end.
    const QByteArray stat = readProcFile(pid, "stat");
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    // The list starts at field 3, the state, so field 22 is at index 19 and at least 20 entries
    // are needed.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return false;
    bool ok = false;
    *startTime = fields[19].toULongLong(&ok);
    return ok;
}

QString processProgramFile(pid_t pid)
{
    // The link needs permission to read and is empty without it, which recordedProcessAlive treats
    // as no match.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

bool recordProcess(const QString& pidFile, pid_t pid)
{
    unsigned long long startTime = 0;
    if (!processStartTime(pid, &startTime))
        return false;
    const QByteArray text = QByteArray::number(static_cast<long long>(pid)) + ' ' + QByteArray::number(startTime) +
                            '\n';
    // Whole and in place before the job goes on, on the disk soon after: the caller is the screen's thread, which
    // must not wait for a busy disk, and after a power cut the recorded slicer is gone anyway.
    return merrow::writeFileAtomically(QFile::encodeName(pidFile).toStdString(), text.constData(),
                                       static_cast<std::size_t>(text.size()), merrow::FileAccess::Usual,
                                       merrow::Durability::SyncLater)
        .ok();
}

bool recordedProcessAlive(const QString& pidFile, const QString& programFile, RecordedProcess* process)
{
    RecordedProcess recorded;
    if (!readRecord(pidFile, &recorded))
        return false;
    unsigned long long startTime = 0;
    // Resolves symbolic links, since /proc gives the real file. It is empty when the program file
    // does not exist, and then nothing is taken as alive.
    const QString expected = QFileInfo(programFile).canonicalFilePath();
    if (expected.isEmpty() || !processStartTime(recorded.pid, &startTime) || startTime != recorded.startTime ||
        processProgramFile(recorded.pid) != expected || isGone(recorded.pid))
        return false;
    *process = recorded;
    return true;
}

bool endRecordedProcessKeepingRecord(const QString& pidFile, const QString& programFile, int waitMs)
{
    RecordedProcess process;
    const bool found = recordedProcessAlive(pidFile, programFile, &process);
    if (found) {
        ::kill(process.pid, SIGKILL);
        // Looks every 10 ms, so a waitMs of 50 allows at most five sleeps. A zombie counts as
        // ended, as its parent may be slow to collect it.
        for (int waited = 0; waited < waitMs && !isGone(process.pid); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Tells whether a matching process was found and signalled, not whether its end was seen
    // within the wait.
    return found;
}

bool endRecordedProcess(const QString& pidFile, const QString& programFile, int waitMs)
{
    const bool found = endRecordedProcessKeepingRecord(pidFile, programFile, waitMs);
    // The record goes even when nothing matched, so a stale one does not stay behind.
    QFile::remove(pidFile);
    return found;
}

QString processMemoryListing(pid_t pid)
{
    if (pid <= 0)
        return {};
    const QList<QByteArray> lines = readProcFile(pid, "status").split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("VmRSS:"))
            continue;
        // "VmRSS:   5120 kB" loses its six-character label and gives "5120 K". A process without
        // that line, such as a zombie, gives an empty text.
        const QList<QByteArray> fields = line.mid(6).simplified().split(' ');
        if (!fields.isEmpty() && !fields[0].isEmpty())
            return QString::fromLatin1(fields[0]) + QStringLiteral(" K");
    }
    return {};
}
