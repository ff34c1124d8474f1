/*
 * Converts a job record to and from the JSON kept in its mark, files it in the database and draws
 * its picture. Filing first looks for a history row under the job's icon key, then updates the
 * queue row and inserts the history row in one transaction, and finally reads both back. That key
 * makes a repeated filing harmless, so callers can keep the mark until filing returns true and
 * simply try again.
 */
#include "core/JobRecord.h"

#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/ModelPicture.h"
#include "core/SqliteUtil.h"

#include <QImage>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>

namespace {

constexpr int kIconSize = 256;

} // namespace

// Smaller IDs come first, so the head is one below the smallest: with IDs 5 and 9 the result is 4.
// In an empty status the first row gets -1 and the next -2.
int headOfStatusId(SqliteUtil& database, int status)
{
    QSqlQueryModel rows;
    database.ExecuteQueryModel(&rows, QStringLiteral("SELECT MIN(ID) FROM PrintQueue WHERE status = ?"), {status});
    // MIN over no rows still returns one row, holding NULL, so the row count alone does not show
    // an empty status.
    if (rows.rowCount() == 0 || rows.record(0).value(0).isNull())
        return -1;
    return rows.record(0).value(0).toInt() - 1;
}

// The keys must stay the same as those in fromJson, or a mark left by an earlier run loses the
// value. markFile is left out, since readJobMark sets it from the path it read.
QJsonObject JobRecord::toJson() const
{
    QJsonObject json{{QStringLiteral("ModelName"), modelName},
                     {QStringLiteral("StartTime"), startTime},
                     {QStringLiteral("EndTime"), endTime},
                     {QStringLiteral("SupWax"), supWax},
                     {QStringLiteral("StrWax"), strWax},
                     {QStringLiteral("PrintLayer"), printLayer},
                     {QStringLiteral("SumLayer"), sumLayer},
                     {QStringLiteral("StrWaxSn"), strWaxSn},
                     {QStringLiteral("SupWaxSn"), supWaxSn},
                     {QStringLiteral("PrintMode"), printMode},
                     {QStringLiteral("Volume"), volume},
                     {QStringLiteral("modelMaterialName"), modelMaterialName},
                     {QStringLiteral("ReplacedLayers"), replacedLayers},
                     {QStringLiteral("QueueStatus"), queueStatus},
                     {QStringLiteral("Icon"), icon},
                     {QStringLiteral("UsageLayers"), usageLayers},
                     {QStringLiteral("UsageHours"), usageHours}};
    // Only a mark that may say less than was printed says so: a mark written again keeps the hedge it was read with.
    if (markStale)
        json.insert(QStringLiteral("MayHavePrintedMore"), true);
    if (countedLayers > 0)
        json.insert(QStringLiteral("CountedLayers"), countedLayers);
    return json;
}

JobRecord JobRecord::fromJson(const QJsonObject& json)
{
    JobRecord record;
    record.modelName = json.value(QStringLiteral("ModelName")).toString();
    record.startTime = json.value(QStringLiteral("StartTime")).toString();
    record.endTime = json.value(QStringLiteral("EndTime")).toString();
    record.supWax = json.value(QStringLiteral("SupWax")).toDouble();
    record.strWax = json.value(QStringLiteral("StrWax")).toDouble();
    record.printLayer = json.value(QStringLiteral("PrintLayer")).toInt();
    record.sumLayer = json.value(QStringLiteral("SumLayer")).toInt();
    record.strWaxSn = json.value(QStringLiteral("StrWaxSn")).toString();
    record.supWaxSn = json.value(QStringLiteral("SupWaxSn")).toString();
    record.printMode = json.value(QStringLiteral("PrintMode")).toString();
    record.volume = json.value(QStringLiteral("Volume")).toString();
    record.modelMaterialName = json.value(QStringLiteral("modelMaterialName")).toString();
    record.replacedLayers = json.value(QStringLiteral("ReplacedLayers")).toString();
    record.queueStatus = json.value(QStringLiteral("QueueStatus")).toInt();
    record.icon = json.value(QStringLiteral("Icon")).toString();
    // Missing counters read as -1, not 0, because readJobMark compares only from 0 upwards. Read
    // as 0 against a counter of 5000, the mark would seem 5000 layers behind and the job would be
    // taken as printed to its last layer.
    record.usageLayers = json.value(QStringLiteral("UsageLayers")).toDouble(-1);
    record.usageHours = json.value(QStringLiteral("UsageHours")).toDouble(-1);
    record.markStale = json.value(QStringLiteral("MayHavePrintedMore")).toBool();
    record.countedLayers = std::max(0, json.value(QStringLiteral("CountedLayers")).toInt());
    return record;
}

namespace {

// Rows of PrintHistory filed under `icon`, or -1 when the database cannot be read.
int historyRowsOf(SqliteUtil& database, const QString& icon)
{
    QSqlQueryModel rows;
    if (!database.ExecuteQueryModel(&rows, QStringLiteral("SELECT COUNT(*) FROM PrintHistory WHERE Icon = ?"),
                                    {icon}) ||
        rows.rowCount() != 1)
        return -1;
    // 0 means not filed yet, which must stay distinct from the -1 of a failed read: taking a
    // failure for 0 would let the job be inserted again.
    return rows.record(0).value(0).toInt();
}

// True when the queue row of the model is filed under `queueStatus` (or the operator has deleted it).
bool queueRowFiled(SqliteUtil& database, const JobRecord& record, int queueStatus)
{
    QSqlQueryModel rows;
    if (!database.ExecuteQueryModel(&rows,
                                    QStringLiteral("SELECT status, PrintLayer FROM PrintQueue WHERE ModelName = ?"),
                                    {record.modelName}))
        return false;
    // Without a queue row the UPDATE matched nothing, which is no error in SQL; the history row
    // alone then counts as filed.
    if (rows.rowCount() == 0)
        return true;
    return rows.record(0).value(0).toInt() == queueStatus && rows.record(0).value(1).toInt() == record.printLayer;
}

// Needs the caller's open transaction: the head ID is read and then used, and another writer in
// between could take the same one. The values are bound by position, so their order must follow
// the column list of `insert`, which fileJobRecord builds.
bool writeRecordRows(SqliteUtil& database, const JobRecord& record, int queueStatus, const QString& icon,
                     const QString& insert)
{
    return database.ExecuteSqlQuery(
               QStringLiteral("UPDATE PrintQueue SET status = ?, PrintLayer = ?, SumLayer = ?, StartTime = ?, "
                              "EndTime = ?, ID = ? WHERE ModelName = ?"),
               {queueStatus, record.printLayer, record.sumLayer, record.startTime, record.endTime,
                headOfStatusId(database, queueStatus), record.modelName}) &&
           database.ExecuteSqlQuery(insert, {record.startTime, record.endTime, record.modelName, record.supWax,
                                             record.strWax, record.printLayer, record.sumLayer, record.strWaxSn,
                                             record.supWaxSn, record.printMode, record.volume, icon,
                                             record.modelMaterialName, record.replacedLayers});
}

} // namespace

// `icon` must be unique to the job: under a key that is already in use, the job would be taken as
// filed and its rows never written.
bool fileJobRecord(const JobRecord& record, int queueStatus, const QString& icon)
{
    SqliteUtil database;
    const int filedBefore = historyRowsOf(database, icon);
    if (filedBefore < 0)
        return false;
    // Both rows are committed together, so the history row is proof enough; the queue row is not
    // compared, as it may have changed since that filing.
    if (filedBefore > 0) {
        MLOG(QStringLiteral("job %1 already filed (%2)").arg(record.modelName, icon));
        return true;
    }
    const QString statement = QStringLiteral(
        "INSERT INTO PrintHistory (StartTime, EndTime, ModelName, SupWax, StrWax, PrintLayer, SumLayer, StrWaxSn, "
        "SupWaxSn, PrintMode, Volume, Icon, modelMaterialName, ReplacedLayers) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Both rows or neither: a history row without its queue row's figures (or the reverse) would file the job twice
    // or never once the filing is run again.
    if (!database.ExecuteSqlQuery(QStringLiteral("BEGIN IMMEDIATE"))) {
        MLOG(QStringLiteral("job record of %1 not written: the database is busy or cannot be written")
                 .arg(record.modelName));
        // IMMEDIATE asks for SQLite's write lock at the start, so a busy database is met here,
        // before any row is touched, and there is nothing to roll back.
        return false;
    }
    if (!writeRecordRows(database, record, queueStatus, icon, statement) ||
        !database.ExecuteSqlQuery(QStringLiteral("COMMIT"))) {
        // A COMMIT that fails can leave the transaction open, so it is ended here as well as after
        // a failed statement.
        database.ExecuteSqlQuery(QStringLiteral("ROLLBACK"));
        MLOG(QStringLiteral("job record of %1 not written, rolled back").arg(record.modelName));
        return false;
    }
    qWarning() << (merrowLogPrefix("PrintRecord", __LINE__) + statement);
    // Read after the commit, so false here does not undo the rows. If they are there after all,
    // the next attempt finds the icon key and returns true.
    if (historyRowsOf(database, icon) != 1 || !queueRowFiled(database, record, queueStatus)) {
        MLOG(QStringLiteral("job record of %1 not found after writing it").arg(record.modelName));
        return false;
    }
    return true;
}

bool saveModelIcon(const QString& modelPath, const QString& iconPath)
{
    const QImage picture = decodeModelPicture(readModelSmallPicture(modelPath), modelPath);
    if (picture.isNull())
        return false;
    QImage icon(kIconSize, kIconSize, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and a picture that is not square leaves part of the
    // icon uncovered.
    icon.fill(Qt::white);
    const QImage scaled = picture.scaled(icon.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    // The picture keeps its proportions and sits in the top left corner: one of 400 x 200 becomes
    // 256 x 128, leaving the lower half white. The loops run over the scaled size, as `scaled` has
    // no pixels beyond it.
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x)
            icon.setPixel(x, y, scaled.pixel(x, y));
    if (icon.save(iconPath, "JPG"))
        return true;
    MLOG(QStringLiteral("getmodelbmp error "));
    // One second attempt, whose outcome is the result.
    return icon.save(iconPath, "JPG");
}
