// Motion print sequences: the console's prints that move the machine through the motion library between
// and during the board prints, and the commands kz4Print and kz4PrintDropMass that start them.

#include "console/MotionSequences.h"

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/ExtensionLibraries.h"

#include "board/CTolm.h"
#include "board/CTolmArray.h"
#include "clock/Clock.h"

#include <cstdio>

namespace tolm::console {

namespace {

// A motion entry's answer: what it returned, or 0 when the library lacks it.
template <typename Fn, typename... Args>
int callMotion(Fn entry, Args... args)
{
    // The 0 for a missing entry counts as a failure in motionDone, so callers test for null only
    // where a missing entry needs its own message or meaning.
    if (!entry)
        return 0;
    int result = entry(args...);
    // Flushed after each call so that text still buffered on standard output appears before the
    // next, possibly long, motion step.
    std::fflush(stdout);
    return result;
}

// A motion call is done only when it answered 1 and the operator did not stop meanwhile.
bool motionDone(int result)
{
    // The flag is read after the motion call has returned, so a stop raised during the move fails
    // the step even though the library answered 1.
    return result == 1 && stopFlag.load() == 0;
}

// Guards the two divisions by the resolution, the integer one in passStartOffsetUm and the speed
// in printPass. It must run before the first motion or board call.
bool resolutionUsable(const char* who, const ConsoleSettings& s)
{
    if (s.printResDpi > 0)
        return true;
    std::printf("%s:error.....invalid printResDpi: %d S/B > 0\n", who, s.printResDpi);
    return false;
}

// Image rows along Y: the image length (11 inches when none is set) at the print resolution.
std::int32_t imageRows(const ConsoleSettings& s)
{
    // At 600 dpi with no length set this gives 600 * 11 = 6600 rows.
    float inches = s.imageLengthInches > 0.0f ? s.imageLengthInches : 11.0f;
    return clampToInt32(static_cast<float>(s.printResDpi) * inches);
}

// Boards are numbered from 1. The settings alone do not reach the boards, so whoever changes the
// crop calls this afterwards.
void setCropOnEveryBoard(const ConsoleSettings& s)
{
    for (int board = 1; board <= s.numBoards; ++board)
        tolmSetImageCrop(board, s.imageCropLead, s.imageCropTrail);
}

// Keeps the crop within the image rows; the crop length of the print.
std::int32_t limitImageCrop(ConsoleSettings& s)
{
    std::int32_t rows = imageRows(s);
    // The crop lead counts rows from 1 and the trail is inclusive: lead 101 and trail 200 give
    // first 100 and length 100. A lead of 0 is treated like 1.
    std::int32_t first = s.imageCropLead > 0 ? s.imageCropLead - 1 : 0;
    std::int32_t length = s.imageCropTrail - first;
    // A trail before the lead gives length 0, and the callers then leave the heads' page lengths
    // as they are.
    if (length < 0)
        length = 0;
    if (length > rows) {
        // Keeps the lead and pulls the trail in. With 6600 rows and lead 101 the trail becomes
        // 6700, and 6700 - 100 is again 6600 rows. The boards are told only when the crop had to
        // change.
        s.imageCropTrail = rows - 1 + s.imageCropLead;
        length = rows;
        setCropOnEveryBoard(s);
    }
    return length;
}

// Callers run limitImageCrop next, which cuts the doubled trail back to the image: at 6600 rows
// the trail goes from 13200 to 6600.
void cropToTwiceTheImage(ConsoleSettings& s)
{
    s.imageCropLead = 1;
    s.imageCropTrail = 2 * imageRows(s);
    setCropOnEveryBoard(s);
}

// Board 1's fire rate of waveform 1, or the override when one is given; 0 (with the message) stops the print.
std::uint32_t printFireRate(std::int32_t overrideHz)
{
    // Starts at 0 so that a query that stores nothing ends in the error below. A positive override
    // wins over the board's rate; zero or a negative one leaves it.
    std::uint32_t rate = 0;
    tolmGetFireRate(1, 1, &rate);
    if (overrideHz > 0)
        rate = static_cast<std::uint32_t>(overrideHz);
    if (rate == 0)
        std::printf("error....HCD fireRate is 0\n");
    return rate;
}

// Visits the slots in ascending order and skips empty and unmapped ones, so an action may use the
// head's board number without checking.
template <typename Action>
void forMappedHeads(Corvane& console, Action&& action)
{
    for (int slot = 1; slot <= kHeadSlots; ++slot) {
        Head* h = console.headSlot(slot);
        if (h && h->isMapped())
            action(*h);
    }
}

// The offset is kept as the table gives it; callers multiply it by xaPosScale before using it.
struct Pass {
    bool reverse = false;
    float xOffsetUm = 0.0f;
};

// A pass's settings from the pass table, or the global ones when no table is set.
Pass passSettings(const ConsoleSettings& s, int pass)
{
    Pass p{s.reversePrint, 0.0f};
    if (s.numPasses > 0) {
        auto index = static_cast<std::size_t>(pass);
        // Each table is checked against its own length, so one shorter than numPasses gives
        // forward printing or a zero offset for the missing passes. The global reversePrint no
        // longer counts once numPasses is positive.
        p.reverse = index < s.passReverse.size() && s.passReverse[index] != 0;
        p.xOffsetUm = index < s.passHeadPosOffsetUm.size() ? s.passHeadPosOffsetUm[index] : 0.0f;
    }
    return p;
}

// Micrometres by which the pass's print start moves: the non-fire lead-in (its sign taken from the order of the
// two print start positions and the pass direction) plus the X offset's share through the X slope.
std::int32_t passStartOffsetUm(const ConsoleSettings& s, std::uint32_t nonFireLength, bool reverse, float scaledX)
{
    // The product is formed in 64 bits because 100000 rows times 25400 already exceeds 32 bits. As
    // an example, 1200 rows at 600 dpi are 1200 * 25400 / 600 = 50800 um.
    auto nonFireUm = static_cast<std::int32_t>(static_cast<std::int64_t>(nonFireLength) * 25400 / s.printResDpi);
    // With a lead-in of 50800 um and the forward start above the reverse start, a forward pass
    // gets +50800 and a reverse pass -50800. Equal starts count as the negative case.
    std::int32_t signedUm = s.printStartFwdUm > s.printStartRevUm ? nonFireUm : -nonFireUm;
    if (reverse)
        signedUm = -signedUm;
    float sum = static_cast<float>(signedUm) + scaledX * s.xaPosSlope;
    return clampToInt32(sum);
}

// Presets board 1's encoder to the Y position the motion library reports (0 when it cannot say).
void presetEncoderToY(const ConsoleSettings& s)
{
    float posMm = 0.0f;
    if (mcCmds().mcYaGetPos) {
        mcCmds().mcYaGetPos(&posMm);
        std::fflush(stdout);
    }
    // Converts millimetres to inches, then to counts, times a fixed 4. At 500 counts per inch a
    // position of 25.4 mm becomes 2000.
    double counts = static_cast<double>(posMm) / 25.4 * static_cast<double>(s.encoderResCountsPerInch) * 4.0;
    tolmSetEncoderPos(1, clampToInt32(counts));
}

// One Y sweep: to the pass start, print start (pass 0 starts the print jobs, later passes set up the page
// again), encoder preset, across the page at print speed, print start parked out of range.
bool printPass(Corvane& console, int pass, const Pass& p, float scaledX, std::uint32_t nonFireLength,
               std::uint32_t rate)
{
    ConsoleSettings& s = console.settings;
    // Two reversals combine here. reverseMotion swaps the two ends, and the pass direction then
    // picks which of them is the start. With both set the sweep runs from yaPrintStartMm to
    // yaPrintEndMm again.
    float startMm = s.reverseMotion ? s.yaPrintEndMm : s.yaPrintStartMm;
    float endMm = s.reverseMotion ? s.yaPrintStartMm : s.yaPrintEndMm;
    std::int32_t offset = passStartOffsetUm(s, nonFireLength, p.reverse, scaledX);

    // Positioning uses the fixed speed 635; only the sweep below depends on the fire rate.
    int result = callMotion(mcCmds().mcYaMoveTo, p.reverse ? endMm : startMm, 635.0f, 0.0f, true);
    if (!motionDone(result)) {
        std::printf("mcYaMoveTo failed: %d\n", result);
        return false;
    }
    if (pass == 0) {
        // The offset goes in when the jobs start, so it has to be computed before. The half-second
        // pause lets the start settle before the encoder is preset and the sweep begins.
        console.startPrinting(p.reverse, offset);
        wax::Clock::instance().sleepMs(500);
    } else {
        forMappedHeads(console, [&](Head& h) { h.configPageAndDotClock(p.reverse, offset, s); });
    }
    // Done while the axis stands at the pass start, after the move there and before the sweep, so
    // that the encoder and the reported Y position agree when printing begins.
    presetEncoderToY(s);
    // Rows per second divided by rows per inch, in millimetres: 12000 Hz at 600 dpi is 20 inches,
    // or 508 mm, per second.
    float speed = static_cast<float>(rate) / static_cast<float>(s.printResDpi) * 25.4f;
    result = callMotion(mcCmds().mcYaMoveTo, p.reverse ? startMm : endMm, speed, 0.0f, true);
    if (!motionDone(result)) {
        std::printf("mcYaMoveTo failed: %d\n", result);
        return false;
    }
    // Reached only after a completed sweep; a failed move returns earlier and leaves the print
    // start where it was.
    tolmSetPrintStartPos(1, s.yaOutOfRangeMm);
    return true;
}

// The orientation counts only while unload options are enabled; otherwise the library gets mode 0.
std::int32_t unloadMode(const ConsoleSettings& s)
{
    return s.unloadOptionsEnabled > 0 ? s.kvqOrientation : 0;
}

bool unloadPaper(const ConsoleSettings& s)
{
    int result = callMotion(mcCmds().mcUnLoadPaper, unloadMode(s));
    if (motionDone(result))
        return true;
    std::printf("mcUnLoadPaper failed: %d\n", result);
    return false;
}

// The dot-clock settings an autofire print borrows.
struct AutofireSettings {
    std::int32_t dotClockType;
    bool autofireFromMaster;
    bool pageStartEnable;
    float autofireRateHz;

    // Copies the four settings that setUpMasterAutofire overwrites, so it must be built before
    // that call. A setting added there belongs here and in restore too.
    explicit AutofireSettings(const ConsoleSettings& s)
        : dotClockType(s.dotClockType),
          autofireFromMaster(s.autofireFromMaster),
          pageStartEnable(s.pageStartEnable),
          autofireRateHz(s.autofireRateHz)
    {
    }
    void restore(ConsoleSettings& s) const
    {
        s.dotClockType = dotClockType;
        s.autofireFromMaster = autofireFromMaster;
        s.pageStartEnable = pageStartEnable;
        s.autofireRateHz = autofireRateHz;
    }
};

// Autofire from the master board at the rate, endless pages, no page start.
void setUpMasterAutofire(Corvane& console, std::uint32_t rate)
{
    // Has to run before startPrinting so that the jobs start with these settings. The heads' page
    // lengths set here are not part of AutofireSettings.
    ConsoleSettings& s = console.settings;
    s.autofireRateHz = static_cast<float>(rate);
    forMappedHeads(console, [](Head& h) { h.pageLength = 0; });
    s.dotClockType = 0;
    s.autofireFromMaster = true;
    s.pageStartEnable = false;
}

TolmStatus waitForTransfer(std::int32_t timeLimitSeconds)
{
    // Widened before multiplying, since 2147484 seconds already exceed 32 bits in milliseconds.
    // Longer limits are cut to INT32_MAX, and 45 seconds become 45000.
    std::int64_t ms = static_cast<std::int64_t>(timeLimitSeconds) * 1000;
    if (ms > INT32_MAX)
        ms = INT32_MAX;
    // A negative limit becomes 0, which means no limit.
    return tolmWaitForImageTransferCompleteWto(1, static_cast<int>(ms < 0 ? 0 : ms));
}

} // namespace

int kz4PrintSequence(Corvane& console, float xaOffsetMm, std::int32_t skipPaperLoad, std::int32_t skipPaperUnload,
                     std::int32_t fireRateOverrideHz)
{
    ConsoleSettings& s = console.settings;
    if (!console.motionLibraryLoaded) {
        std::printf("mcDll not loaded\n");
        return -1;
    }
    // The pass offsets and the print speed divide by the resolution; refuse before anything moves.
    if (!resolutionUsable("Corvane::kz4PrintSequence", s))
        return -1;
    // Clears a stop left from earlier, which would otherwise fail the first motionDone. From here
    // on a stop ends the sequence at the next motion check.
    stopFlag.store(0);
    int result = callMotion(mcCmds().mcXaMoveToPrint, 0.0f, 0);
    if (!motionDone(result)) {
        std::printf("mcXaMoveToPrint failed: %d\n", result);
        return -1;
    }
    if (skipPaperLoad == 0) {
        result = callMotion(mcCmds().mcLoadPaper);
        if (!motionDone(result)) {
            std::printf("mcLoadPaper failed: %d\n", result);
            return -1;
        }
    }
    // Selects the encoder-position dot clock. Unlike the autofire prints, this sequence does not
    // put the setting back afterwards.
    s.dotClockType = 3;
    // Replaces any crop the operator set, whereas iwmPostPrint keeps one.
    cropToTwiceTheImage(s);
    std::int32_t cropLength = limitImageCrop(s);
    std::uint32_t nonFireLength = 0;
    tolmGetNonFireLength(1, &nonFireLength);
    if (cropLength > 0) {
        // A page is gap, non-fire lead-in and crop, summed in 64 bits: 100 + 1200 + 6600 gives
        // 7900 rows.
        auto pageLength = static_cast<std::int32_t>(s.imageGapPixels + static_cast<std::int64_t>(nonFireLength) +
                                                    cropLength);
        forMappedHeads(console, [&](Head& h) { h.pageLength = pageLength; });
    }
    std::printf("nonFireLengthPixels = %u\n", nonFireLength);
    std::uint32_t rate = printFireRate(fireRateOverrideHz);
    // A rate of 0 would give a sweep speed of 0, so the print ends before the first pass.
    if (rate == 0)
        return -1;

    // At least one pass is printed, even when no pass table is set.
    int passes = s.numPasses > 1 ? s.numPasses : 1;
    for (int pass = 0; pass < passes; ++pass) {
        Pass p = passSettings(s, pass);
        // The same scaled offset drives the X move, in millimetres, and the print start, in
        // micrometres. An offset of 500 um at scale 1 with xaOffsetMm 2 moves X to 2.5 mm.
        float scaledX = p.xOffsetUm * s.xaPosScale;
        result = callMotion(mcCmds().mcXaMoveToPrint, scaledX / 1000.0f + xaOffsetMm, 0);
        if (!motionDone(result)) {
            std::printf("mcXaMoveToPrint failed: %d\n", result);
            return -1;
        }
        if (!printPass(console, pass, p, scaledX, nonFireLength, rate))
            return -1;
    }

    if (skipPaperUnload == 0) {
        bool keepPaper = false;
        if (mcCmds().mcGetPlatformType) {
            int a = 0, b = 0, c = 0;
            // The paper stays loaded only when the platform answers 2 and unload options are
            // enabled. Without the entry the paper is unloaded as usual. The three output values
            // are not used.
            keepPaper = callMotion(mcCmds().mcGetPlatformType, &a, &b, &c) == 2 && s.unloadOptionsEnabled > 0;
        }
        if (!keepPaper && !unloadPaper(s))
            return -1;
    }
    return 0;
}

int iwmPostPrint(Corvane& console, std::int32_t skipPaperUnload)
{
    ConsoleSettings& s = console.settings;
    if (!console.motionLibraryLoaded) {
        std::printf("mcDll not loaded\n");
        return -1;
    }
    if (!resolutionUsable("Corvane::iwmPostPrint", s))
        return -1;
    stopFlag.store(0);
    s.dotClockType = 3;
    // A crop the operator set stays; without one the whole image is printed.
    if (s.imageCropTrail == 0)
        cropToTwiceTheImage(s);
    // Also applies to a crop kept from the operator, which is shortened if it exceeds the image.
    std::int32_t cropLength = limitImageCrop(s);
    std::uint32_t nonFireLength = 0;
    tolmGetNonFireLength(1, &nonFireLength);
    if (cropLength > 0) {
        auto pageLength = static_cast<std::int32_t>(s.imageGapPixels + static_cast<std::int64_t>(nonFireLength) +
                                                    cropLength);
        forMappedHeads(console, [&](Head& h) { h.pageLength = pageLength; });
    }
    std::uint32_t rate = printFireRate(s.kvqFireRate);
    if (rate == 0)
        return -1;
    // Passing index 0 makes printPass start the print jobs. The X offset of this pass still shifts
    // the print start although X itself is not moved.
    Pass p = passSettings(s, 0);
    if (!printPass(console, 0, p, p.xOffsetUm * s.xaPosScale, nonFireLength, rate))
        return -1;
    if (skipPaperUnload == 0 && !unloadPaper(s))
        return -1;
    return 0;
}

int dropMassPrint(Corvane& console, std::int32_t fireRateOverrideHz, std::int32_t timeLimitSeconds,
                  std::int32_t dmTrayYOffsetUm)
{
    ConsoleSettings& s = console.settings;
    // Taken before anything changes. The early returns below come before setUpMasterAutofire, so
    // they have nothing to restore.
    const AutofireSettings saved(s);
    if (!console.motionLibraryLoaded) {
        std::printf("mcDll not loaded\n");
        return -1;
    }
    McCmds& mc = mcCmds();
    // Platform 0 also stands for a library without the platform entry, so the tray status entry is
    // required in that case.
    int platform = 0;
    if (mc.mcGetPlatformType) {
        int a = 0, b = 0, c = 0;
        platform = callMotion(mc.mcGetPlatformType, &a, &b, &c);
    }
    if (platform == 0 && !mc.mcGetDropMassTrayStatus) {
        std::printf("mcCmds.getDropMassTrayStatus() not loaded\n");
        return -1;
    }
    if (!mc.mcMoveHeadToDropMass) {
        std::printf("mcCmds.moveHeadToDropMass() not loaded\n");
        return -1;
    }
    int moved;
    if (platform == 0) {
        if (callMotion(mc.mcGetDropMassTrayStatus) != 1) {
            std::printf("dropMassPrint error: dropMassTray not in position.\n");
            return -1;
        }
        moved = callMotion(mc.mcMoveHeadToDropMass, 1);
    } else {
        // On other platforms the argument is the tray's Y offset, while platform 0 takes 1 for out
        // to the tray and 0 for back.
        moved = callMotion(mc.mcMoveHeadToDropMass, dmTrayYOffsetUm);
    }
    if (!motionDone(moved)) {
        std::printf("error: mcMoveHeadToDropMass(1) failed.\n");
        return -1;
    }
    stopFlag.store(0);
    std::uint32_t rate = printFireRate(fireRateOverrideHz);
    if (rate == 0)
        return -1;
    setUpMasterAutofire(console, rate);
    console.startPrinting(s.reversePrint, 0);
    // A time-out does not return at once, because the head must still travel back and the settings
    // must be restored.
    int result = waitForTransfer(timeLimitSeconds);
    if (result != 0) {
        std::printf("error....drop mass completion timeout\n");
        // The heads would go on jetting while the head travels back over the machine.
        console.stopPrintJobs();
        tolmAutofireStop(1);
    }
    if (platform == 0) {
        moved = callMotion(mc.mcMoveHeadToDropMass, 0);
        if (!motionDone(moved)) {
            std::printf("error: mcMoveHeadToDropMass(0) failed.\n");
            // A failed return move replaces the transfer result, so the caller sees -1 even after
            // a complete print.
            result = -1;
        }
    }
    saved.restore(s);
    return result;
}

int iwmPrint(Corvane& console, std::int32_t timeLimitSeconds)
{
    ConsoleSettings& s = console.settings;
    const AutofireSettings saved(s);
    if (!console.motionLibraryLoaded) {
        std::printf("mcDll not loaded\n");
        return -1;
    }
    // Read before the print and written back after it, so that the autofire print leaves board 1's
    // dot count as it was. Without a saved value the print does not start.
    std::uint32_t pageDotCount = 0;
    CTolm* board = CTolmArray::getInstance().boardByNumber(1);
    if (!board || board->readRegs(reg::kDotCounter, &pageDotCount, 1, "tolmReadTolm") != tolmSuccess) {
        std::printf("tolmReadPageDotCountReg:error..........tolmReadTolm(): Addr: 0x%x\n", reg::kDotCounter);
        std::printf("error....tolmReadPageDotCountReg() failed...\n");
        return -1;
    }
    if (!motionDone(callMotion(mcCmds().mcMoveHeadToIwm))) {
        std::printf("error: moveHeadToIwm() failed.\n");
        return -1;
    }
    stopFlag.store(0);
    std::uint32_t rate = printFireRate(s.kvqFireRate);
    if (rate == 0)
        return -1;
    setUpMasterAutofire(console, rate);
    forMappedHeads(console, [](Head& h) { tolmShowGatheredImages(h.tolmNum); });
    tolmShowPackedImages(0);
    console.startPrinting(s.reversePrint, 0);
    // A time-out is only reported; it does not change the return value, which is the status of the
    // register write below.
    if (waitForTransfer(timeLimitSeconds) != 0)
        std::printf("error....iwm autofire timeout\n");
    else
        std::printf("....iwm autofire complete\n");
    // Runs after a completed transfer as well as after a time-out, and before the dot count is
    // written back.
    tolmAutofireStop(1);
    // The board is looked up again after the print instead of reusing the earlier pointer, and a
    // missing one gives -1.
    board = CTolmArray::getInstance().boardByNumber(1);
    int result = board ? board->writeRegs(reg::kDotCounter, &pageDotCount, 1, "tolmWriteTolm") : -1;
    saved.restore(s);
    return result;
}

int unCapHead(Corvane& console)
{
    if (!console.motionLibraryLoaded)
        return -1;
    return motionDone(callMotion(mcCmds().mcUnCapHead)) ? 0 : -1;
}

int kz4PrintCmd(char*, int* argc, char** argv)
{
    float xaOffsetMm = 0.0f;
    std::int32_t skipPaperLoad = 0;
    std::int32_t skipPaperUnload = 0;
    if (!decodeArgList("Corvane::kz4Print", *argc, argv, 0,
                       {optFloat(xaOffsetMm), optInt(skipPaperLoad), optInt(skipPaperUnload)}))
        return -1;
    // The 0 means no fire-rate override. Only a failed print raises the abort flag; arguments that
    // do not decode return -1 without it.
    if (kz4PrintSequence(*corvane(), xaOffsetMm, skipPaperLoad, skipPaperUnload, 0) == 0)
        return 0;
    abortFlag.store(1);
    return -1;
}

int kz4PrintDropMassCmd(char*, int* argc, char** argv)
{
    std::int32_t fireRateOverrideHz = 0;
    // Used when no limit is typed. An explicit 0 is kept and waits without a limit.
    std::int32_t timeLimitSeconds = 45;
    std::int32_t dmTrayYOffsetUm = 0;
    if (!decodeArgList("Corvane::kz4PrintDropMass", *argc, argv, 0,
                       {optInt(fireRateOverrideHz), optInt(timeLimitSeconds), optInt(dmTrayYOffsetUm)}))
        return -1;
    if (dropMassPrint(*corvane(), fireRateOverrideHz, timeLimitSeconds, dmTrayYOffsetUm) == 0)
        return 0;
    abortFlag.store(1);
    return -1;
}

} // namespace tolm::console
