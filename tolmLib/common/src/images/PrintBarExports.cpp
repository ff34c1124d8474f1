// Print-bar exports: creating bars, placing heads on them, their resolution, showing them, and clearing
// their stored images.

#include "board/CallerCallback.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "images/CPrintBar.h"
#include "tolmapi.h"

#include <cstdio>

using namespace tolm;

namespace {
// Shared by the exports that need an existing bar; those that work on a range skip missing bars
// silently.
void missingBar(const char* exportName, int printBarNum)
{
    std::printf("%s printBar %d doesn't exist\n", exportName, printBarNum);
}

// The bar a pass prints from that a placement would reach (`bar` may not exist yet), or 0. While its heads print,
// the boards' threads read the bar's head entries and each head owes the bar the images it took until its transfer
// ends: a placement then would free an entry a thread reads and leave the images owed by a head that no longer
// prints from the bar.
int barPrintingUnder(const CPrintBar* bar, const CHead* head)
{
    // The target bar is tested first, whatever the head: a placement on it would change entries in
    // use even if the new head is idle.
    if (bar && bar->printing())
        return static_cast<int>(bar->printBarNum);
    // The head may also be printing from a different bar, so the others are searched too. Without
    // a head there is nothing to search for, and the loop does not start.
    for (int n = 1; head && n <= CPrintBar::highestNumber(); ++n) {
        if (const CPrintBar* other = CPrintBar::find(n); other && other->printsWith(head))
            return n;
    }
    return 0;
}

// A placement of valid numbers during a pass it would reach, refused with its messages before anything changes
// (the bar's creation included).
bool placementRefusedWhilePrinting(int printBarNum, int printBarHeadNum, int tolmNum)
{
    // The messages carry the export's name because this check speaks for tolmAddHeadToPrintBar,
    // its caller.
    static constexpr const char* kName = "tolmAddHeadToPrintBar";
    // Numbers out of range count as not refused, so that the export's own checks report them with
    // their own messages.
    if (printBarNum < 1 || printBarNum > CPrintBar::kMaxBars || printBarHeadNum < 1 ||
        printBarHeadNum > CPrintBar::kMaxHeads)
        return false;
    // Both lookups may come back null, for a bar not created yet or a board without a head;
    // barPrintingUnder accepts either.
    const int printing = barPrintingUnder(CPrintBar::find(printBarNum), headOf(lookupBoard(tolmNum)));
    if (printing == 0)
        return false;
    // The two messages can name different bars. Placing a head on bar 5 while it prints from bar 2
    // names bar 2 as the one printing and bar 5 as the one whose addition failed.
    std::printf("%s: error...printBar %d is printing: heads are placed between passes.\n", kName, printing);
    std::printf("%s head %d addition to printBar %d failed\n", kName, printBarHeadNum, printBarNum);
    return true;
}
} // namespace

// Places a board's head at a position of a bar, creating the bar on first use. The order matters:
// the check for a running pass comes first and changes nothing, then the bar is created, then the
// position is checked and filled, and last the bar gets a resolution if it has none.
extern "C" TOLM_API TolmStatus tolmAddHeadToPrintBar(int printBarNum, int printBarHeadNum, int tolmNum, int firstPbCol,
                                                     int firstHdCol, int lastHdCol)
{
    static constexpr const char* kName = "tolmAddHeadToPrintBar";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %d", printBarNum, printBarHeadNum, tolmNum,
                      firstPbCol, firstHdCol, lastHdCol);
    return frame.run([&]() -> TolmStatus {
        if (placementRefusedWhilePrinting(printBarNum, printBarHeadNum, tolmNum))
            return tolmFailure;
        // A bar created here stays, even if the position number turns out to be bad or addHead
        // fails afterwards.
        if (!CPrintBar::find(printBarNum))
            CPrintBar::addPrintBar(printBarNum);
        // This second lookup is what tells whether the creation worked, as addPrintBar's result is
        // not looked at.
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            std::printf("%s printBar %d creation failed\n", kName, printBarNum);
            return tolmFailure;
        }
        // The position is tested before the board is looked up, so neither clearHead nor addHead
        // is called with a number outside 1 to kMaxHeads.
        if (printBarHeadNum < 1 || printBarHeadNum > CPrintBar::kMaxHeads) {
            std::printf("%s: error...bad printBarHeadNum: (%d).\n", "CPrintBar::addHead", printBarHeadNum);
            std::printf("%s head %d addition to printBar %d failed\n", kName, printBarHeadNum, printBarNum);
            return tolmFailure;
        }
        // A board number that is not found empties the position and counts as success, so callers
        // can use one to take a head off the bar.
        CTolm* board = lookupBoard(tolmNum);
        if (!board) {
            bar->clearHead(printBarHeadNum);
            return tolmSuccess; // the position stays empty
        }
        CHead* head = headOf(board);
        // Any result other than 0 is a failure, and the resolution step below is then skipped.
        if (bar->addHead(printBarHeadNum, tolmNum, head, firstPbCol, firstHdCol, lastHdCol) != 0) {
            std::printf("%s head %d addition to printBar %d failed\n", kName, printBarHeadNum, printBarNum);
            return tolmFailure;
        }
        // The first head with a known resolution sets the bar's. A value already there, from an
        // earlier head or from tolmSetPrintBarRes, is kept: a bar set to 600 stays at 600 whatever
        // the next head reports.
        if (bar->printBarResDpi == 0 && head)
            bar->printBarResDpi = head->imagePath().getNumJetsPerInch();
        // Still 0 means there was no head or it did not know its resolution yet. The placement
        // made above is not undone, so a caller who gets this status has a filled position on a
        // bar without a resolution.
        if (bar->printBarResDpi == 0) {
            std::printf("%s head %d addition to printBar %d failed\n", kName, printBarHeadNum, printBarNum);
            return tolmHeadInitNotComplete;
        }
        return tolmSuccess;
    });
}

// Changes the column settings of a position on a bar that must already exist; unlike
// tolmAddHeadToPrintBar, it creates nothing.
extern "C" TOLM_API TolmStatus tolmConfigPrintBarHead(int printBarNum, int printBarHeadNum, int firstPbCol,
                                                      int firstHdCol, int lastHdCol)
{
    static constexpr const char* kName = "tolmConfigPrintBarHead";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d", printBarNum, printBarHeadNum, firstPbCol,
                      firstHdCol, lastHdCol);
    return frame.run([&]() -> TolmStatus {
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            missingBar(kName, printBarNum);
            return tolmFailure;
        }
        // The position number is passed on as given, and a non-zero result from configHead becomes
        // tolmFailure.
        if (bar->configHead(printBarHeadNum, firstPbCol, firstHdCol, lastHdCol) != 0) {
            std::printf("%s head %d of printBar %d configuration failed\n", kName, printBarHeadNum, printBarNum);
            return tolmFailure;
        }
        return tolmSuccess;
    });
}

// Sets the resolution of one bar, or of the shared bars for number 0. A value of 0 makes the bar
// count as unset again, so the next head placed on it supplies the resolution.
extern "C" TOLM_API TolmStatus tolmSetPrintBarRes(int printBarNum, float printBarResDpi)
{
    static constexpr const char* kName = "tolmSetPrintBarRes";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %f", printBarNum, static_cast<double>(printBarResDpi));
    return frame.run([&]() -> TolmStatus {
        if (printBarNum == 0) {
            // Bar 20 belongs to the packing of files and keeps its own resolution.
            for (int n = 1; n < CPrintBar::kMaxBars; ++n) {
                // Numbers without a bar are skipped, so the call for all bars succeeds even when
                // none exists. A bar created later does not get this value.
                if (CPrintBar* bar = CPrintBar::find(n))
                    bar->printBarResDpi = printBarResDpi;
            }
            return tolmSuccess;
        }
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            missingBar(kName, printBarNum);
            return tolmFailure;
        }
        bar->printBarResDpi = printBarResDpi;
        return tolmSuccess;
    });
}

// Shows one bar, or each existing bar for number 0. A single missing bar is an error, while gaps
// in the full range are passed over.
extern "C" TOLM_API TolmStatus tolmShowPrintBar(int printBarNum)
{
    static constexpr const char* kName = "tolmShowPrintBar";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d", printBarNum);
    return frame.run([&]() -> TolmStatus {
        if (printBarNum == 0) {
            // The range ends at the highest number in use, so it takes in the scratch bar should
            // that exist.
            for (int n = 1; n <= CPrintBar::highestNumber(); ++n) {
                if (const CPrintBar* bar = CPrintBar::find(n))
                    bar->show();
            }
            return tolmSuccess;
        }
        const CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            missingBar(kName, printBarNum);
            return tolmFailure;
        }
        bar->show();
        return tolmSuccess;
    });
}

// Drops the stored images of one bar, or of all bars for number 0.
extern "C" TOLM_API TolmStatus tolmClearPackedImages(int printBarNum)
{
    static constexpr const char* kName = "tolmClearPackedImages";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d", printBarNum);
    return frame.run([&]() -> TolmStatus {
        // The refusal is tested before the first bar is touched, so a refused call clears nothing.
        if (CallerCallback::refuses("tolmClearPackedImages"))
            return tolmFailure;
        const int first = printBarNum == 0 ? 1 : printBarNum;
        const int last = printBarNum == 0 ? CPrintBar::highestNumber() : printBarNum;
        for (int n = first; n <= last; ++n) {
            // A number without a bar is passed over and the result is still tolmSuccess, so the
            // status does not tell whether a bar was found, unlike in tolmShowPrintBar.
            if (CPrintBar* bar = CPrintBar::find(n))
                bar->clearPackedImages();
        }
        return tolmSuccess;
    });
}
