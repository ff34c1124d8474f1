#include "core/LeftOverModels.h"

#include "core/LogLine.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

const QString kModelFolder = QStringLiteral("model");
const QString kPartSuffix = QStringLiteral(".part");

void removePartialCopy(const QFileInfo& entry)
{
    if (QFile::remove(entry.filePath()))
        MLOG(QStringLiteral("left-over partial copy removed: %1").arg(entry.filePath()));
    else
        MLOG(QStringLiteral("left-over partial copy not removed: %1").arg(entry.filePath()));
}

void requeueModel(const QFileInfo& entry, const RequeueModel& requeue)
{
    if (requeue && requeue(entry.fileName())) {
        MLOG(QStringLiteral("model without a queue row queued again: %1").arg(entry.filePath()));
        return;
    }
    MLOG(QStringLiteral("model without a queue row kept, not queued: %1").arg(entry.filePath()));
}

} // namespace

void removeLeftOverModels(SqliteUtil& database, const RequeueModel& requeue)
{
    QSqlQueryModel rows;
    const bool queueReadable = database.ExecuteQueryModel(&rows, QStringLiteral("SELECT ModelName FROM PrintQueue"));
    if (!queueReadable)
        MLOG(QStringLiteral("queue not readable, models without a queue row not looked for"));
    QSet<QString> queued;
    for (int r = 0; r < rows.rowCount(); ++r)
        queued.insert(rows.record(r).value(0).toString());

    const QFileInfoList entries =
        QDir(kModelFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) {
            // Files and links only (a link is removed as a link); a folder is neither entered nor removed.
            if (name.endsWith(kPartSuffix) && (!entry.isDir() || entry.isSymLink()))
                removePartialCopy(entry);
            continue;
        }
        // Only a regular file under a name an upload stores goes on the queue; its ".ini" and ".md5" and anything
        // else stay as they are.
        if (entry.isFile() && !entry.isSymLink() && isModelFileName(name) && queueReadable && !queued.contains(name))
            requeueModel(entry, requeue);
    }
}
