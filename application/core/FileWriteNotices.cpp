/*
 * Keeps two in-memory lists of files whose latest reported write failed, one for a full disk and
 * one for other errors, and mirrors each list in an event. noteFileWrite moves a file between the
 * lists and refreshes both events under one lock. The readers hand out copies taken under that
 * lock, and fileWriteProblemsText builds its text from such copies.
 */
#include "core/FileWriteNotices.h"

#include "core/EventHandler.h"
#include "core/FileFunctions.h"
#include "core/LogLine.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex noticesLock;

struct Failing {
    QStringList fullDisk;
    QStringList refused;
};

Failing& failing()
{
    static Failing lists;
    return lists;
}

// The event of one list, raised with the list as it stands or cleared when it is empty.
void showList(std::uint32_t code, const QStringList& files)
{
    if (files.isEmpty())
        EventHandler::clearEvent(code);
    else
        EventHandler::raiseEvent(code, QString(), {files.join(QStringLiteral(", "))});
}

} // namespace

void noteFileWrite(const QString& file, int error)
{
    if (file.isEmpty())
        return;
    QMutexLocker lock(&noticesLock);
    Failing& lists = failing();
    const bool full = error != 0 && isDiskFullError(error);
    const bool wasFull = lists.fullDisk.contains(file);
    const bool wasRefused = lists.refused.contains(file);
    // Already on the right list, or on neither after a success: a failure repeated at every write
    // is neither logged nor raised again.
    if (full == wasFull && (error != 0 && !full) == wasRefused)
        return;
    lists.fullDisk.removeAll(file);
    lists.refused.removeAll(file);
    if (full)
        lists.fullDisk.append(file);
    else if (error != 0)
        lists.refused.append(file);
    if (full && !wasFull)
        MLOG(QStringLiteral("disk full: %1 not written").arg(file));
    // Shown with the lock still held, so two writers cannot publish their lists out of order. The
    // mutex is not recursive: nothing called here may come back into this file's functions.
    showList(kDiskFullEvent, lists.fullDisk);
    showList(kFileNotWrittenEvent, lists.refused);
}

QStringList filesKeptByFullDisk()
{
    QMutexLocker lock(&noticesLock);
    return failing().fullDisk;
}

QStringList filesNotWritten()
{
    QMutexLocker lock(&noticesLock);
    return failing().refused;
}

QString fileWriteProblemsText()
{
    QStringList lines;
    // The getters lock for themselves; holding the lock here would deadlock.
    const QStringList full = filesKeptByFullDisk();
    const QStringList refused = filesNotWritten();
    if (!full.isEmpty())
        lines << EventHandler::filledText(EventHandler::eventText(kDiskFullEvent), {full.join(QStringLiteral(", "))});
    if (!refused.isEmpty())
        lines << EventHandler::filledText(EventHandler::eventText(kFileNotWrittenEvent),
                                          {refused.join(QStringLiteral(", "))});
    return lines.join(QLatin1Char('\n'));
}
