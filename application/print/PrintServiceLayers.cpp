// The job's side of each layer: the band and shift of each of its passes, and the waits until the slicer has
// delivered it (the first layers, then each layer's files read into the images and the support budget checked).
#include "print/PrintService.h"

#include "core/LogLine.h"
#include "core/PrintParamsCheck.h"
#include "core/Singleton.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QLocale>

#include <algorithm>

namespace {

using PromptButton::kClose;
// How often the silent-slicer question looks whether it was answered, became moot or the job was stopped.
constexpr int kQuestionLookMs = 250;
const char* const kSlicerWait = "slicer";
// Looks at a sliced layer that cannot be read while its slicer still runs, before the job ends.
constexpr int kDamagedLayerLooks = 3;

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
    case 0: return s;
    case 1: return s + 2 * q;
    case 2: return s + q;
    default: return s + 3 * q;
    }
}

int PrintService::waitPreSlice()
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    slicerPatience_.emplace(wax::Clock::instance().now());
    // Ready once the slicer has gone far enough, also for models of fewer than five layers.
    while (!slicer->preSliceReady()) {
        if (stopSeen(kSlicerWait)) {
            stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, false, 0);
            return -1;
        }
        // A slicer that ended without reporting its layers will never report them: waiting would hold the job,
        // heads hot, for ever.
        if (slicer->slicerGone() && !slicer->preSliceReady()) {
            stopForEndedSlicer(std::max(slicer->hasSliceLayer(1), 0) + 1, 0);
            return -1;
        }
        if (!slicedLayersFit(0) || !slicerAwaited(1, 0, false))
            return -1;
        // The progress and the layer count apart, so that "0 of 5" never reads as 0.5.
        if (!pollWithNotice(slicingNotice_, 0,
                            tr(" 切片中请稍后 %1/%2..(%3)")
                                .arg(QString::number(double(slicer->slicerProgress()), 'g',
                                                     QLocale::FloatingPointShortest))
                                .arg(slicer->sumLayers())
                                .arg(slicer->slicerMemory()),
                            1, kSlicerWait)) {
            stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, false, 0);
            return -1;
        }
    }
    if (!slicedLayersFit(0))
        return -1;
    prompt_.showPrompt(QString(), QString(), 0, PromptButton::kOk, objectName());
    MLOG(QStringLiteral("%1,%2").arg(double(slicer->slicerProgress())).arg(slicer->sumLayers()));
    return 0;
}

bool PrintService::slicedLayersFit(float z)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const int total = slicer->sumLayers();
    if (total < 0 || (total == 0 && !slicer->preSliceReady()))
        return true; // not reported yet
    const float layerHeight = slicer->sliceParams().layerHeight;
    const int reachable = printableLayers(double(layerHeight), machineZReach());
    if (total >= 1 && total <= reachable)
        return true;
    MLOG(QStringLiteral("the slicer reports %1 layers, the machine reaches %2 of %3 mm")
             .arg(total)
             .arg(reachable)
             .arg(double(layerHeight)));
    stopPrint(0,
              tr("切片程序切出 %1 层，本机可打印 %2 层（层厚 %3 mm），打印已中止")
                  .arg(total)
                  .arg(reachable)
                  .arg(double(layerHeight)),
              3, kClose, z > 0, int(z));
    return false;
}

bool PrintService::slicerAwaited(int layer, float z, bool liftZ)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const wax::Clock& clock = wax::Clock::instance();
    SlicerPatience& patience = *slicerPatience_;
    patience.observe(slicer->hasSliceLayer(layer), clock.now());
    if (!patience.exhausted(clock.now()))
        return true;
    const auto waited = std::chrono::duration_cast<std::chrono::minutes>(patience.waited(clock.now()));
    MLOG(QStringLiteral("no layer from the slicer for %1 min, waiting for layer %2").arg(waited.count()).arg(layer));
    const QString question = tr("切片程序已 %1 分钟没有切出新的层（等待第 %2 层）。是否继续等待？选“否”中止打印")
                                 .arg(waited.count())
                                 .arg(layer);
    prompt_.showPrompt(QString(), question, 2, PromptButton::kYesNo, objectName());
    // Moot only once what the job waits for has come: the layer, or before the first layer the slicer's report of
    // how far it got (which alone ends that wait).
    const bool preSlice = !slicer->preSliceReady();
    for (;;) {
        if (const std::optional<int> answer = prompt_.waitResultFor(kQuestionLookMs)) {
            if (*answer == 1) {
                MLOG(QStringLiteral("the operator waits on for the slicer"));
                patience.waitOn(clock.now());
                return true;
            }
            MLOG(QStringLiteral("the operator stops the job that waits for the slicer"));
            break;
        }
        // Meanwhile the layer may have come, the slicer ended or the job been stopped: the question is then moot.
        if (stopSeen("answer to the silent-slicer question"))
            break;
        if (slicer->hasSliceLayer(layer) >= layer || slicer->slicerGone() || (preSlice && slicer->preSliceReady())) {
            prompt_.withdraw(question, objectName());
            patience.observe(slicer->hasSliceLayer(layer), clock.now());
            return true;
        }
    }
    prompt_.withdraw(question, objectName());
    stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, liftZ, int(z));
    return false;
}

void PrintService::stopForEndedSlicer(int layer, float z)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    const QString how = slicer->slicerCrashed()     ? tr("崩溃")
                        : slicer->slicerOutOfRoom() ? tr("磁盘已满，退出码%1").arg(slicer->slicerExitCode())
                                                    : tr("退出码%1").arg(slicer->slicerExitCode());
    MLOG(QStringLiteral("slicer ended (%1) before layer %2 of %3 was sliced")
             .arg(how)
             .arg(layer)
             .arg(slicer->sumLayers()));
    // Without a lift before the first layer, as a stop while slicing leaves the machine.
    stopPrint(PrintEvent::kSlicerEnded, printEventText(PrintEvent::kSlicerEnded).arg(how).arg(layer), 3, kClose, z > 0,
              int(z));
}

bool PrintService::showSlicingProgress(int layer, int mark, float z)
{
    if (stopSeen(kSlicerWait)) {
        stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, true, int(z));
        return false;
    }
    if (!slicerAwaited(layer, z, true))
        return false;
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    if (!pollWithNotice(slicingNotice_, 0,
                        tr(" 切片中请稍后 %1/%2..(%3)")
                                .arg(slicer->hasSliceLayer(layer))
                                .arg(slicer->sumLayers())
                                .arg(slicer->slicerMemory()) +
                            QStringLiteral(" %1").arg(mark),
                        1, kSlicerWait)) {
        stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, true, int(z));
        return false;
    }
    return true;
}

int PrintService::waitSlice(int layer, float z)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    if (!slicerPatience_)
        slicerPatience_.emplace(wax::Clock::instance().now());
    slicerPatience_->startWait(wax::Clock::instance().now());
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
            stopPrint(PrintEvent::kLayerDamaged, printEventText(PrintEvent::kLayerDamaged).arg(layer), 3, kClose, true,
                      int(z));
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
