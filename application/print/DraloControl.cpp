// DraloControl: the layer loop (each layer in four interleaved passes with Y moved between them, Z stepped as the
// part grows, statistics and the time estimate after each layer, a cleaning when a head has fired enough) and one
// pass (the print bar of the three heads, the page offsets of a direction, the line images handed to the board
// library and the X sweep that fires them).
#include "print/DraloControl.h"

#include "core/ConfigAccessors.h"
#include "core/LogLine.h"
#include "core/PrintParamsCheck.h"
#include "core/Singleton.h"
#include "machine/AxisMoves.h"
#include "machine/AxisTimeout.h"
#include "machine/MachineCommands.h"
#include "boards/BoardApi.h"
#include "print/LayerTimes.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using PromptButton::kClose;
// The model check reckons the job's last Z with the same count.
constexpr int kFirstLayersAtStart = kLayersAtStartZ;
constexpr int kRePrintAfterCleaning = 20;
constexpr int kPrintBar = 1;
constexpr int kBarXResDpi = 150;
constexpr int kPrintFirstPbCol[3] = {1, 443, 881};
constexpr int kPrintFirstHdCol[3] = {1, 5, 5};
constexpr int kTestFirstPbCol[3] = {1, 438, 876};
constexpr int kTestFirstHdCol[3] = {1, 1, 1};

float sys(const QString& key)
{
    return Singleton<SysConfig>::instance()->getNumber(key);
}

float sys(const char* key)
{
    return sys(QLatin1String(key));
}

qint64 clockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now().time_since_epoch()).count();
}

// A transfer entry of the board table; a table without it fails the call.
template <class Fn, class... Args>
TolmStatus callTransfer(Fn entry, Args... args)
{
    return entry ? entry(args...) : tolmFailure;
}

} // namespace

DraloControl::DraloControl()
{
    Singleton<SliceToImage>::instance()->setPrintStatusReader(&PrintStatus::state);
}

float DraloControl::passYTarget(int band, int passCnt, int shift)
{
    return float(kNozzlePitch / passCnt * band + kYOrigin - shift * kNozzlePitch);
}

int DraloControl::setUpPrintBar(float dpiX, const int firstPbCol[3], const int firstHdCol[3])
{
    descriptor_.xResDpi = kBarXResDpi;
    descriptor_.yResDpi = u32(int(dpiX));
    setPrintResolution(descriptor_.yResDpi);
    DotClockConfig config{};
    config.type = 3;
    config.fAutofireFreqHz = 5000.0f;
    config.bAutoFireFromMasterTolm = 1;
    config.fEncoderResolution = encoderResolution() * 0.25f;
    config.uPrintResDpi = descriptor_.yResDpi;
    config.bEnablePageStart = 1;
    config.bEnablePageStop = 0;
    config.bWaveAmpPresent = 1;
    config.bHeadReadyOverride = 0;
    for (int head = 1; head <= 3; ++head) {
        if (TolmStatus status = lockTolmAddHeadToPrintBar(kPrintBar, head, head, 1, 1, 0))
            MLOG(QStringLiteral("Error in lockTolmAddHeadToPrintBar() call. %1").arg(status));
        if (TolmStatus status = lockTolmConfigPrintBarHead(kPrintBar, head, firstPbCol[head - 1], firstHdCol[head - 1],
                                                           0))
            MLOG(QStringLiteral("Error in lockTolmConfigPrintBarHead() call. %1").arg(status));
    }
    if (TolmStatus status = lockTolmSetupAllDotclocks(&config))
        MLOG(QStringLiteral("Error in tolmSetupAllDotclocks() call. %1").arg(status));
    return 0;
}

int DraloControl::configPrintBar(float dpiX)
{
    return setUpPrintBar(dpiX, kPrintFirstPbCol, kPrintFirstHdCol);
}

int DraloControl::configPrintBarTest(float dpiX)
{
    return setUpPrintBar(dpiX, kTestFirstPbCol, kTestFirstHdCol);
}

bool DraloControl::configPassOffsets(bool forward)
{
    descriptor_.reverse = forward ? 1 : 0;
    const QString direction = forward ? QStringLiteral("Forward") : QStringLiteral("Reverse");
    const int pageLength = Singleton<SliceToImage>::instance()->lineImageWidth();
    const float start = sys(direction + QStringLiteral("StartPos"));
    for (int head = 1; head <= 3; ++head)
        lockTolmConfigPage(head, start, sys(direction + QStringLiteral("YOffset%1").arg(head)), pageLength, 0);
    return true;
}

int DraloControl::printImage(int srcRow, int startRow)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    descriptor_.bitsPerPixel = 1;
    descriptor_.pixelsPerRow = u32(slicer->lineImageWidth());
    descriptor_.rows = u32(slicer->lineImageHeight());
    // Let go of the last pass's images first, so that the slicer fills its own without copying them.
    modelLine_ = QImage();
    supportLine_ = QImage();
    slicer->renderPass(&modelLine_, &supportLine_, srcRow, startRow, descriptor_.reverse != 0);
    // The planes point into the line images (never detached while the boards read them).
    descriptor_.plane[0] = const_cast<u32*>(reinterpret_cast<const u32*>(supportLine_.constBits()));
    descriptor_.plane[1] = const_cast<u32*>(reinterpret_cast<const u32*>(modelLine_.constBits()));
    descriptor_.plane[2] = nullptr;
    descriptor_.plane[3] = nullptr;

    const PassResult pass = transferPass();
    if (pass.axis != 0)
        return pass.axis;
    if (pass.stopped)
        return PrintResult::kStopped;
    if (pass.r[0] == 0 && pass.r[1] == 0 && pass.r[2] == 0) {
        handOutCount_ = 0;
        return 0;
    }
    MLOG(QStringLiteral("tolmWaitForImageTransferCompleteWto wait  tolm1 = %1 tolm2=%2 tolm3=%3,xpos=%4,encoder=%5")
             .arg(pass.r[0])
             .arg(pass.r[1])
             .arg(pass.r[2])
             .arg(getXPos())
             .arg(readEncoderPos()));
    // The figures on a line of their own: run on to the translated text, they read as one word with its end.
    const QString message = printEventText(PrintResult::kTransferTimeout) + QLatin1Char('\n') +
                            QStringLiteral("xpos=%4 tolm=%5 prexPos=%6   tolm1err= %1 tolm2err=%2 tolm3err=%3 ")
                                .arg(pass.r[0])
                                .arg(pass.r[1])
                                .arg(pass.r[2])
                                .arg(getXPos())
                                .arg(readEncoderPos())
                                .arg(pass.prexPos);
    stopPrint(PrintResult::kTransferTimeout, message, 3, kClose, false, 0);
    return PrintResult::kTransferTimeout;
}

DraloControl::PassResult DraloControl::transferPass()
{
    PassResult result;
    QMutexLocker lock(&boardApiMutex);
    const BoardApiTable& api = boardApi();
    // Every pass starts handing out afresh, whatever the last one ended with.
    handOutCount_ = 0;
    result.prexPos = getXPos();
    // Nothing is armed before X stands still: a pass that cannot sweep leaves no transfer waiting for dots.
    if (waitXStop(moveCancel()) != 0) {
        result.axis = kXAxisTimeout;
        return result;
    }
    if (TolmStatus status = callTransfer(api.setupPackedImageTransfer, kPrintBar, &packedImageCallback,
                                         static_cast<void*>(this)))
        MLOG(QStringLiteral("Error in tolmSetupPackedImageTransfer() call. %1").arg(status));
    if (TolmStatus status = callTransfer(api.setFreePackedMemoryCallback, kPrintBar, &freePackedImageCallback,
                                         static_cast<void*>(this)))
        MLOG(QStringLiteral("Error in tolmSetFreePackedMemoryCallback() call. %1").arg(status));
    callTransfer(api.enablePrintingWDelay, u32(0), u32(0));
    xStartMove();
    // Each board has kPassWaitMs to finish, waited for in short slices: a stop ends the wait at once, and the pass
    // is taken back from the boards, so that nothing of it fires when the carriage moves on.
    for (int board = 1; board <= 3; ++board) {
        for (int waited = 0;;) {
            const int slice = std::min(kPassSliceMs, kPassWaitMs - waited);
            result.r[board - 1] = callTransfer(api.waitForImageTransferCompleteWto, board, slice);
            waited += slice;
            if (result.r[board - 1] != tolmWaitTimeout || waited >= kPassWaitMs)
                break;
            if (onJobThread() && stopSeen("boards to finish the pass")) {
                result.stopped = true;
                cancelPass(api);
                return result;
            }
        }
    }
    // A board that did not finish in time still holds the pass: taken back, it cannot fire it when the carriage
    // parks, nor read the line images after they are let go.
    if (std::find(std::begin(result.r), std::end(result.r), int(tolmWaitTimeout)) != std::end(result.r))
        cancelPass(api);
    return result;
}

void DraloControl::cancelPass(const BoardApiTable& api)
{
    for (int board = 1; board <= 3; ++board)
        if (TolmStatus status = callTransfer(api.cancelImageTransfer, board, false))
            MLOG(QStringLiteral("Error in tolmCancelImageTransfer() call. %1").arg(status));
}

int DraloControl::packedImageCallback(int32_t, PackedImage* image, void* userData)
{
    auto* self = static_cast<DraloControl*>(userData);
    const int count = self->handOutCount_.fetch_add(1) + 1;
    if (count > self->handOutLimit_)
        return 0;
    *image = self->descriptor_;
    return 0;
}

int DraloControl::freePackedImageCallback(int32_t, PackedImage*, void*)
{
    // The planes belong to the line images, which outlive the pass.
    return 0;
}

bool DraloControl::printGraph(float startPos, float y1, float y2, float y3)
{
    // The test print works on the job's own images and descriptor.
    if (PrintStatus::jobActive()) {
        MLOG(QStringLiteral("printGraph refused while a job runs"));
        return false;
    }
    const int encoder = readEncoderPos();
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    if (slicer->dpiX() < 1.0f || slicer->dpiY() < 1.0f)
        return false;
    configPrintBarTest(slicer->dpiX());
    if (encoder == -1) {
        MLOG(QStringLiteral("encoderPos = -1"));
        return false;
    }
    const float threshold = 50000 / (25400 / encoderResolution());
    if (float(encoder) > threshold)
        descriptor_.reverse = 0;
    else if (float(encoder) < threshold)
        descriptor_.reverse = 1;
    else
        return false;
    const float y[3] = {y1, y2, y3};
    for (int head = 1; head <= 3; ++head)
        lockTolmConfigPage(head, startPos, y[head - 1], slicer->lineImageWidth(), 0);
    printImage(0, 0);
    return true;
}

int DraloControl::resumeAfterCleaning(float z, float yTarget)
{
    if (int r = sweepWithRetry())
        return r;
    if (yMovePos(yTarget, true, moveCancel()) != 0)
        return kYAxisTimeout;
    if (zMovePos(z, true, moveCancel()))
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
    // A move whose wait a stop ended is the stop itself: the job ends as a stop ends it, Z lifted clear of the part.
    const auto axisEnded = [this, &z](int code) {
        if (!stopSeen("machine's moves"))
            return code;
        stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
        return int(PrintResult::kStopped);
    };
    if (clean) {
        if (int r = cleanNozzle(true))
            return r;
        if (xMoveZero(true, moveCancel()) != 0)
            return axisEnded(kXAxisTimeout);
        setDotClock(3, 0);
        lockTolmSetEncoderPos(1, 1);
    }
    MLOG(QStringLiteral("clean end"));
    if (zMovePos(z, true, moveCancel()))
        return axisEnded(kZAxisTimeout);
    configPrintBar(slicer->dpiX());
    setXSpeed(int(sys("XMoveSpeed")));
    xStartMove();
    if (waitXStop(moveCancel()) != 0)
        return axisEnded(kXAxisTimeout);

    const int startLayer = int(sys("StartLayer"));
    const float topMass = sys("TopDropMass");
    MLOG(QStringLiteral("startLayer=%1,topMass=%2,zStartPos=%3,").arg(startLayer).arg(double(topMass)).arg(double(z)));
    if (waitPreSlice() == -1)
        return -1;

    const int passCnt = slicer->passCount();
    float yTarget = 0;
    int rePrint = 0;
    LayerTimes times;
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
            if (zMovePos(z, true, moveCancel()))
                return axisEnded(kZAxisTimeout);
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
            if (busLeftDuringJob())
                return PrintResult::kBusLost;
            if (!jobSleep(passDelayMs, "pause before a pass")) {
                stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
                return PrintResult::kStopped;
            }
            PrintStatus::setValue(QStringLiteral("Tips"),
                                  QStringLiteral("%1-%2 %3").arg(layer).arg(pass).arg(slicer->sumLayers()));
            const int band = passBand(pass, layer, passCnt);
            yTarget = passYTarget(band, passCnt, shift);
            if (yMovePos(float(std::round(yTarget)), true, moveCancel()) != 0)
                return axisEnded(kYAxisTimeout);
            getYPos(true);
            configPassOffsets((pass & 1) != 0);
            const int printed = printImage(band, shift);
            if (printed == kXAxisTimeout)
                return axisEnded(printed);
            if (printed == PrintResult::kStopped) {
                stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
                return PrintResult::kStopped;
            }
            if (printed != 0)
                return -1;
            const PrintState after = waitWhilePaused(&pausedSeconds);
            if (busLeftDuringJob())
                return PrintResult::kBusLost;
            if (after == PrintState::Idle) {
                stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 1, kClose, true, int(z));
                return PrintResult::kStopped;
            }
            if (!waitFeedingReady())
                return PrintResult::kStopped;
        }

        // The layer's time is taken before the check, which may wait; the layer counts, in the usage counters as in
        // the record, only once the check let the job go on.
        const double layerSeconds = double(clockSeconds() - layerStart - pausedSeconds);
        if (const LayerCheck checked = checkBeforeLayer(); checked != LayerCheck::kCarryOn)
            return checked == LayerCheck::kBusLost ? PrintResult::kBusLost : PrintResult::kStopped;
        usage->addToNumber(QStringLiteral("PrintingTotalLayer"), 1);
        usage->addToNumber(QStringLiteral("PrintTotalTime"), times.add(layerSeconds));
        pausedSeconds = 0;
        if (const std::optional<double> left = times.leftSeconds(slicer->sumLayers() - layer))
            PrintStatus::setValue(QStringLiteral("LeftTime"), *left);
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
