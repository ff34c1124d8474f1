#include "print/PrintService.h"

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
#include "print/BoardApi.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

constexpr int kBoards = 3;
constexpr int kJets = 880;
constexpr int kPageLength = 2100;
constexpr int kOk = 0x400;
constexpr int kYes = 0x4000;
constexpr int kNo = 0x10000;
constexpr int kClose = 0x200000;
constexpr int kRollerMinimum = 100;
const char* const kMachineType = "Merrow400";

QMutex statusLock;
QJsonObject& statusObject()
{
    static QJsonObject object{{QStringLiteral("PrintStatus"), 2}};
    return object;
}

std::atomic<float> encoderCountsPerInch{25400.0f};
std::atomic<unsigned> lastPrintResolution{0};

void sleepMs(int ms)
{
    wax::Clock::instance().sleepMs(ms);
}

QString statusText(const QString& key)
{
    QMutexLocker lock(&statusLock);
    return statusObject().value(key).toString();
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
}

PrintService::~PrintService()
{
    wait();
}

int PrintService::getPrintStatus()
{
    QMutexLocker lock(&statusLock);
    return statusObject().value(QStringLiteral("PrintStatus")).toInt();
}

void PrintService::setStatusValue(const QString& key, const QJsonValue& value)
{
    QMutexLocker lock(&statusLock);
    statusObject().insert(key, value);
}

bool PrintService::setPrintStatus(int status)
{
    setStatusValue(QStringLiteral("PrintStatus"), status);
    return true;
}

QJsonObject PrintService::status()
{
    QMutexLocker lock(&statusLock);
    return statusObject();
}

void PrintService::resetStatus(double leftTime)
{
    QMutexLocker lock(&statusLock);
    QJsonObject& object = statusObject();
    object.insert(QStringLiteral("StartTime"), QString());
    object.insert(QStringLiteral("EndTime"), QString());
    object.insert(QStringLiteral("LeftTime"), leftTime);
    object.insert(QStringLiteral("Tips"), QStringLiteral("  "));
    object.insert(QStringLiteral("PrintLayer"), 0);
    object.insert(QStringLiteral("SumLayer"), 0);
}

void PrintService::setHooks(PrintJobHooks hooks)
{
    hooks_ = std::move(hooks);
}

void PrintService::setEncoderResolution(float countsPerInch)
{
    encoderCountsPerInch = countsPerInch;
}

float PrintService::encoderResolution()
{
    return encoderCountsPerInch.load();
}

void PrintService::setPrintResolution(unsigned dpi)
{
    lastPrintResolution = dpi;
}

unsigned PrintService::printResolution()
{
    return lastPrintResolution.load();
}

bool PrintService::setDotClock(int type, float freqHz)
{
    for (int board = 1; board <= kBoards; ++board)
        lockTolmAutofireStop(board);
    for (int jet = 1; jet <= kJets; ++jet)
        for (int board = 1; board <= kBoards; ++board)
            lockTolmSetAutofireMask(board, jet, 0);
    DotClockConfig config{};
    config.type = type;
    config.fAutofireFreqHz = freqHz;
    config.bAutoFireFromMasterTolm = 1;
    config.fEncoderResolution = encoderCountsPerInch.load() * 0.25f;
    config.uPrintResDpi = lastPrintResolution.load();
    config.bEnablePageStart = 1;
    config.bEnablePageStop = 0;
    config.bWaveAmpPresent = 1;
    config.bHeadReadyOverride = 0;
    if (lockTolmSetupAllDotclocks(&config) != tolmSuccess) {
        qDebug().noquote() << "tolmSetupAllDotclocks Errror\r\n";
        return false;
    }
    for (int board = 1; board <= kBoards; ++board)
        lockTolmConfigPage(board, 1.0f, 1.0f, kPageLength, 1);
    return true;
}

void PrintService::showCodeMessage(unsigned code, const QString& text, int icon, int btn)
{
    emit MessageFormShowSig(EventHandler::codeText(code), text, icon, btn, objectName());
}

void PrintService::releaseOverlay(int icon)
{
    emit MessageFormShowSig(QString(), QString(), icon, kOk, objectName());
}

void PrintService::stopPrint(unsigned code, const QString& text, int icon, int btn, bool liftZ, int zPos)
{
    if (liftZ && zPos < kLiftLimitZ)
        zMovePos(float(zPos + 15000), true);
    MLOG(QStringLiteral("print stop zpos=%1,msg=%2").arg(zPos).arg(text));
    showCodeMessage(code, text, icon, btn);
}

int PrintService::waitWhilePaused(qint64* pausedSeconds)
{
    const auto started = wax::Clock::instance().now();
    int status = getPrintStatus();
    while (status == 1) {
        sleepMs(500);
        status = getPrintStatus();
    }
    if (pausedSeconds)
        *pausedSeconds += std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - started)
                              .count();
    return status;
}

void PrintService::run()
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString modelName = slicer->modelFileName();
    m_cleanCnt = 0;
    resetStatus(0);
    setStatusValue(QStringLiteral("StartTime"), nowText());
    markJobStart();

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

bool PrintService::prepareMachine(const QString& modelName, int* waitXTimeout, bool* stopped)
{
    const QString started = tr("打印开始");
    if (hooks_.sendMail)
        hooks_.sendMail(started, modelName + QStringLiteral("  ") + started);
    else
        SendEmail(started, modelName + QStringLiteral("  ") + started);

    // The levelling roller runs in: backwards, still, slow, full speed.
    const float levelSpeed = Singleton<SysConfig>::instance()->getNumber(QStringLiteral("LevelSpeed"));
    setLevelStatus(-int(levelSpeed));
    sleepMs(1000);
    setLevelStatus(0);
    sleepMs(2000);
    setLevelStatus(int(levelSpeed * 2 / 5));
    sleepMs(1000);
    setLevelStatus(int(levelSpeed));
    sleepMs(5000);
    if (getLevelSpeed() < kRollerMinimum) {
        sleepMs(5000);
        if (getLevelSpeed() < kRollerMinimum) {
            showCodeMessage(21, printEventText(21), 3, kClose);
            emit stopPrintSignals();
            return false;
        }
    }

    // Like every wait of a job, the door and heater waits end on a stop: a door left open or heaters that never get
    // ready would otherwise hold the job, and the application's close that joins it, for ever.
    while (!checkInkBoxDoor()) {
        if (getPrintStatus() == 2) {
            *stopped = true;
            return true;
        }
        showCodeMessage(16, printEventText(16), 3, kClose);
        sleepMs(5000);
    }
    releaseOverlay(3);

    {
        SqliteUtil database;
        // The figures of the model's earlier job go: until this job is filed the row shows only its start.
        database.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET StartTime = ?, EndTime = '', PrintLayer = 0 "
                                                "WHERE ModelName = ?"),
                                 {statusText(QStringLiteral("StartTime")), modelName});
    }

    if (hooks_.applyTempProfile)
        hooks_.applyTempProfile(1);
    Singleton<SliceToImage>::instance()->clearHeadMass();

    GetModelBmpAndIni(modelFilePath(modelName), nullptr);
    const QSettings ini(modelIniPath(modelName), QSettings::IniFormat);
    const QString machineType = ini.value(QStringLiteral("machineType"), QLatin1String(kMachineType)).toString();
    if (machineType != QLatin1String(kMachineType)) {
        showCodeMessage(19, printEventText(19).arg(machineType, QLatin1String(kMachineType)), 3, kYes | kNo);
        const int answer = hooks_.waitResult ? hooks_.waitResult() : 0;
        if (answer != 1) {
            // The home page learns that the job is over, as after a roller fault; nothing was printed.
            emit stopPrintSignals();
            return false;
        }
    }

    *waitXTimeout = ini.value(QStringLiteral("waitXTimeout")).toInt();
    MLOG(QStringLiteral("waitXTimeout = %1").arg(*waitXTimeout));

    setStackTemp(110);
    while (hooks_.temperaturesReady && !hooks_.temperaturesReady()) {
        if (getPrintStatus() == 2) {
            *stopped = true;
            return true;
        }
        showCodeMessage(20, printEventText(20), 1, kClose);
        sleepMs(5000);
    }
    showCodeMessage(0, QString(), 3, kOk);
    if (hooks_.applyTempProfile)
        hooks_.applyTempProfile(1);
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
    switch (result) {
    case kXAxisTimeout:
    case kYAxisTimeout:
    case kZAxisTimeout:
    case PrintResult::kInkStack:
    case PrintResult::kConfigMissing:
        showCodeMessage(unsigned(result), printEventText(unsigned(result)), 3, kClose);
        break;
    case PrintResult::kStopped:
        showCodeMessage(unsigned(result), printEventText(unsigned(result)), 2, kClose);
        MLOG(QStringLiteral("printModel exit code=%1").arg(result));
        break;
    default:
        MLOG(QStringLiteral("printModel exit code=%1").arg(result));
        break;
    }

    if (hooks_.applyTempProfile)
        hooks_.applyTempProfile(2);
    setFanStatus(0, 0, 0, 0);
    setTopFan(1, 170, 170, 255, 255);
    setLevelStatus(0);
    ctlFrontDoor(0);
    setStatusValue(QStringLiteral("EndTime"), nowText());
    savePrintRecord(result);
    removeJobMark();
    // The layers and the print time this job added to the usage counters reach the file now, not at the next
    // pass of the usage clock.
    UsageClock::saveCounters();

    waitXStop();
    xMoveZero(true);
    emit stopPrintSignals();
}
