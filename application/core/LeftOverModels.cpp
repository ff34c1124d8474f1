#include "core/LeftOverModels.h"

#include "core/LogLine.h"
#include "core/SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

const QString kModelFolder = QStringLiteral("model");
const QString kIniSuffix = QStringLiteral(".ini");

void removeLogged(const QFileInfo& entry, const char* why)
{
    if (QFile::remove(entry.filePath()))
        MLOG(QStringLiteral("left-over %1 removed: %2").arg(QLatin1String(why), entry.filePath()));
    else
        MLOG(QStringLiteral("left-over %1 not removed: %2").arg(QLatin1String(why), entry.filePath()));
}

} // namespace

void removeLeftOverModels(SqliteUtil& database, QueueOrigin origin)
{
    QSqlQueryModel rows;
    const bool queueReadable = database.ExecuteQueryModel(&rows, QStringLiteral("SELECT ModelName FROM PrintQueue"));
    // A queue made anew at this start (its database was missing or kept aside as damaged) knows none of the models:
    // they are the operator's to queue again, never left-overs.
    const bool rowsTell = queueReadable && origin == QueueOrigin::Kept;
    if (!rowsTell)
        MLOG(queueReadable ? QStringLiteral("queue made anew at this start, models without a queue row kept")
                           : QStringLiteral("queue not readable, left-over models kept"));
    QSet<QString> queued;
    for (int r = 0; r < rows.rowCount(); ++r)
        queued.insert(rows.record(r).value(0).toString());

    const QFileInfoList entries =
        QDir(kModelFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Files and links only (a link is removed as a link); a folder is neither entered nor removed.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) {
            if (name.endsWith(QLatin1String(".part")))
                removeLogged(entry, "partial copy");
            continue;
        }
        if (!rowsTell || queued.contains(name))
            continue;
        if (name.endsWith(kIniSuffix) && queued.contains(name.chopped(kIniSuffix.size())))
            continue;
        removeLogged(entry, "model without a queue row");
    }
}
