// The end of a job in the records: the mail, the queue row (filed at the head of its new status) and the history
// row with its icon. Every value goes into the statements bound.
#include "print/PrintService.h"

#include "core/LogLine.h"
#include "core/MailCommand.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QUuid>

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

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The model's small picture as a 256 x 256 JPEG file; false when the model has none or it cannot be written.
bool saveIcon(const QString& modelPath, const QString& iconPath)
{
    QImage picture;
    if (!picture.loadFromData(readModelSmallPicture(modelPath)))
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

} // namespace

void PrintService::savePrintRecord(int code)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString modelName = slicer->modelFileName();
    QJsonObject state = status();
    const QString startTime = state.value(QStringLiteral("StartTime")).toString();
    const QString endTime = state.value(QStringLiteral("EndTime")).toString();

    const QString period = startTime + QStringLiteral(" - ") + endTime;
    const QString body = modelName + QStringLiteral("\n") + period + QStringLiteral("\n")
                         + printEventText(code == 0 ? 32 : 33);
    if (hooks_.sendMail)
        hooks_.sendMail(QStringLiteral("PrintStop"), body);
    else
        SendEmail(QStringLiteral("PrintStop"), body);

    const int queueStatus = code == 0 ? 1 : 2;
    const QString icon = QUuid::createUuid().toString();
    saveIcon(modelFilePath(modelName), historyIconPath(icon + QStringLiteral(".jpg")));

    const QSettings ini(modelIniPath(modelName), QSettings::IniFormat);
    if (state.value(QStringLiteral("SumLayer")).toInt() == 0) {
        const int layers = ini.value(QStringLiteral("layerCnt")).toInt();
        setStatusValue(QStringLiteral("SumLayer"), layers);
        state = status();
    }
    const int printLayer = state.value(QStringLiteral("PrintLayer")).toInt();
    const int sumLayer = state.value(QStringLiteral("SumLayer")).toInt();

    SqliteUtil database;
    database.ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = ?, PrintLayer = ?, SumLayer = ?, StartTime = ?, EndTime = ?, "
                       "ID = ? WHERE ModelName = ?"),
        {queueStatus, printLayer, sumLayer, startTime, endTime, headOfStatusId(database, queueStatus), modelName});

    const BottleSerials serials = hooks_.bottleSerials ? hooks_.bottleSerials() : BottleSerials{};
    const SliceParams params = slicer->sliceParams();
    const QString volume = QStringLiteral("%1,%2,%3")
                               .arg(shortestNumber(ini.value(QStringLiteral("extentX")).toDouble()),
                                    shortestNumber(ini.value(QStringLiteral("extentY")).toDouble()),
                                    shortestNumber(ini.value(QStringLiteral("extentZ")).toDouble()));
    const QString statement = QStringLiteral(
        "INSERT INTO PrintHistory (StartTime, EndTime, ModelName, SupWax, StrWax, PrintLayer, SumLayer, StrWaxSn, "
        "SupWaxSn, PrintMode, Volume, Icon, modelMaterialName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    database.ExecuteSqlQuery(statement, {startTime, endTime, modelName, double(params.supportMaterial),
                                         double(params.modelMaterial), printLayer, sumLayer, serials.structure,
                                         serials.support, ini.value(QStringLiteral("PrintModeName")).toString(),
                                         volume, icon, ini.value(QStringLiteral("modelMaterialName")).toString()});
    qWarning() << (merrowLogPrefix("PrintRecord", __LINE__) + statement);
}
