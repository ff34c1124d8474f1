// The layer loop: each layer in four interleaved passes with Y moved between them, Z stepped as the part grows,
// statistics and the time estimate after each layer, a cleaning when a head has fired enough.
#include "print/DraloControl.h"

#include "core/ConfigAccessors.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "machine/AxisMoves.h"
#include "machine/AxisTimeout.h"
#include "machine/MachineCommands.h"
#include "boards/BoardApi.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

using PromptButton::kClose;
constexpr int kFirstLayersAtStart = 70;
constexpr int kTimedLayers = 10;
constexpr int kRePrintAfterCleaning = 20;
constexpr int kProgressPollMs = 5000;
// Looks at a sliced layer that cannot be read while its slicer still runs, before the job ends.
constexpr int kDamagedLayerLooks = 3;

float sys(const char* key)
{
    return Singleton<SysConfig>::instance()->getNumber(QLatin1String(key));
}

qint64 clockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now().time_since_epoch()).count();
}

} // namespace

int PrintService::layerShift(int layer)
{
    static constexpr int kShift[9] = {0, 4, 1, 8, 5, 2, 6, 3, 7};
    return kShift[((layer % 9) + 9) % 9];
}

int PrintService::passBand(int pass, int layer, int passCnt)
{
    static constexpr int kThirds[3] = {0, 2, 1};
    const int q = passCnt / 4;
    int s = 0;
    if (q == 2)
        s = ((layer % 2) + 2) % 2;
    else if (q == 3)
        s = kThirds[((layer % 3) + 3) % 3];
    switch (pass) {
    case 0:
        return s;
    case 1:
        return s + 2 * q;
    case 2:
        return s + q;
    default:
        return s + 3 * q;
    }
}

int PrintService::waitPreSlice()
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    // Ready once the slicer has gone far enough, also for models of fewer than five layers.
    while (!slicer->preSliceReady()) {
        if (PrintStatus::state() == PrintState::Idle) {
            stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, false, 0);
            return -1;
        }
        // A slicer that ended without reporting its layers will never report them: waiting would hold the job,
        // heads hot, for ever.
        if (slicer->slicerGone() && !slicer->preSliceReady()) {
            stopForEndedSlicer(std::max(slicer->hasSliceLayer(1), 0) + 1, 0);
            return -1;
        }
        prompt_.showPrompt(QString(),
                           tr(" 切片中请稍后 %1.%2..(%3)")
                               .arg(QString::number(double(slicer->slicerProgress()), 'g',
                                                    QLocale::FloatingPointShortest))
                               .arg(slicer->sumLayers())
                               .arg(slicer->slicerMemory()),
                           1, kClose, objectName());
        wax::Clock::instance().sleepMs(kProgressPollMs);
    }
    prompt_.showPrompt(QString(), QString(), 0, PromptButton::kOk, objectName());
    MLOG(QStringLiteral("%1,%2").arg(double(slicer->slicerProgress())).arg(slicer->sumLayers()));
    return 0;
}

void PrintService::stopForEndedSlicer(int layer, float z)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString how = slicer->slicerCrashed() ? tr("崩溃") : tr("退出码%1").arg(slicer->slicerExitCode());
    MLOG(QStringLiteral("slicer ended (%1) before layer %2 of %3 was sliced")
             .arg(how)
             .arg(layer)
             .arg(slicer->sumLayers()));
    // Without a lift before the first layer, as a stop while slicing leaves the machine.
    stopPrint(PrintEvent::kSlicerEnded, printEventText(PrintEvent::kSlicerEnded).arg(how).arg(layer), 3, kClose,
              z > 0, int(z));
}

bool PrintService::showSlicingProgress(int layer, int mark, float z)
{
    if (PrintStatus::state() == PrintState::Idle) {
        stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, true, int(z));
        return false;
    }
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    prompt_.showPrompt(QString(),
                       tr(" 切片中请稍后 %1.%2..(%3)")
                               .arg(slicer->hasSliceLayer(layer))
                               .arg(slicer->sumLayers())
                               .arg(slicer->slicerMemory())
                           + QStringLiteral(" %1").arg(mark),
                       1, kClose, objectName());
    wax::Clock::instance().sleepMs(kProgressPollMs);
    return true;
}

int PrintService::waitSlice(int layer, float z)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    bool shown = false;
    while (slicer->hasSliceLayer(layer) < layer) {
        // Looked at again once the slicer is gone: it may have written the layer just before it ended.
        if (slicer->slicerGone() && slicer->hasSliceLayer(layer) < layer) {
            stopForEndedSlicer(layer, z);
            return -1;
        }
        if (!showSlicingProgress(layer, 1, z))
            return -1;
        shown = true;
    }
    // The layer is reported sliced, so its files are whole as the slicer wrote them: one that cannot be read is
    // damaged. A running slicer is given a few more looks; after that, or once it is gone, the job ends.
    int looks = 0;
    while (!slicer->getLayerImage(layer)) {
        if (slicer->slicerGone() || ++looks > kDamagedLayerLooks) {
            MLOG(QStringLiteral("layer %1 unreadable, no layer may stand in for it").arg(layer));
            stopPrint(PrintEvent::kLayerDamaged, printEventText(PrintEvent::kLayerDamaged).arg(layer), 3, kClose,
                      true, int(z));
            return -1;
        }
        if (!showSlicingProgress(layer, 2, z))
            return -1;
        shown = true;
    }
    if (const int standIn = slicer->substitutedFor()) {
        // Tolerated once in a hundred layers, but never in silence: the operator, the log and the job's record
        // learn which layer was printed in its place.
        MLOG(QStringLiteral("layer %1 unreadable, printed as layer %2").arg(layer).arg(standIn));
        noteReplacedLayer(layer);
        showCodeMessage(PrintEvent::kLayerReplaced, printEventText(PrintEvent::kLayerReplaced).arg(layer).arg(standIn),
                        2, kClose);
        shown = false; // the message stays up for the operator
    }
    if (!slicer->checkTotalPot()) {
        stopPrint(PrintResult::kDotBudget, QStringLiteral("7500"), 3, kClose, true, int(z));
        return -1;
    }
    if (shown)
        releaseOverlay(3);
    return 0;
}

int DraloControl::resumeAfterCleaning(float z, float yTarget)
{
    if (int r = sweepWithRetry())
        return r;
    if (yMovePos(yTarget, true) != 0)
        return kYAxisTimeout;
    if (zMovePos(z, true))
        return kZAxisTimeout;
    setXSpeed(800);
    if (int r = sweepWithRetry())
        return r;
    for (int i = 0; i < 2; ++i) {
        if (int r = sweepWithRetry())
            return r;
        if (int r = sweepWithRetry())
            return r;
    }
    setXSpeed(int(sys("XMoveSpeed")));
    return 0;
}

int DraloControl::printModel(bool clean, int passDelayMs)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    float z = sys("ZStartPos");
    if (clean) {
        if (int r = cleanNozzle(true))
            return r;
        if (xMoveZero(true) != 0)
            return kXAxisTimeout;
        setDotClock(3, 0);
        lockTolmSetEncoderPos(1, 1);
    }
    MLOG(QStringLiteral("clean end"));
    if (zMovePos(z, true))
        return kZAxisTimeout;
    configPrintBar(slicer->dpiX());
    setXSpeed(int(sys("XMoveSpeed")));
    xStartMove();
    if (waitXStop() != 0)
        return kXAxisTimeout;

    const int startLayer = int(sys("StartLayer"));
    const float topMass = sys("TopDropMass");
    MLOG(QStringLiteral("startLayer=%1,topMass=%2,zStartPos=%3,").arg(startLayer).arg(double(topMass)).arg(double(z)));
    if (waitPreSlice() == -1)
        return -1;

    const int passCnt = slicer->passCount();
    float yTarget = 0;
    int rePrint = 0;
    double timeSum = 0;
    qint64 pausedSeconds = 0;
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    m_printLayer = startLayer;
    while (m_printLayer.load() <= slicer->sumLayers()) {
        const int layer = m_printLayer.load();
        if (layer > startLayer + kFirstLayersAtStart) {
            if (rePrint <= 0)
                z += slicer->layerStep();
            else if (z > 0)
                z -= slicer->layerStep();
            if (zMovePos(z, true))
                return kZAxisTimeout;
        }
        if (slicer->calcDotCount(topMass) && clean && z < kLiftLimitZ) {
            if (int r = cleanNozzle(false))
                return r;
            if (int r = resumeAfterCleaning(z, yTarget))
                return r;
            rePrint = kRePrintAfterCleaning;
        }
        if (waitSlice(layer, z) != 0)
            return -1;
        const qint64 layerStart = clockSeconds();
        if (PrintStatus::state() == PrintState::Idle) {
            stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
            return -1;
        }
        const int shift = layerShift(layer);
        for (int pass = 0; pass < 4; ++pass) {
            wax::Clock::instance().sleepMs(passDelayMs);
            PrintStatus::setValue(QStringLiteral("Tips"),
                           QStringLiteral("%1-%2 %3").arg(layer).arg(pass).arg(slicer->sumLayers()));
            const int band = passBand(pass, layer, passCnt);
            yTarget = passYTarget(band, passCnt, shift);
            if (yMovePos(float(std::round(yTarget)), true) != 0)
                return kYAxisTimeout;
            getYPos(true);
            configPassOffsets((pass & 1) != 0);
            const int printed = printImage(band, shift);
            if (printed == kXAxisTimeout)
                return printed;
            if (printed != 0)
                return -1;
            if (waitWhilePaused(&pausedSeconds) == PrintState::Idle) {
                stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
                return PrintResult::kStopped;
            }
            if (!waitFeedingReady())
                return PrintResult::kStopped;
        }

        usage->insert(QStringLiteral("PrintingTotalLayer"), usage->getNumber(QStringLiteral("PrintingTotalLayer")) + 1);
        if (layer <= startLayer + kTimedLayers) {
            timeSum += double(clockSeconds() - layerStart - pausedSeconds);
            pausedSeconds = 0;
        } else {
            PrintStatus::setValue(QStringLiteral("LeftTime"), (slicer->sumLayers() - layer) * timeSum / 10.0);
            usage->insert(QStringLiteral("PrintTotalTime"),
                          usage->getNumber(QStringLiteral("PrintTotalTime")) + timeSum / 10.0 / 60 / 60);
        }
        if (checkBeforeLayer() != 0)
            return -1;
        PrintStatus::setValue(QStringLiteral("PrintLayer"), layer);
        PrintStatus::setValue(QStringLiteral("SumLayer"), slicer->sumLayers());
        markLayerDone(layer, slicer->sumLayers());
        if (int r = RePrintLayer(z, rePrint))
            return r;
    }
    // A layer printed in place of a damaged one was told when it happened; the end says it again, since later
    // messages of the job took that one's place.
    QString done = printEventText(32);
    if (!mark_.replacedLayers.isEmpty())
        done += QLatin1Char('\n') + tr("损坏的第%1层已用上一层代替").arg(mark_.replacedLayers);
    stopPrint(32, done, 1, kClose, true, int(z));
    return 0;
}
