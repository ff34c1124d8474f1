// Print jobs from stored images: per board the head's own image sequence, placement and non-fire settings and
// the start and stop of printing; per print bar its stored-image sequence, width crop and pass table.

#include "board/CallerCallback.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "images/CPrintBar.h"
#include "tolmapi.h"

#include <cinttypes>
#include <cstdio>
#include <string>

using namespace tolm;

namespace {
constexpr int kLastSharedBar = 19; // "every bar" leaves the packing scratch bar 20 alone

// The trace formats take a bool as a %s argument, so it is turned into a word first.
const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Runs `op` on the board's head: tolmFailure for a missing board or head.
template <class Op>
TolmStatus onHead(int tolmNum, Op&& op)
{
    // A missing board and a board without a head both end as a null head, so one test covers the
    // two. The operation's own status is passed through otherwise.
    CHead* head = headOf(lookupBoard(tolmNum));
    return head ? op(*head) : tolmFailure;
}

// Runs `op` on bar n, or on every existing bar 1..19 for n == 0; other numbers reach nothing.
template <class Op>
void onBars(int printBarNum, bool belowOneIsAll, Op&& op)
{
    // The flag decides what a negative number means. With it set, -1 reaches bars 1 to 19; without
    // it, -1 is looked up as a single bar number and 0 alone stands for all. Bar 20 can still be
    // reached by naming it.
    const bool all = belowOneIsAll ? printBarNum < 1 : printBarNum == 0;
    const int first = all ? 1 : printBarNum;
    const int last = all ? kLastSharedBar : printBarNum;
    for (int n = first; n <= last; ++n) {
        // Missing bars are skipped and nothing is reported back, so a caller that needs to know
        // whether a bar was reached must note it inside the operation, as tolmConfigPrintJob does.
        if (CPrintBar* bar = CPrintBar::find(n))
            op(*bar);
    }
}

// Copies the caller's array, so it may be freed once the export returns. A null pointer or a count
// below 1 gives an empty list, which lets callers clear a bar's list that way.
std::vector<std::int32_t> listOf(const int* values, int n)
{
    return n < 1 || !values ? std::vector<std::int32_t>() : std::vector<std::int32_t>(values, values + n);
}
} // namespace

// Sets the sequence on one board's head; tolmSetPackedImageSequence is the counterpart for a print
// bar. Array and count are handed on unchecked, and success means just that the head was found.
extern "C" TOLM_API TolmStatus tolmSetImageSequence(int tolmNum, const int* imageNums, int n)
{
    ExportFrame frame("tolmSetImageSequence", ExportFrame::Echo::Yes, "%d, %p, %d", tolmNum,
                      static_cast<const void*>(imageNums), n);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setImageSequence(imageNums, n);
            return tolmSuccess;
        });
    });
}

// Sets the head's counts without comparing n with the length of the sequence given to
// tolmSetImageSequence.
extern "C" TOLM_API TolmStatus tolmSetImageCount(int tolmNum, const int* counts, int n)
{
    ExportFrame frame("tolmSetImageCount", ExportFrame::Echo::Yes, "%d, %p, %d", tolmNum,
                      static_cast<const void*>(counts), n);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setImageCount(counts, n);
            return tolmSuccess;
        });
    });
}

// The short form of tolmSetSeqRepeatCountX: it passes 0 as the stop position, so calling it also
// replaces a stop set earlier through the longer form.
extern "C" TOLM_API TolmStatus tolmSetSeqRepeatCount(int tolmNum, u32 repeatCount, int repeatStartSeq)
{
    // The trace shows the count as a signed number, so 4294967295 appears as -1; the head still
    // gets the unsigned value.
    ExportFrame frame("tolmSetSeqRepeatCount", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum,
                      static_cast<int>(repeatCount), repeatStartSeq);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setSeqRepeatCount(repeatCount, repeatStartSeq, 0);
            return tolmSuccess;
        });
    });
}

// Passes the repeat count with both ends of the repeated part. The head gets all three in one
// call, so no earlier value of the three is kept from this side.
extern "C" TOLM_API TolmStatus tolmSetSeqRepeatCountX(int tolmNum, u32 repeatCount, int repeatStartSeq,
                                                      int repeatStopSeq)
{
    ExportFrame frame("tolmSetSeqRepeatCountX", ExportFrame::Echo::Yes, "%d, %d, %d, %d", tolmNum,
                      static_cast<int>(repeatCount), repeatStartSeq, repeatStopSeq);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setSeqRepeatCount(repeatCount, repeatStartSeq, repeatStopSeq);
            return tolmSuccess;
        });
    });
}

// Starts printing on one board. Images, sequence and placement are set through the other exports,
// so they belong before this call.
extern "C" TOLM_API TolmStatus tolmStartPrintJob(int tolmNum)
{
    ExportFrame frame("tolmStartPrintJob", ExportFrame::Echo::Yes, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        // Tested before the head is looked up, so a refused call leaves the latched faults as they
        // were.
        if (CallerCallback::refuses("tolmStartPrintJob"))
            return tolmFailure;
        return onHead(tolmNum, [&](CHead& head) {
            // Faults latched during an earlier job are cleared before printing is enabled, so the
            // new job does not begin with them. Swapping the two could also wipe a fault raised by
            // the start itself.
            head.clearLatchedFaults();
            // The status comes from the head here, so unlike in the setters a failure can mean
            // more than a missing head.
            return head.imagePath().enablePrinting();
        });
    });
}

// Stops printing on one board and returns the head's own status.
extern "C" TOLM_API TolmStatus tolmStopPrintJob(int tolmNum)
{
    static constexpr const char* kName = "tolmStopPrintJob";
    ExportFrame frame(kName, ExportFrame::Echo::No, "%d", tolmNum);
    // The frame does not echo for this export; this line prints the bare name in its place,
    // without arguments or a line end.
    if (TraceLog::instance().echoes())
        std::printf("%s", kName);
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmStopPrintJob"))
            return tolmFailure;
        return onHead(tolmNum, [&](CHead& head) { return head.imagePath().stopPrinting(true); });
    });
}

// Hands the non-fire settings to the head in one call; the limits are not compared with each other
// here.
extern "C" TOLM_API TolmStatus tolmConfigNonFire(int tolmNum, bool enable, int minPixelCnt, int maxPixelCnt,
                                                 int minNfCnt, int maxNfCnt)
{
    ExportFrame frame("tolmConfigNonFire", ExportFrame::Echo::Yes, "%d, %s, %d, %d, %d, %d", tolmNum, yesNo(enable),
                      minPixelCnt, maxPixelCnt, minNfCnt, maxNfCnt);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            // The last limit is converted to unsigned, so -1 arrives as 4294967295, in effect no
            // upper limit. The other three limits keep their sign.
            head.imagePath().setNonFireParams(enable, minPixelCnt, maxPixelCnt, minNfCnt,
                                              static_cast<std::uint32_t>(maxNfCnt));
            return tolmSuccess;
        });
    });
}

// Reads a value back, so the trace line is written in two parts: the arguments before the call,
// the length after it. That is why the frame gets just the name and exitLine ends the record.
extern "C" TOLM_API TolmStatus tolmGetNonFireLength(int tolmNum, u32* length)
{
    static constexpr const char* kName = "tolmGetNonFireLength";
    TraceLog& trace = TraceLog::instance();
    trace.write("\n%s(%d, %p", kName, tolmNum, static_cast<void*>(length));
    trace.echo(kName, "%d, %p", tolmNum, static_cast<void*>(length));
    const TolmStatus status = ExportFrame(kName).run([&]() -> TolmStatus {
        CHead* head = headOf(lookupBoard(tolmNum));
        if (!head)
            return tolmFailure;
        // The length must be fetched before the trace line below reads it through the pointer. A
        // null pointer is passed on to the head as it is and traced as -1.
        const TolmStatus s = head->imagePath().getNonFireLength(length);
        trace.write("{%d}):%" PRId64, length ? static_cast<int>(*length) : -1, trace.elapsed());
        return s;
    });
    return ExportFrame::exitLine(status);
}

// The gap is unsigned and is cast for the trace alone, so a very large value shows there as a
// negative number.
extern "C" TOLM_API TolmStatus tolmSetImageGap(int tolmNum, u32 postImageGapPixels)
{
    ExportFrame frame("tolmSetImageGap", ExportFrame::Echo::Yes, "%d, %d", tolmNum,
                      static_cast<int>(postImageGapPixels));
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setImageGap(postImageGapPixels);
            return tolmSuccess;
        });
    });
}

// The offset is signed and is passed on with its sign, unlike the gap in tolmSetImageGap.
extern "C" TOLM_API TolmStatus tolmSetImageStartOffset(int tolmNum, int imageStartOffsetPixels)
{
    ExportFrame frame("tolmSetImageStartOffset", ExportFrame::Echo::Yes, "%d, %d", tolmNum, imageStartOffsetPixels);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setImageStartOffset(imageStartOffsetPixels);
            return tolmSuccess;
        });
    });
}

// Lead and trail go to the head as given; negative values are not raised to 0 here, as
// tolmSetWidthCrop does for a bar.
extern "C" TOLM_API TolmStatus tolmSetMarginCrop(int tolmNum, int leadMarginPixels, int trailMarginPixels)
{
    ExportFrame frame("tolmSetMarginCrop", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, leadMarginPixels,
                      trailMarginPixels);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setMarginCrop(leadMarginPixels, trailMarginPixels);
            return tolmSuccess;
        });
    });
}

// Crops the image itself on one head, separately from the margins of tolmSetMarginCrop; neither
// call resets the other from here.
extern "C" TOLM_API TolmStatus tolmSetImageCrop(int tolmNum, int leadImagePixel, int trailImagePixel)
{
    ExportFrame frame("tolmSetImageCrop", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, leadImagePixel,
                      trailImagePixel);
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().setImageCrop(leadImagePixel, trailImagePixel);
            return tolmSuccess;
        });
    });
}

// Passes the switch to the head's image path; a board without a head gives tolmFailure.
extern "C" TOLM_API TolmStatus tolmConfigHmjHiding(int tolmNum, bool hide)
{
    ExportFrame frame("tolmConfigHmjHiding", ExportFrame::Echo::Yes, "%d, %s", tolmNum, yesNo(hide));
    return frame.run([&]() -> TolmStatus {
        return onHead(tolmNum, [&](CHead& head) {
            head.imagePath().configHmjHiding(hide);
            return tolmSuccess;
        });
    });
}

// Sets the crop across the width, which belongs to the bar and not to a single head. The status is
// tolmSuccess even when no bar was reached.
extern "C" TOLM_API TolmStatus tolmSetWidthCrop(int printBarNum, int leftImagePixel, int rightImagePixel)
{
    ExportFrame frame("tolmSetWidthCrop", ExportFrame::Echo::Yes, "%d, %d, %d", printBarNum, leftImagePixel,
                      rightImagePixel);
    return frame.run([&]() -> TolmStatus {
        // The true makes each number below 1 mean bars 1 to 19, so -1 works here although it
        // reaches nothing in the sequence exports.
        onBars(printBarNum, true, [&](CPrintBar& bar) {
            // Negative crops are raised to 0: a left value of -5 is stored as 0, so what reads the
            // bar later need not handle a negative width.
            bar.widthCropLeft = std::max(leftImagePixel, 0);
            bar.widthCropRight = std::max(rightImagePixel, 0);
        });
        return tolmSuccess;
    });
}

// Replaces the bar's whole sequence, including the entries storePackedImage added. Entries count
// stored images from 1, and they are not checked against the list here. The length matters as
// well, because tolmGetLastPackedImage uses it to choose its image.
extern "C" TOLM_API TolmStatus tolmSetPackedImageSequence(int printBarNum, const int* imageNums, int n)
{
    ExportFrame frame("tolmSetPackedImageSequence", ExportFrame::Echo::Yes, "%d, %p, %d", printBarNum,
                      static_cast<const void*>(imageNums), n);
    return frame.run([&]() -> TolmStatus {
        // The list is built anew for each bar, so bars set together do not share one and can be
        // changed singly afterwards.
        onBars(printBarNum, false, [&](CPrintBar& bar) { bar.imageSequence = listOf(imageNums, n); });
        return tolmSuccess;
    });
}

// Replaces the counts alone. storePackedImage keeps sequence and counts in step by adding one
// entry to each, but after this call their lengths may differ, so a caller who changes one should
// set the other to match.
extern "C" TOLM_API TolmStatus tolmSetPackedImageCount(int printBarNum, const int* counts, int n)
{
    ExportFrame frame("tolmSetPackedImageCount", ExportFrame::Echo::Yes, "%d, %p, %d", printBarNum,
                      static_cast<const void*>(counts), n);
    return frame.run([&]() -> TolmStatus {
        onBars(printBarNum, false, [&](CPrintBar& bar) { bar.imageCounts = listOf(counts, n); });
        return tolmSuccess;
    });
}

// Sets the repeat settings of one bar, or of bars 1 to 19 for number 0. The two reserved values
// are traced and otherwise unused.
extern "C" TOLM_API TolmStatus tolmSetPackedSeqRepeatCount(int printBarNum, u32 repeatCount, int repeatStartSeq,
                                                           int repeatStopSeq, int reserved1, int reserved2)
{
    ExportFrame frame("tolmSetPackedSeqRepeatCount", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %d", printBarNum,
                      static_cast<int>(repeatCount), repeatStartSeq, repeatStopSeq, reserved1, reserved2);
    return frame.run([&]() -> TolmStatus {
        onBars(printBarNum, false, [&](CPrintBar& bar) {
            // The bar keeps the count as a signed number, so 4294967295 is stored as -1.
            bar.seqRepeatCount = static_cast<std::int32_t>(repeatCount);
            bar.repeatStartSeq = repeatStartSeq;
            // Stored as given; showImageList displays a stop below 1 as the end of the sequence.
            bar.repeatStopSeq = repeatStopSeq;
        });
        return tolmSuccess;
    });
}

// Gives a bar its pass table: for each pass a direction, an image column offset and a head column
// offset, with two resolutions for the whole job. The reserved arrays are traced but not stored.
// Each non-null array needs numPasses entries, as that many are read.
extern "C" TOLM_API TolmStatus tolmConfigPrintJob(int printBarNum, int numPasses, const uint8_t* passRevPrint,
                                                  const int* passImgColOffset, const int* passHdColOffset,
                                                  const int* reserved1, const int* reserved2, float headPrintXResDpi,
                                                  float multiPassImagingResDpi)
{
    static constexpr const char* kName = "tolmConfigPrintJob";
    TraceLog& trace = TraceLog::instance();
    // Skips the loops over the pass arrays when no trace is open, as their output would go
    // nowhere.
    if (trace.isOpen()) {
        trace.write("\n%s(%d, %d, ", kName, printBarNum, numPasses);
        trace.write("%p{", static_cast<const void*>(passRevPrint));
        // The trace runs before the arrays are checked, so it has to cope with null ones: a
        // missing direction array prints (null) for each pass, a missing number array prints -1.
        for (int p = 0; p < numPasses; ++p)
            trace.write("%s ", passRevPrint ? (passRevPrint[p] ? "rev" : "fwd") : "(null)");
        for (const int* array : {passImgColOffset, passHdColOffset, reserved1, reserved2}) {
            trace.write("}, %p{", static_cast<const void*>(array));
            for (int p = 0; p < numPasses; ++p)
                trace.write("%d ", array ? array[p] : -1);
        }
        trace.write("}, %f, %f):%" PRId64, static_cast<double>(headPrintXResDpi),
                    static_cast<double>(multiPassImagingResDpi), trace.elapsed());
    }
    // The echo shows the arrays as addresses; their contents go to the trace alone.
    if (trace.echoes())
        std::printf("%s(%d, %d, %p, %p, %p, %p, %p, %f, %f)\n", kName, printBarNum, numPasses,
                    static_cast<const void*>(passRevPrint), static_cast<const void*>(passImgColOffset),
                    static_cast<const void*>(passHdColOffset), static_cast<const void*>(reserved1),
                    static_cast<const void*>(reserved2), static_cast<double>(headPrintXResDpi),
                    static_cast<double>(multiPassImagingResDpi));
    const TolmStatus status = ExportFrame(kName).run([&]() -> TolmStatus {
        // A pass table without its arrays cannot be printed from: refused, the bar keeps its table.
        if (numPasses >= 1 && (!passRevPrint || !passImgColOffset || !passHdColOffset)) {
            std::printf("%s: error...%d passes need the three pass arrays\n", kName, numPasses);
            return tolmFailure;
        }
        // Numbers above the last bar are turned away before the lookup, and no bar changes.
        if (printBarNum > CPrintBar::kMaxBars)
            return tolmFailure;
        // Starts as a failure and is set to success by apply, so the status tells whether at least
        // one bar took the table. The other bar setters in this section report success even when
        // they reached none.
        TolmStatus result = tolmFailure;
        auto apply = [&](CPrintBar& bar) {
            bar.numPasses = numPasses;
            // Below one pass the length is 0 and the three arrays of the bar are emptied. The
            // source pointers may then be null, since adding 0 to a null pointer is allowed in
            // C++.
            const std::size_t n = numPasses >= 1 ? static_cast<std::size_t>(numPasses) : 0;
            // The entries are copied into the bar, so the caller may reuse or free its arrays
            // after the call. All three get the same length, which lets one pass index serve for
            // each of them.
            bar.passRevPrint.assign(passRevPrint, passRevPrint + (n ? n : 0));
            bar.passImgColOffset.assign(passImgColOffset, passImgColOffset + (n ? n : 0));
            bar.passHdColOffset.assign(passHdColOffset, passHdColOffset + (n ? n : 0));
            bar.headPrintXResDpi = headPrintXResDpi;
            bar.multiPassImagingResDpi = multiPassImagingResDpi;
            result = tolmSuccess;
        };
        // Any number below 1 means bars 1 to 19, each with its own copy of the table. A number
        // from 1 up is looked up directly, so bar 20 is changed when it is named.
        if (printBarNum < 1)
            onBars(printBarNum, true, apply);
        else if (CPrintBar* bar = CPrintBar::find(printBarNum))
            apply(*bar);
        return result;
    });
    return ExportFrame::exitLine(status);
}
