// The job's side of each layer: the band and shift of each of its passes, and the waits until the slicer has
// delivered it (the first layers, then each layer's files read into the images and the support budget checked).
#include "print/PrintService.h"

#include "core/LogLine.h"
#include "core/Singleton.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <QLocale>

#include <algorithm>

namespace {

using PromptButton::kClose;
constexpr int kProgressPollMs = 5000;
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
    if (PrintStatus::state() == PrintState::Idle) {
        stopPrint(PrintResult::kStopped, printEventText(PrintResult::kStopped), 3, kClose, true, int(z));
        return false;
    }
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    prompt_.showPrompt(QString(),
                       tr(" 切片中请稍后 %1.%2..(%3)")
                               .arg(slicer->hasSliceLayer(layer))
                               .arg(slicer->sumLayers())
                               .arg(slicer->slicerMemory()) +
                           QStringLiteral(" %1").arg(mark),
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
