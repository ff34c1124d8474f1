// A job in the records: its mark while it runs (so that a job cut short is filed at the next start), and at its
// end the mail, the queue row (filed at the head of its new status) and the history row with its icon.
#include "print/PrintService.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/FileWriteNotices.h"
#include "core/JobMark.h"
#include "core/LogLine.h"
#include "core/MailCommand.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QLocale>
#include <QUuid>

#include <utility>

namespace {

using PromptButton::kClose;
// A record the database does not take is tried this many times, this far apart, before it is left to its mark.
constexpr int kRecordAttempts = 6;
constexpr int kRecordRetryMs = 5000;

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

JobRecord PrintService::jobRecord()
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString modelName = slicer->modelFileName();
    const ModelParams model = slicer->modelParams();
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
    if (record.sumLayer == 0)
        record.sumLayer = model.count("layerCnt");
    record.strWaxSn = serials.structure;
    record.supWaxSn = serials.support;
    record.printMode = model.text("PrintModeName");
    record.volume = QStringLiteral("%1,%2,%3")
                        .arg(shortestNumber(model.number("extentX")), shortestNumber(model.number("extentY")),
                             shortestNumber(model.number("extentZ")));
    record.modelMaterialName = model.text("modelMaterialName");
    return record;
}

bool PrintService::savePrintRecord(int code)
{
    if (PrintStatus::object().value(QStringLiteral("SumLayer")).toInt() == 0) {
        PrintStatus::setValue(QStringLiteral("SumLayer"),
                              Singleton<SliceToImage>::instance()->modelParams().count("layerCnt"));
    }
    JobRecord record = jobRecord();
    record.replacedLayers = mark_.replacedLayers;
    const QString period = record.startTime + QStringLiteral(" - ") + record.endTime;
    const QString body = record.modelName + QStringLiteral("\n") + period + QStringLiteral("\n") +
                         printEventText(code == 0 ? 32 : 33);
    if (services_)
        services_->sendMail(QStringLiteral("PrintStop"), body);
    else
        SendEmail(QStringLiteral("PrintStop"), body);

    // The mark says how the job is filed and under which key before anything is written, so that a cut from here
    // on files it once, as what it was.
    record.queueStatus = code == 0 ? kQueueCompleted : kQueueAborted;
    record.icon = QUuid::createUuid().toString();
    mark_ = record;
    if (!writeMark())
        MLOG(QStringLiteral("mark of %1 not brought up to date at the job's end: the record is kept in memory")
                 .arg(record.modelName));
    saveModelIcon(modelFilePath(record.modelName), historyIconPath(record.icon + QStringLiteral(".jpg")));
    for (int attempt = 1;; ++attempt) {
        if (fileJobRecord(record, record.queueStatus, record.icon)) {
            // The retry message must not outlive its cause: the job's end is shown again, with the news.
            if (attempt > 1)
                showCodeMessage(code == 0 ? 32 : 33,
                                printEventText(code == 0 ? 32 : 33) + QLatin1Char('\n') + tr("打印记录已写入数据库"), 1,
                                kClose);
            return true;
        }
        MLOG(QStringLiteral("print record of %1 not written (attempt %2 of %3)")
                 .arg(record.modelName)
                 .arg(attempt)
                 .arg(kRecordAttempts));
        if (attempt == kRecordAttempts)
            break;
        showCodeMessage(PrintEvent::kRecordNotWritten, jobEndNote(code, printEventText(PrintEvent::kRecordNotWritten)),
                        3, kClose);
        wax::Clock::instance().sleepMs(kRecordRetryMs);
    }
    // What this run knows of the job is filed at the next job or at the close; its mark, which may be behind, only
    // by a start after a crash.
    keepUnfiledJob(record);
    showCodeMessage(PrintEvent::kRecordNotWritten,
                    jobEndNote(code, tr("打印记录无法写入数据库，将在下次打印或启动时记录")), 3, kClose);
    return false;
}

QString PrintService::jobEndNote(int code, const QString& news) const
{
    const unsigned end = code == PrintResult::kDone ? 32u : code == PrintResult::kStopped ? unsigned(code) : 33u;
    const QString problems = fileWriteProblemsText();
    return printEventText(end) + QLatin1Char('\n') + (problems.isEmpty() ? QString() : problems + QLatin1Char('\n')) +
           news;
}

bool PrintService::filePendingMark()
{
    // A job this run ended without filing it: filed as the run knew it, before its mark could be.
    if (!fileUnfiledJob()) {
        refuseForUnfiledRecord();
        return false;
    }
    std::optional<JobRecord> pending = readJobMark();
    if (!pending)
        return true;
    if (fileMarkedJob(*pending)) {
        MLOG(QStringLiteral("print record of %1 filed from its mark").arg(pending->modelName));
        return true;
    }
    MLOG(QStringLiteral("print job refused: the record of %1 is still not written").arg(pending->modelName));
    refuseForUnfiledRecord();
    return false;
}

void PrintService::refuseForUnfiledRecord()
{
    showCodeMessage(PrintEvent::kRecordNotWritten, tr("上次打印的记录仍无法写入数据库，打印未开始"), 3, kClose);
}

bool PrintService::writeMark()
{
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    mark_.usageLayers = usage->getDouble(QStringLiteral("PrintingTotalLayer"));
    mark_.usageHours = usage->getDouble(QStringLiteral("PrintTotalTime"));
    const bool written = writeJobMark(mark_);
    // Told once a job, as soon as the mark meets it: the job prints on, while its record, the counters and the log
    // wait for room.
    if (!filesKeptByFullDisk().isEmpty() && !std::exchange(diskFullShown_, true))
        showCodeMessage(kDiskFullEvent,
                        fileWriteProblemsText() + QLatin1Char('\n') +
                            tr("打印继续；打印记录、使用统计和日志将在磁盘有空间后写入，请删除不用的模型"),
                        2, kClose);
    if (written) {
        markFailureShown_ = false;
        markOnDisk_ = mark_;
        return true;
    }
    // A mark left behind the layers printed would be filed after a crash as if it told the job to its end. One that
    // lacks only the filing's key still tells the job as it was.
    if (!markOnDisk_ || markOnDisk_->printLayer != mark_.printLayer ||
        markOnDisk_->replacedLayers != mark_.replacedLayers)
        markJobMarkStale();
    // Once per run of failures: the job goes on, but a power loss now would not be filed as it stands.
    if (!std::exchange(markFailureShown_, true))
        showCodeMessage(PrintEvent::kMarkNotWritten, printEventText(PrintEvent::kMarkNotWritten), 2, kClose);
    return false;
}

void PrintService::markJobStart()
{
    markFailureShown_ = false;
    diskFullShown_ = false;
    markOnDisk_.reset();
    mark_ = jobRecord();
    mark_.endTime = mark_.startTime;
    writeMark();
}

void PrintService::markLayerDone(int layer, int sumLayers)
{
    mark_.printLayer = layer;
    mark_.sumLayer = sumLayers;
    mark_.endTime = clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    writeMark();
}

void PrintService::noteReplacedLayer(int layer)
{
    if (!mark_.replacedLayers.isEmpty())
        mark_.replacedLayers += QLatin1Char(',');
    mark_.replacedLayers += QString::number(layer);
    writeMark();
}
