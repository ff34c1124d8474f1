#include "core/JobRecord.h"

#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/ModelPicture.h"
#include "core/SqliteUtil.h"

#include <QImage>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

constexpr int kIconSize = 256;

// The ID that puts a row first among the rows of `status`: the smallest ID there minus 1, -1 without rows.
int headOfStatusId(SqliteUtil& database, int status)
{
    QSqlQueryModel rows;
    database.ExecuteQueryModel(&rows, QStringLiteral("SELECT MIN(ID) FROM PrintQueue WHERE status = ?"), {status});
    if (rows.rowCount() == 0 || rows.record(0).value(0).isNull())
        return -1;
    return rows.record(0).value(0).toInt() - 1;
}

} // namespace

QJsonObject JobRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("ModelName"), modelName},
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
                       {QStringLiteral("modelMaterialName"), modelMaterialName}};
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
    return record;
}

void fileJobRecord(const JobRecord& record, int queueStatus, const QString& icon)
{
    SqliteUtil database;
    database.ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = ?, PrintLayer = ?, SumLayer = ?, StartTime = ?, EndTime = ?, "
                       "ID = ? WHERE ModelName = ?"),
        {queueStatus, record.printLayer, record.sumLayer, record.startTime, record.endTime,
         headOfStatusId(database, queueStatus), record.modelName});

    const QString statement = QStringLiteral(
        "INSERT INTO PrintHistory (StartTime, EndTime, ModelName, SupWax, StrWax, PrintLayer, SumLayer, StrWaxSn, "
        "SupWaxSn, PrintMode, Volume, Icon, modelMaterialName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    database.ExecuteSqlQuery(statement, {record.startTime, record.endTime, record.modelName, record.supWax,
                                         record.strWax, record.printLayer, record.sumLayer, record.strWaxSn,
                                         record.supWaxSn, record.printMode, record.volume, icon,
                                         record.modelMaterialName});
    qWarning() << (merrowLogPrefix("PrintRecord", __LINE__) + statement);
}

bool saveModelIcon(const QString& modelPath, const QString& iconPath)
{
    const QImage picture = decodeModelPicture(readModelSmallPicture(modelPath), modelPath);
    if (picture.isNull())
        return false;
    QImage icon(kIconSize, kIconSize, QImage::Format_RGB32);
    icon.fill(Qt::white);
    const QImage scaled = picture.scaled(icon.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x)
            icon.setPixel(x, y, scaled.pixel(x, y));
    if (icon.save(iconPath, "JPG"))
        return true;
    MLOG(QStringLiteral("getmodelbmp error "));
    return icon.save(iconPath, "JPG");
}
