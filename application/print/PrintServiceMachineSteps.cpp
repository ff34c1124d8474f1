// The machine sequences of a job besides the passes: homing, cleaning the nozzles, the checks between layers, the
// wait for full heads and the step back after a cleaning. Every move here waits for its axis.
#include "print/PrintService.h"

#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "machine/AxisMoves.h"
#include "machine/AxisTimeout.h"
#include "machine/FanControl.h"
#include "machine/MachineCommands.h"
#include "machine/MachineRequest.h"
#include "boards/BoardApi.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <algorithm>

namespace {

using PromptButton::kClose;
constexpr int kYCleanDefault = 8000;
constexpr int kPressureLimit = -450;
constexpr EventCode kHeadFeedingEvent = 0xFFFF06;
// Waiting for full heads longer than this, the job tells the operator what it waits for.
constexpr int kFeedingPatienceMs = 60000;
constexpr int kWarningIcon = 2;

float sys(const char* key)
{
    return Singleton<SysConfig>::instance()->getNumber(QLatin1String(key));
}

int sysInt(const char* key)
{
    return int(sys(key));
}

// X to pos and wait; the log line the cleaning writes when X did not stop.
int xToLogged(int pos, const WaitCancel* cancel)
{
    if (xMovePos(pos, true, cancel)) {
        MLOG(QStringLiteral(" x is not stop\r\n"));
        return kXAxisTimeout;
    }
    return 0;
}

int zToLogged(float z, const WaitCancel* cancel)
{
    if (zMovePos(z, true, cancel)) {
        MLOG(QStringLiteral("z move error \n"));
        return kZAxisTimeout;
    }
    return 0;
}

} // namespace

bool PrintService::cleaningSleep(int ms)
{
    // A stop during the minute-long contact hold ends it at once.
    return jobSleep(ms, "nozzle cleaning") && !stopSeen("nozzle cleaning");
}

int PrintService::stopCleaning()
{
    MLOG(QStringLiteral("clean stopped"));
    parkAfterClean();
    return PrintResult::kStopped;
}

int PrintService::sweepWithRetry()
{
    xStartMove();
    if (waitXStop(moveCancel()) != 0 && waitXStop(moveCancel()) != 0)
        return kXAxisTimeout;
    return 0;
}

int readEncoderPos()
{
    u32 counts = 0;
    if (lockTolmGetEncoderPos(1, &counts) != tolmSuccess)
        return -1;
    return int(counts);
}

int PrintService::homeAxes()
{
    if (xMoveZero(true, moveCancel()) != 0)
        return kXAxisTimeout;
    setDotClock(3, 0);
    lockTolmSetEncoderPos(1, 1);
    const float perCount = 25400 / encoderResolution();
    if (xMovePos(int(690000 / perCount), true, moveCancel()) || xMovePos(int(550000 / perCount), true, moveCancel()))
        return kXAxisTimeout;
    if (checkElectricStatus() == 1 && checkElectricStatus() == 1) {
        setElectricStatus(0);
        return PrintResult::kInkStack;
    }
    xStartMove();
    if (waitXStop(moveCancel()) != 0)
        return kXAxisTimeout;
    if (yMoveZero(moveCancel()) != 0)
        return kYAxisTimeout;
    if (zMoveZero(true, moveCancel()) != 0 || zMovePos(10000, true, moveCancel()) || zMoveZero(true, moveCancel()) != 0)
        return kZAxisTimeout;
    return 0;
}

int PrintService::cleanNozzle(bool purge)
{
    if (waitXStop(moveCancel()) != 0)
        return kXAxisTimeout;
    MLOG(QStringLiteral("clean start"));
    setFanStatus(0, 0, 0, 0);
    setTopFan(1, 170, 170, 255, 255);
    setStackTemp(120);
    setXSpeed(300);
    if (int r = zToLogged(kSafeZ, moveCancel()))
        return r;
    const int yClean = sysInt("YCleanPos") == 0 ? kYCleanDefault : sysInt("YCleanPos");
    if (yMovePos(float(yClean), true, moveCancel()) != 0) {
        MLOG(QStringLiteral("y move error \n"));
        return kYAxisTimeout;
    }

    // Pull the ink stack out: the sensor reads 1 once it is out with the electric output on.
    const int pullInkStack = sysInt("PullInkStack");
    const int pressInkPos = sysInt("xPressInkPos");
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (waitXStop(moveCancel()) != 0)
            return kXAxisTimeout;
        if (int r = xToLogged(pullInkStack, moveCancel()))
            return r;
        if (!cleaningSleep(1000))
            return stopCleaning();
        setElectricStatus(1);
        if (!cleaningSleep(1000))
            return stopCleaning();
        if (int r = xToLogged(pressInkPos, moveCancel()))
            return r;
        if (checkElectricStatus() == 1)
            break;
        if (!cleaningSleep(2000))
            return stopCleaning();
        if (checkElectricStatus() == 1)
            break;
    }
    if (checkElectricStatus() != 1) {
        // A sensor that cannot be read for want of the bus is told as the bus by the job's end.
        if (busLeftDuringJob())
            return PrintResult::kBusLost;
        showCodeMessage(PrintResult::kInkStack, printEventText(PrintResult::kInkStack), 3, kClose);
        setElectricStatus(0);
        parkAfterClean();
        return PrintResult::kInkStack;
    }
    if (int r = zToLogged(sys("zPressScrapPos"), moveCancel()))
        return r;
    if (!waitFeedingReady()) {
        parkAfterClean();
        return PrintResult::kStopped;
    }

    // Press wax through the heads.
    if (Singleton<InkConfig>::instance()->getNumber(QStringLiteral("PressTime")) > 0) {
        pressInk();
        if (!cleaningSleep(1000))
            return stopCleaning();
        for (int round = 0; round < 2; ++round) {
            for (std::uint8_t command : {0x57, 0x58, 0x59}) {
                pressOneHd(command);
                if (!cleaningSleep(500))
                    return stopCleaning();
                pressOneHd(command);
                if (!cleaningSleep(5000))
                    return stopCleaning();
                if (!waitFeedingReady()) {
                    parkAfterClean();
                    return PrintResult::kStopped;
                }
            }
        }
    }

    // The heads' air pressures must come back below the limit; only a stop ends this wait early.
    for (;;) {
        const MachineExchange exchange = readMachine(kCabinetNode, 0x34);
        // Pressures that cannot be read for want of the bus will never come back below the limit.
        if (!exchange.answered() && busLeftDuringJob())
            return PrintResult::kBusLost;
        if (!exchange.answered()) {
            // Unknown pressures are no pressures below the limit: asked again after the pause (a node that stays
            // silent is named on the bus).
            if (!cleaningSleep(1000))
                return stopCleaning();
            continue;
        }
        const auto value = [&](int first) {
            return int(std::int16_t(exchange.answer.data[first] | (exchange.answer.data[first + 1] << 8)));
        };
        const int p1 = value(2), p2 = value(4), p3 = value(6);
        if (PrintStatus::state() == PrintState::Idle ||
            (p1 <= kPressureLimit && p2 <= kPressureLimit && p3 <= kPressureLimit))
            break;
        showCodeMessage(18, printEventText(18).arg(p1).arg(p2).arg(p3), 1, kClose);
        if (!cleaningSleep(1000))
            return stopCleaning();
    }
    releaseOverlay(1);

    // Scrape.
    setXSpeed(30);
    const int scrapEnd = sysInt("XScrapEndPos") == 0 ? int(sys("xPressInkPos") - 30000) : sysInt("XScrapEndPos");
    if (int r = xToLogged(scrapEnd, moveCancel()))
        return r;
    if (int r = zToLogged(kSafeZ, moveCancel()))
        return r;
    xMovePos(pressInkPos, true, moveCancel());
    if (int r = zToLogged(sys("zPressScrapPos"), moveCancel()))
        return r;
    setXSpeed(30);

    if (purge) {
        for (int round = 0; round < 2; ++round) {
            for (int jet = 1; jet <= 880; ++jet)
                for (int board = 1; board <= 3; ++board)
                    lockTolmSetAutofireMask(board, jet, 1);
            for (int board = 1; board <= 3; ++board)
                lockTolmAutofireStart(board, 5000.0f, 0, 1, 0);
            if (!cleaningSleep(1000))
                return stopCleaning();
            for (int board = 1; board <= 3; ++board)
                lockTolmAutofireStop(board);
            waitFeedingReady();
            if (!cleaningSleep(500))
                return stopCleaning();
        }
    }

    if (int r = xToLogged(scrapEnd, moveCancel()))
        return r;
    if (int r = zToLogged(kSafeZ, moveCancel()))
        return r;
    if (waitXStop(moveCancel()) != 0) {
        MLOG(QStringLiteral(" x is not stop\r\n"));
        return kXAxisTimeout;
    }
    setXSpeed(400);

    MLOG(QStringLiteral("m_cleanCnt=%1").arg(m_cleanCnt.load()));
    const int done = m_cleanCnt.fetch_add(1);
    if (done % 10 == 0 || purge) {
        if (int r = longContact())
            return r;
    }
    if (int r = putInkStackBack())
        return r;
    if (purge && xMoveZero(true, moveCancel()) != 0)
        return kXAxisTimeout;
    setXSpeed(int(sys("XMoveSpeed")));
    return 0;
}

int PrintService::longContact()
{
    if (int r = xToLogged(sysInt("xPreDaoMo"), moveCancel()))
        return r;
    const int zD = sysInt("zDaoMoPos");
    const int zP = sysInt("zPreDaoMo");
    if (zMovePos(float(zP), true, moveCancel()))
        return kZAxisTimeout;
    if (int r = xToLogged(sysInt("xDaoMoPos"), moveCancel()))
        return r;
    for (int k = 0; k <= 10; ++k) {
        const bool failed = zMovePos(float(zD + (zP - zD) * (10 - k) / 10), true, moveCancel());
        if (!cleaningSleep(1000))
            return stopCleaning();
        if (failed)
            return kZAxisTimeout;
    }
    if (zMovePos(float(zD), true, moveCancel()))
        return kZAxisTimeout;
    if (!cleaningSleep(60000))
        return stopCleaning();
    if (zMovePos(float(zP), true, moveCancel()))
        return kZAxisTimeout;
    return 0;
}

int PrintService::putInkStackBack()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (int r = xToLogged(sysInt("PullInkStack"), moveCancel()))
            return r;
        setElectricStatus(0);
        if (!cleaningSleep(5000))
            return stopCleaning();
        if (int r = xToLogged(sysInt("xPreDaoMo"), moveCancel()))
            return r;
        if (checkElectricStatus() == 0)
            break;
    }
    if (checkElectricStatus() == 1) {
        if (busLeftDuringJob())
            return PrintResult::kBusLost;
        showCodeMessage(PrintResult::kInkStack, printEventText(PrintResult::kInkStack), 3, kClose);
        setElectricStatus(0);
        return PrintResult::kInkStack;
    }
    return 0;
}

void PrintService::parkAfterClean()
{
    if (zMovePos(float(kSafeZ), true, parkCancel())) {
        MLOG(QStringLiteral("z move error \n"));
        return;
    }
    if (xMovePos(sysInt("PullInkStack"), true, parkCancel()))
        MLOG(QStringLiteral(" x is not stop\r\n"));
    else
        setElectricStatus(0);
}

PrintService::LayerCheck PrintService::checkBeforeLayer()
{
    if (busLeftDuringJob())
        return LayerCheck::kBusLost;
    if (getLevelSpeed() < 100) {
        if (!jobSleep(5000, "levelling roller"))
            return LayerCheck::kStopped;
        // A roller read still by a machine that restarted behind the bus adapter is no roller fault: the job ends.
        if (busLeftDuringJob())
            return LayerCheck::kBusLost;
        if (getLevelSpeed() < 100) {
            emit pausePrintSingals();
            showCodeMessage(9, printEventText(9).arg(getLevelSpeed()), 3, kClose);
            return LayerCheck::kCarryOn;
        }
    }
    bool doorWaited = false;
    while (!checkInkBoxDoor() && PrintStatus::state() == PrintState::Printing) {
        // A door that cannot be read for want of the bus is no open door: the job ends with the bus named.
        if (busLeftDuringJob())
            return LayerCheck::kBusLost;
        // Each opening is a wait of its own: its notice shows until the operator closes it, and then stays down,
        // so that the stop's question can be reached while the door stays open.
        if (!doorWaited) {
            doorWaited = true;
            layerDoorNotice_.reset();
            EventHandler::logEvent(16, printEventText(16));
        }
        if (!pollWithNotice(layerDoorNotice_, 16, printEventText(16), 1, "ink-box door"))
            return LayerCheck::kStopped;
    }
    if (doorWaited && !layerDoorNotice_.closed())
        releaseOverlay(1);
    if (!waitFeedingReady())
        return LayerCheck::kStopped;
    if (m_printLayer.load() > 40)
        adjustFans();
    return LayerCheck::kCarryOn;
}

bool PrintService::waitFeedingReady()
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto since = clock.now();
    bool told = false;
    bool raised = false;
    for (;;) {
        if (!services_->headsNeedWax()) {
            // Only the wait's own word goes: a head the feeding gave up stays on the warnings page.
            if (raised)
                EventHandler::clearEvent(kHeadFeedingEvent);
            if (told)
                releaseOverlay(kWarningIcon);
            return true;
        }
        if (!jobSleep(1000, "full heads")) {
            if (raised)
                EventHandler::clearEvent(kHeadFeedingEvent);
            return false;
        }
        if (PrintStatus::state() == PrintState::Idle)
            return false;
        // Heads fill within seconds: a short wait is feeding at work, no fault. Past this the operator learns what
        // the job waits for and what to do (a stop ends it); the event is raised once, and a given-up head's own
        // fault, already up, keeps its words.
        if (!told && clock.now() - since >= std::chrono::milliseconds(kFeedingPatienceMs)) {
            told = true;
            if (!EventHandler::isEventActive(kHeadFeedingEvent)) {
                EventHandler::raiseEvent(kHeadFeedingEvent, QString());
                raised = true;
            }
            const QString heads = services_->headsNeedingWax();
            const QString event = EventHandler::eventText(kHeadFeedingEvent);
            // With no bottle amount known nothing is fed, however the heads are: the cards must be read first.
            const QString advice = services_->bottleAmountsKnown()
                                       ? tr("请检查喷头，然后打开并关闭墨盒门以恢复加注")
                                       : tr("墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门");
            const QString text = (heads.isEmpty() ? event : tr("%1：%2").arg(event, heads)) + QLatin1Char('\n') +
                                 advice;
            MLOG(QStringLiteral("waiting for full heads: ") + text);
            showCodeMessage(kHeadFeedingEvent, text, kWarningIcon, kClose);
        }
    }
}

int PrintService::RePrintLayer(float z, int& counter)
{
    if (counter > 2) {
        --counter;
        const int layer = --m_printLayer;
        MLOG(QStringLiteral("m_printLayer = %1 reprintLayer= %2").arg(layer).arg(counter));
        return 0;
    }
    if (counter <= 0) {
        ++m_printLayer;
        return 0;
    }
    const float step = Singleton<SliceToImage>::instance()->layerStep();
    for (int back = 0; back < 2; ++back) {
        --counter;
        --m_printLayer;
        z -= step;
        if (zMovePos(z, true, moveCancel()))
            return kZAxisTimeout;
        for (int sweep = 0; sweep < 2; ++sweep) {
            if (int r = sweepWithRetry())
                return r;
            if (int r = sweepWithRetry())
                return r;
        }
    }
    return 0;
}
