// Print start and stop of the console: startPrinting, stopPrintJobs, configPrintJob and the commands print,
// stop and printMultiPassPos.

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"

#include "clock/Clock.h"

#include <cstdio>

namespace tolm::console {

namespace {

// Tells which dot clock types get PLL supervision in startPrinting. printMultiPassPos sets type 3,
// so its runs are supervised unless PLL errors are ignored.
bool encoderDotClock(std::int32_t type)
{
    return type == 1 || type == 3 || type == 4;
}

} // namespace

TolmStatus Corvane::startPrinting(bool reverse, std::int32_t startOffsetUm)
{
    // Ends running jobs and clears the PLL bits of an earlier start, so that each head is set up
    // from a stopped state.
    stopPrintJobs();
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (!h->isMapped())
            continue;
        if (tolmStartPrintJob(h->tolmNum) != tolmSuccess)
            std::printf("Error in tolmStartPrintJob(%d) call.\n", h->tolmNum);
        // The bit goes into the mask before the registration, which works from the masks.
        // stopPrintJobs takes it out again.
        if (!settings.ignorePllErrors && encoderDotClock(settings.dotClockType)) {
            h->pllMaskRising.fetch_or(kPllErrorBit);
            h->registerWithPllMasks(false);
        }
        h->configPageAndDotClock(reverse, startOffsetUm, settings);
    }
    std::fflush(stdout);
    // Enabling comes last, after the loop has gone through all mapped heads. The returned status
    // is that of this call; a head that failed to start is only reported on the console.
    return tolmEnablePrinting();
}

void Corvane::stopPrintJobs()
{
    // Also runs on a board's interrupt thread (PLL lost lock); the Heads exist by then, since only a mapped
    // Head arms the supervision.
    if (!heads_)
        return;
    for (auto& slot : *heads_) {
        Head* h = slot.get();
        if (!h || !h->isMapped())
            continue;
        tolmStopPrintJob(h->tolmNum);
        // Clears just this bit in one atomic step, so the head's other mask bits survive even when
        // another thread changes them.
        h->pllMaskRising.fetch_and(~kPllErrorBit);
        h->registerWithPllMasks(true);
    }
}

bool Corvane::passCountUsable(const char* who, int paramNumber, const char* text, std::int32_t passes)
{
    if (passes <= kMaxPrintPasses)
        return true;
    std::printf("%s:error.....invalid pass count param #%d <%s>: Should be at most %d.\n", who, paramNumber, text,
                kMaxPrintPasses);
    return false;
}

// Starts a new pass table: all entries are replaced, none carried over. With 3 passes and reverse
// print on, the directions become 1, 1, 1 and the offsets zero. Count and table sizes change
// together here, which printJobCall relies on.
TolmStatus Corvane::configPrintJob(std::int32_t passes)
{
    settings.numPasses = passes < 1 ? 1 : passes;
    const auto count = static_cast<std::size_t>(settings.numPasses);
    settings.passReverse.assign(count, settings.reversePrint ? 1 : 0);
    settings.passImgColOffset.assign(count, 0);
    settings.passHeadColOffset.assign(count, 0);
    settings.passHeadPosOffsetUm.assign(count, 0.0f);
    return printJobCall();
}

TolmStatus Corvane::printJobCall()
{
    // With a pass count of zero there are no tables to point to, so null pointers go out instead.
    const bool table = settings.numPasses > 0;
    return tolmConfigPrintJob(0, settings.numPasses, table ? settings.passReverse.data() : nullptr,
                              table ? settings.passImgColOffset.data() : nullptr,
                              table ? settings.passHeadColOffset.data() : nullptr, nullptr, nullptr,
                              settings.printJobHeadResDpi, settings.printJobImagingResDpi);
}

int Corvane::print(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::print", *argc, argv, 0, {}))
        return -1;
    startPrinting(settings.reversePrint, 0);
    return 0;
}

int Corvane::stop(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::stop", *argc, argv, 0, {}))
        return -1;
    stopPrintJobs();
    return 0;
}

namespace {

// Repeats a one-second wait for the page-active level until it is there; false when the operator's stop flag
// was raised before or after a call.
bool waitForPageLevel(std::int32_t tolmNum, bool active)
{
    for (;;) {
        // The flag is read on both sides of the wait, so a stop raised during it wins even if the
        // level arrived. A timeout or other failure simply leads to another wait.
        if (stopFlag.load() != 0)
            return false;
        TolmStatus status = tolmWaitForPageActive(tolmNum, active, 1000);
        if (stopFlag.load() != 0)
            return false;
        if (status == tolmSuccess)
            return true;
    }
}

} // namespace

int Corvane::printMultiPassPos(char*, int* argc, char** argv)
{
    const char* who = "Corvane::printMultiPassPos";
    if (!decodeArgList(who, *argc, argv, 0, {}))
        return -1;
    // The micrometre-to-dot conversions below divide by it.
    if (settings.printResDpi <= 0) {
        std::printf("Corvane::setPrintRes:error.....invalid printResDpi: %d S/B > 0\n", settings.printResDpi);
        return -1;
    }
    settings.dotClockType = 3;
    const std::int32_t passes = settings.numPasses < 1 ? 1 : settings.numPasses;
    const float lengthInches = settings.imageLengthInches > 0.0f ? settings.imageLengthInches : 11.0f;
    // At 600 dpi and the fallback length of 11 inches this gives 6600 pixels.
    const auto lengthPixels = static_cast<std::int32_t>(static_cast<float>(settings.printResDpi) * lengthInches);

    // With no crop set, a range of twice the length is entered first; the limit below then cuts it
    // to one image. For 6600 pixels the trail goes from 13200 to 6600.
    if (settings.imageCropTrail == 0) {
        settings.imageCropLead = 1;
        settings.imageCropTrail = 2 * lengthPixels;
        for (int board = 1; board <= settings.numBoards; ++board)
            tolmSetImageCrop(board, 1, 2 * lengthPixels);
    }
    // Both ends of the crop count, hence the lead less one. Lead 101 and trail 8000 leave 7900
    // pixels; with a length of 6600 the trail moves to 6700, which leaves exactly 6600.
    std::int32_t cropped = settings.imageCropTrail - (settings.imageCropLead >= 1 ? settings.imageCropLead - 1 : 0);
    if (cropped < 0)
        cropped = 0;
    if (cropped > lengthPixels) {
        settings.imageCropTrail = settings.imageCropLead + lengthPixels - 1;
        cropped = lengthPixels;
        for (int board = 1; board <= settings.numBoards; ++board)
            tolmSetImageCrop(board, settings.imageCropLead, settings.imageCropTrail);
    }
    u32 nonFire = 0;
    if (tolmGetNonFireLength(1, &nonFire) != tolmSuccess)
        nonFire = 0;
    const auto nf = static_cast<std::int32_t>(nonFire);
    // The page covers gap, non-fire length and image: 100, 50 and 6600 pixels make 6750. This must
    // be set before the first pass configures the heads. An empty crop leaves the page lengths
    // alone.
    if (cropped > 0)
        for (int number = 1; number <= kHeadSlots; ++number) {
            Head* h = headSlot(number);
            if (h->isMapped())
                h->pageLength = settings.imageGapPixels + nf + cropped;
        }

    stopFlag.store(0);
    for (std::int32_t pass = 1; pass <= passes; ++pass) {
        const auto entry = static_cast<std::size_t>(pass - 1);
        // The pass table decides the direction where it has an entry; otherwise the general
        // reverse setting does.
        const bool reverse = settings.numPasses > 0 && entry < settings.passReverse.size()
                                 ? settings.passReverse[entry] != 0
                                 : settings.reversePrint;
        // The non-fire length in micrometres, rounded down: 10 pixels at 600 dpi give 423. It
        // turns negative when the forward start is not beyond the reverse start, and a reverse
        // pass flips the sign once more.
        std::int32_t offset = nf * 25400 / settings.printResDpi;
        if (settings.printStartFwdUm <= settings.printStartRevUm)
            offset = -offset;
        if (reverse)
            offset = -offset;
        // Only the first pass starts the jobs. Later passes just give the heads their new
        // direction and offset, since startPrinting would stop the running jobs first.
        if (pass == 1) {
            startPrinting(reverse, offset);
            wax::Clock::instance().sleepMs(500);
        } else {
            for (int number = 1; number <= kHeadSlots; ++number)
                headSlot(number)->configPageAndDotClock(reverse, offset, settings);
        }
        std::printf("Waiting for printJob pass %d completion.....type CTRL-C to abort.\n", pass);
        std::fflush(stdout);
        Head* master = headSlot(1);
        // One pass shows on the first head as the page level going active and then inactive.
        // Waiting for inactive alone could succeed before the page has begun.
        if (master->isMapped()) {
            stopFlag.store(0);
            // An abort here leaves the print jobs running, as it always did.
            if (!waitForPageLevel(master->tolmNum, true) || !waitForPageLevel(master->tolmNum, false))
                return 0;
        }
        for (int number = 1; number <= kHeadSlots; ++number) {
            Head* h = headSlot(number);
            if (!h->isMapped())
                continue;
            stopFlag.store(0);
            // The break leaves the stop flag raised, and the test after the loop then stops the
            // jobs and skips the remaining passes.
            if (!waitForPageLevel(h->tolmNum, false))
                break;
        }
        wax::Clock::instance().sleepMs(100);
        if (stopFlag.load() != 0) {
            stopPrintJobs();
            return 0;
        }
    }
    return 0;
}

} // namespace tolm::console
