// A job in the records: its mark while it runs (so that a job cut short is filed at the next start), and at its
// end the mail, the queue row (filed at the head of its new status) and the history row with its icon.
#include "print/PrintService.h"

#include "core/ClockTime.h"
#include "core/JobMark.h"
#include "core/LogLine.h"
#include "core/MailCommand.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <QLocale>
#include <QSettings>
#include <QUuid>

namespace {

// Gives the fewest digits that read back as the same double: 12.50 becomes "12.5" and 80.0 becomes
// "80". A missing extent arrives as 0 and gives "0".
QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Gathers the record from the slicer, the model's ini file and the live print status as they stand
// at the call. It serves both the mark at the job's start and the final record, so the status must
// already hold the times that are to be filed. Without services the bottle serials stay empty.
JobRecord PrintService::jobRecord()
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString modelName = slicer->modelFileName();
    const QSettings ini(modelIniPath(modelName), QSettings::IniFormat);
    const QJsonObject state = PrintStatus::object();
    const BottleSerials serials = services_ ? services_->bottleSerials() : BottleSerials{};
    const SliceParams params = slicer->sliceParams();

    JobRecord record;
    record.modelName = modelName;
    record.startTime = state.value(QStringLiteral("StartTime")).toString();
    record.endTime = state.value(QStringLiteral("EndTime")).toString();
    record.supWax = double(params.supportMaterial);
    record.strWax = double(params.modelMaterial);
    record.printLayer = state.value(QStringLiteral("PrintLayer")).toInt();
    record.sumLayer = state.value(QStringLiteral("SumLayer")).toInt();
    // The status gives 0 while no total has been set, and the ini file's layer count then stands
    // in.
    if (record.sumLayer == 0)
        record.sumLayer = ini.value(QStringLiteral("layerCnt")).toInt();
    record.strWaxSn = serials.structure;
    record.supWaxSn = serials.support;
    record.printMode = ini.value(QStringLiteral("PrintModeName")).toString();
    record.volume = QStringLiteral("%1,%2,%3")
                        .arg(shortestNumber(ini.value(QStringLiteral("extentX")).toDouble()),
                             shortestNumber(ini.value(QStringLiteral("extentY")).toDouble()),
                             shortestNumber(ini.value(QStringLiteral("extentZ")).toDouble()));
    record.modelMaterialName = ini.value(QStringLiteral("modelMaterialName")).toString();
    return record;
}

void PrintService::savePrintRecord(int code)
{
    // jobRecord would fall back on the same count by itself; storing it here gives the total to
    // other readers of the status too.
    if (PrintStatus::object().value(QStringLiteral("SumLayer")).toInt() == 0) {
        const QSettings ini(modelIniPath(Singleton<SliceToImage>::instance()->modelFileName()), QSettings::IniFormat);
        PrintStatus::setValue(QStringLiteral("SumLayer"), ini.value(QStringLiteral("layerCnt")).toInt());
    }
    const JobRecord record = jobRecord();
    const QString period = record.startTime + QStringLiteral(" - ") + record.endTime;
    const QString body = record.modelName + QStringLiteral("\n") + period + QStringLiteral("\n")
                         + printEventText(code == 0 ? 32 : 33);
    if (services_)
        services_->sendMail(QStringLiteral("PrintStop"), body);
    else
        SendEmail(QStringLiteral("PrintStop"), body);

    // A fresh id for each record keeps a second job of the same model from overwriting the first
    // one's picture. The file name carries the extension, while the record is given the bare id.
    const QString icon = QUuid::createUuid().toString();
    saveModelIcon(modelFilePath(record.modelName), historyIconPath(icon + QStringLiteral(".jpg")));
    fileJobRecord(record, code == 0 ? kQueueCompleted : kQueueAborted, icon);
}

void PrintService::markJobStart()
{
    mark_ = jobRecord();
    // A job cut short before its first layer is done thus ends at the minute it started, not at an
    // end time left in the status.
    mark_.endTime = mark_.startTime;
    writeJobMark(mark_);
}

// Only the progress and the end time move on; model, serials and wax figures stay as markJobStart
// took them, so that must have run first. The mark is rewritten after each call: if the job breaks
// off after layer 37 of 200, it says 37, 200 and the time that layer was finished.
void PrintService::markLayerDone(int layer, int sumLayers)
{
    mark_.printLayer = layer;
    mark_.sumLayer = sumLayers;
    mark_.endTime = clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    writeJobMark(mark_);
}
