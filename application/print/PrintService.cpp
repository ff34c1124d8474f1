// PrintService: a job from its start to its end (the machine made ready, the layers handed to printModel, the job
// ended and filed), its messages and the wait while paused.
#include "print/PrintService.h"

#include "core/FileWriteNotices.h"
#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/JobMark.h"
#include "core/LogLine.h"
#include "core/MailCommand.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/UsageClock.h"
#include "core/WorkPaths.h"
#include "machine/AxisMoves.h"
#include "machine/AxisTimeout.h"
#include "machine/FanControl.h"
#include "machine/MachineCommands.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "boards/BoardApi.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

using PromptButton::kClose;
using PromptButton::kNo;
using PromptButton::kOk;
using PromptButton::kYes;
constexpr int kRollerMinimum = 100;
// How often a wait that tells the operator what it waits for looks again.
constexpr int kNoticePollMs = 5000;
// The longest a wait of the job sleeps before it looks whether the job was stopped: a stop (the operator's, a
// client's or the application's close) ends every wait within this much of the job's clock.
constexpr int kStopLookMs = 250;
// The event the background service shows when bus nodes stop answering (its text names the bus).
const char* const kMachineType = "Merrow400";

void sleepMs(int ms)
{
    wax::Clock::instance().sleepMs(ms);
}

QString nowText()
{
    return clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

} // namespace

QString printEventText(unsigned code)
{
    return EventHandler::eventText(code);
}

PrintService::PrintService()
{
    setObjectName(QStringLiteral("PrintService"));
    connect(
        this, &QThread::finished, this, [] { PrintStatus::setJobThreadRunning(false); }, Qt::DirectConnection);
    connect(this, &QThread::finished, this, &PrintService::jobThreadFinished, Qt::DirectConnection);
}

bool PrintService::startJob()
{
    if (isRunning())
        return false;
    // Busy from here on, and nothing of the last job's progress is read as this job's.
    PrintStatus::setJobThreadRunning(true);
    PrintStatus::setValue(QStringLiteral("Tips"), QStringLiteral("  "));
    start(QThread::InheritPriority);
    return true;
}

void PrintService::endForClose()
{
    closing_.cancel();
    PrintStatus::setState(PrintState::Idle);
}

bool PrintService::onJobThread() const
{
    return QThread::currentThread() == static_cast<const QThread*>(this);
}

const WaitCancel* PrintService::moveCancel() const
{
    return onJobThread() ? &PrintStatus::stopToken() : nullptr;
}

bool PrintService::stopSeen(const char* during)
{
    if (PrintStatus::state() != PrintState::Idle)
        return false;
    if (!stopLogged_) {
        stopLogged_ = true;
        MLOG(QStringLiteral("job stopped while waiting for the %1").arg(QLatin1String(during)));
    }
    return true;
}

bool PrintService::jobSleep(int ms, const char* during)
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (stopSeen(during))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.now()).count();
        if (left <= 0)
            return true;
        sleepMs(int(std::min<qint64>(left, kStopLookMs)));
    }
}

bool PrintService::jobRunning() const
{
    return isRunning();
}

PrintService::~PrintService()
{
    wait();
}

void PrintService::setServices(JobServices* services)
{
    services_ = services;
}

void PrintService::setPrompt(OperatorPrompt* prompt)
{
    prompt_.setTarget(prompt);
}

void PrintService::showCodeMessage(unsigned code, const QString& text, int icon, int btn)
{
    prompt_.showCode(code, text, icon, btn, objectName());
}

std::optional<int> PrintService::waitAnswerUnlessStopped(const char* during)
{
    for (;;) {
        if (const std::optional<int> answer = prompt_.waitResultFor(kStopLookMs))
            return answer;
        if (stopSeen(during))
            return std::nullopt;
    }
}

bool PrintService::busLeftDuringJob() const
{
    return machineBus().presenceChanges() != busPresenceAtStart_;
}

void PrintService::showBusLost()
{
    MLOG(QStringLiteral("job ended: the machine bus is gone"));
    showCodeMessage(kBusLostEvent, EventHandler::eventText(kBusLostEvent).arg(kMotionNode), 3, kClose);
}

void PrintService::releaseOverlay(int icon)
{
    prompt_.showPrompt(QString(), QString(), icon, kOk, objectName());
}

void PrintService::stopPrint(unsigned code, const QString& text, int icon, int btn, bool liftZ, int zPos)
{
    if (liftZ && zPos < kLiftLimitZ) {
        // A Y or Z move the stop cut the job's wait for is still under way on the machine, and a Z move is refused
        // while one is: the lift comes once it has ended.
        waitYzStop(parkCancel());
        zMovePos(float(zPos + 15000), true, parkCancel());
    }
    MLOG(QStringLiteral("print stop zpos=%1,msg=%2").arg(zPos).arg(text));
    showCodeMessage(code, text, icon, btn);
}

bool PrintService::pollWithNotice(WaitNotice& notice, unsigned code, const QString& text, int icon, const char* during)
{
    // Once the operator has closed the notice, the home page still shows what the job waits for.
    PrintStatus::setValue(QStringLiteral("Tips"), text);
    // Code 0 is no event: such a notice has no title.
    return notice.poll(prompt_, code == 0 ? QString() : EventHandler::codeText(code), text, icon, objectName(),
                       kNoticePollMs, kStopLookMs, [this, during] { return stopSeen(during); });
}

PrintState PrintService::waitWhilePaused(qint64* pausedSeconds)
{
    const auto started = wax::Clock::instance().now();
    PrintState status = PrintStatus::state();
    // A bus that goes while the job is paused ends the job now, not at the next resume.
    while (status == PrintState::Paused && !busLeftDuringJob()) {
        sleepMs(kStopLookMs);
        status = PrintStatus::state();
    }
    if (pausedSeconds)
        *pausedSeconds +=
            std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - started).count();
    return status;
}

void PrintService::run()
{
    const ThreadConnectionsRelease databaseConnections;
    PrintStatus::setJobThreadRunning(true);
    PrintStatus::setValue(QStringLiteral("Tips"), QStringLiteral("  "));
    stopLogged_ = false;
    // A job that could not tell whether the heads hold wax or the heaters are ready must not start at all: it
    // would print cold or dry. Refused before the roller turns or a heater is set.
    if (!services_) {
        MLOG(QStringLiteral("print job refused, no answer for: headsNeedWax, temperaturesReady"));
        showCodeMessage(0, tr("打印服务未就绪，打印未开始"), 3, kClose);
        emit stopPrintSignals();
        return;
    }
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString modelName = slicer->modelFileName();
    if (!filePendingMark()) {
        emit stopPrintSignals();
        return;
    }
    // One owner moves the machine: a client's homing or firing still under way is waited for, and no client moves,
    // homes or fires while the job holds it.
    std::optional<MachineActionLock::Claim> machineHold;
    if (!takeMachine(modelName, machineHold)) {
        showCodeMessage(PrintResult::kStopped, printEventText(PrintResult::kStopped), 2, kClose);
        emit stopPrintSignals();
        return;
    }
    m_cleanCnt = 0;
    slicerPatience_.reset();
    for (WaitNotice* notice : {&doorNotice_, &heaterNotice_, &slicingNotice_, &cardsNotice_})
        notice->reset();
    // Until the first layers give a measured figure, the time left is the model's own estimate: the home page
    // shows it and the end it makes, not "00:00" and the start minute.
    PrintStatus::reset(slicer->modelParams().number("printTime"));
    PrintStatus::setValue(QStringLiteral("StartTime"), nowText());
    markJobStart();
    busPresenceAtStart_ = machineBus().presenceChanges();

    int waitXTimeout = 0;
    bool stopped = false;
    if (!prepareMachine(modelName, &waitXTimeout, &stopped)) {
        // Ended before anything was printed, without a record by design: nothing to file at the next start.
        removeJobMark();
        return;
    }
    if (stopped) {
        endJob(PrintResult::kStopped);
        return;
    }

    int result = checkPrintConfiguration();
    if (result == PrintResult::kDone)
        result = homeAxes();
    if (result == PrintResult::kDone)
        result = printModel(true, waitXTimeout);
    endJob(result);
}

bool PrintService::takeMachine(const QString& modelName, std::optional<MachineActionLock::Claim>& hold)
{
    const std::string name = (QLatin1String(kPrintJobHolder) + modelName).toStdString();
    bool told = false;
    for (;;) {
        hold.emplace(machineActions(), machineOwner_, true, name);
        if (!hold->refused()) {
            if (told)
                releaseOverlay(1);
            return true;
        }
        const std::string holder = hold->heldBy();
        hold.reset();
        if (!told) {
            told = true;
            MLOG(QStringLiteral("the job waits for the machine, held by %1").arg(QString::fromStdString(holder)));
            const QString text = tr("机器正被 %1 使用，打印将在其结束后开始").arg(shownHolder(holder));
            PrintStatus::setValue(QStringLiteral("Tips"), text);
            prompt_.showPrompt(QString(), text, 1, kClose, objectName());
        }
        if (!jobSleep(kStopLookMs, "machine, held by another owner"))
            return false;
    }
}

bool PrintService::prepareMachine(const QString& modelName, int* waitXTimeout, bool* stopped)
{
    const QString started = tr("打印开始");
    services_->sendMail(started, modelName + QStringLiteral("  ") + started);

    // The levelling roller runs in: backwards, still, slow, full speed.
    const float levelSpeed = Singleton<SysConfig>::instance()->getNumber(QStringLiteral("LevelSpeed"));
    // A bus that went during a step is named for what it is: the roller's speed, the door and the heaters cannot be
    // read without it.
    const auto busGone = [this] {
        if (!busLeftDuringJob())
            return false;
        showBusLost();
        emit stopPrintSignals();
        return true;
    };
    const char* const runIn = "levelling roller's run-in";
    const auto stop = [stopped] {
        *stopped = true;
        return true;
    };
    setLevelStatus(-int(levelSpeed));
    if (!jobSleep(1000, runIn))
        return stop();
    setLevelStatus(0);
    if (!jobSleep(2000, runIn))
        return stop();
    setLevelStatus(int(levelSpeed * 2 / 5));
    if (!jobSleep(1000, runIn))
        return stop();
    setLevelStatus(int(levelSpeed));
    if (!jobSleep(5000, runIn))
        return stop();
    if (busGone())
        return false;
    if (getLevelSpeed() < kRollerMinimum) {
        if (!jobSleep(5000, runIn))
            return stop();
        if (busGone())
            return false;
        if (getLevelSpeed() < kRollerMinimum) {
            if (busGone())
                return false;
            showCodeMessage(21, printEventText(21), 3, kClose);
            emit stopPrintSignals();
            return false;
        }
    }

    // Like every wait of a job, the door and heater waits end on a stop: a door left open or heaters that never get
    // ready would otherwise hold the job, and the application's close that joins it, for ever.
    const char* const door = "ink-box door";
    while (!checkInkBoxDoor()) {
        if (stopSeen(door))
            return stop();
        // A door that cannot be read for want of the bus is no open door: the operator is told of the bus.
        if (busGone())
            return false;
        if (!pollWithNotice(doorNotice_, 16, printEventText(16), 3, door))
            return stop();
    }
    releaseOverlay(3);

    {
        SqliteUtil database;
        // The figures of the model's earlier job go: until this job is filed the row shows only its start.
        database.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET StartTime = ?, EndTime = '', PrintLayer = 0 "
                                                "WHERE ModelName = ?"),
                                 {PrintStatus::text(QStringLiteral("StartTime")), modelName});
    }

    services_->applyTempProfile(1);
    Singleton<SliceToImage>::instance()->clearHeadMass();

    GetModelBmpAndIni(modelFilePath(modelName), nullptr);
    // The parameters the door judged and the slicer was loaded with: no second reading of the text.
    const ModelParams params = Singleton<SliceToImage>::instance()->modelParams();
    const QString machineType = params.text("machineType", QLatin1String(kMachineType));
    if (machineType != QLatin1String(kMachineType)) {
        showCodeMessage(19, printEventText(19).arg(machineType, QLatin1String(kMachineType)), 3, kYes | kNo);
        const std::optional<int> answer = waitAnswerUnlessStopped("answer to the machine-type question");
        if (!answer)
            prompt_.withdraw(printEventText(19).arg(machineType, QLatin1String(kMachineType)), objectName());
        if (answer != 1) {
            // The home page learns that the job is over, as after a roller fault; nothing was printed.
            emit stopPrintSignals();
            return false;
        }
    }

    *waitXTimeout = Singleton<SliceToImage>::instance()->passPauseMs();
    MLOG(QStringLiteral("waitXTimeout = %1").arg(*waitXTimeout));

    setStackTemp(110);
    // A job started while the bottles' cards are read (at the printer's start, or after a door close) waits for the
    // read while the heaters heat: until then no bottle's amount is known and no wax could be fed or booked.
    const char* const cards = "bottles' cards to be read";
    if (services_->bottleCardsBeingRead())
        MLOG(QStringLiteral("the job waits for the bottles' cards to be read"));
    while (services_->bottleCardsBeingRead()) {
        if (stopSeen(cards))
            return stop();
        if (busGone())
            return false;
        if (!pollWithNotice(cardsNotice_, 0, tr("正在读取墨瓶卡片，读取完成后开始打印"), 1, cards))
            return stop();
    }
    const char* const heaters = "heaters";
    while (!services_->temperaturesReady()) {
        if (stopSeen(heaters))
            return stop();
        if (busGone())
            return false;
        if (!pollWithNotice(heaterNotice_, 20, printEventText(20), 1, heaters))
            return stop();
    }
    // The read has ended without an amount for some wax (no reader, or its cards could not be read): the job goes
    // on, but nothing of that wax is fed, so the operator learns why before the heads run dry.
    if (!services_->bottleAmountsKnown()) {
        MLOG(QStringLiteral("the job starts with no bottle of a wax whose amount is known: that wax is not fed"));
        showCodeMessage(0, tr("墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门"), 2, kClose);
    } else {
        showCodeMessage(0, QString(), 3, kOk);
    }
    services_->applyTempProfile(1);
    return true;
}

int PrintService::checkPrintConfiguration()
{
    const QJsonObject sys = Singleton<SysConfig>::instance()->object();
    for (const char* key : {"ZStartPos", "ForwardStartPos"}) {
        const QJsonValue value = sys.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            MLOG(QStringLiteral("%1 missing in config/Sys.json").arg(QLatin1String(key)));
            return PrintResult::kConfigMissing;
        }
    }
    // The passes interleave passCnt / 4 bands; any other quotient has no band table.
    const int passCnt = Singleton<SliceToImage>::instance()->passCount();
    if (passCnt / 4 < 1 || passCnt / 4 > 4) {
        MLOG(QStringLiteral("passCnt=%1 not usable").arg(passCnt));
        return PrintResult::kConfigMissing;
    }
    return PrintResult::kDone;
}

void PrintService::endJob(int result)
{
    // An axis whose wait a stop ended did not fail: the job was stopped.
    if ((result == kXAxisTimeout || result == kYAxisTimeout || result == kZAxisTimeout) && stopSeen("machine's moves"))
        result = PrintResult::kStopped;
    switch (result) {
    case kXAxisTimeout:
    case kYAxisTimeout:
    case kZAxisTimeout:
    case PrintResult::kBusLost:
    case PrintResult::kInkStack:
        // An axis whose wait ended because the bus adapter went did not time out, and an ink stack whose sensor
        // could not be read is no stuck stack: the operator must look at the bus.
        if (!machineBus().isOpen() || busLeftDuringJob()) {
            MLOG(QStringLiteral("printModel exit code=%1: the machine bus is gone").arg(result));
            showBusLost();
            break;
        }
        showCodeMessage(unsigned(result), printEventText(unsigned(result)), 3, kClose);
        break;
    case PrintResult::kConfigMissing:
        showCodeMessage(unsigned(result), printEventText(unsigned(result)), 3, kClose);
        break;
    case PrintResult::kStopped:
        showCodeMessage(unsigned(result), printEventText(unsigned(result)), 2, kClose);
        MLOG(QStringLiteral("printModel exit code=%1").arg(result));
        break;
    default: MLOG(QStringLiteral("printModel exit code=%1").arg(result)); break;
    }

    services_->applyTempProfile(2);
    setFanStatus(0, 0, 0, 0);
    setTopFan(1, 170, 170, 255, 255);
    setLevelStatus(0);
    ctlFrontDoor(0);
    PrintStatus::setValue(QStringLiteral("EndTime"), nowText());
    // The layers and the print time this job added to the usage counters reach the file now, not at the next pass
    // of the usage clock, and before the mark that would count them at the next start is gone.
    const bool countsSaved = UsageClock::saveCounters();
    if (savePrintRecord(result)) {
        removeJobMark();
        Singleton<SliceToImage>::instance()->removeWorkFolder();
        // The record is in, the counters are not: the operator hears it now, not from the log after the close.
        if (!countsSaved)
            showCodeMessage(filesKeptByFullDisk().isEmpty() ? kFileNotWrittenEvent : kDiskFullEvent,
                            jobEndNote(result, tr("使用统计未能保存，已保留在内存中，将再次保存")), 2, kClose);
    }

    waitXStop(parkCancel());
    xMoveZero(true, parkCancel());
    emit stopPrintSignals();
}
