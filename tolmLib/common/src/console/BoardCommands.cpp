// Board discovery, head mapping and the dot-clock and encoder settings: discoverHw, setMasterPc, mapTolm,
// mapTolmX, showTolmMap, configHead, setPrintBarRes, setDotClockSource, setEncoderRes, setEncoderPos,
// dispEncoderPos, showHw.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/HardwareLocks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolm::console {

// Bad arguments are the one case that returns -1. Closing or finding boards never changes the
// result, so callers learn the outcome from settings.numBoards.
int Corvane::discoverHw(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::discoverHw", *argc, argv, 0, {}))
        return -1;
    // The heads let go while their boards are still open, because tolmCloseAllBoards below takes
    // the drivers away. On the first call boardsOpened is false, and both this step and the close
    // are skipped.
    if (settings.boardsOpened && settings.numBoards > 0)
        resetHeads(); // drops every mapping; each Head detaches from its board's interrupts
    // The jetstack recording and the ink dosing pause while the boards are released and found again.
    std::unique_lock lock(hardwareLock());
    if (settings.boardsOpened && settings.numBoards > 0) {
        if (tolmCloseAllBoards() != tolmSuccess)
            std::printf("Error closing TOLM board drivers\n");
        // The count drops to 0 even when closing failed, so mapHead accepts no board number until
        // the new count is stored.
        settings.numBoards = 0;
    }
    settings.boardsOpened = true;
    // Starting at 0 means that a failed tolmInitAllBoards which writes nothing leaves the console
    // with no boards rather than a stale count.
    u32 found = 0;
    TolmStatus status = tolmInitAllBoards(&found, settings.masterPc);
    settings.numBoards = static_cast<std::int32_t>(found);
    if (status == tolmSuccess && found == 0)
        std::printf("No boards were found.\n");
    return 0;
}

// Without an argument the flag becomes true; 0 clears it and any other number, negative ones
// included, sets it. discoverHw hands the stored flag to tolmInitAllBoards, so a change reaches
// board initialisation with the next discovery.
int Corvane::setMasterPc(char*, int* argc, char** argv)
{
    std::int32_t value = 1;
    if (!decodeArgList("Corvane::setMasterPc", *argc, argv, 0, {optInt(value)}))
        return -1;
    settings.masterPc = value != 0;
    return 0;
}

// Shared body of mapTolm and mapTolmX. The first three arguments mean the same in both, but the
// fourth does not: with general set it is the fourth value of addToPrintBar, otherwise it is a Y
// offset that goes in as the fifth. Every check comes before the lock and the change, so a refused
// command leaves the mapping as it was.
int Corvane::mapHead(const char* who, bool general, int argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0, boardNumber = 0;
    std::int32_t first = 0, headOffset = 0, pageLengthPixels = 0, chainDriveMode = 0;
    bool decoded = general
                       ? decodeArgList(who, argc, argv, 3,
                                       {reqInt(printBarNum), reqInt(headPosition), reqInt(boardNumber), optInt(first),
                                        optInt(headOffset), optInt(pageLengthPixels), optInt(chainDriveMode)})
                       : decodeArgList(who, argc, argv, 3,
                                       {reqInt(printBarNum), reqInt(headPosition), reqInt(boardNumber), optInt(first)});
    if (!decoded)
        return -1;
    if (printBarNum < 1 || headPosition < 1) {
        std::printf(general ? "%s:error.....invalid pbNum/hdPos: %d %d\n"
                            : "%s:error.....invalid pbNum / hdPos: %d / %d\n",
                    who, printBarNum, headPosition);
        return -1;
    }
    // Board numbers count from 1. After a discovery that found 2 boards, 1 and 2 pass and 3 is
    // refused; before any discovery the count is 0 and every number is refused.
    if (boardNumber < 1 || boardNumber > settings.numBoards) {
        std::printf("%s:error.....invalid tolmNum: %d S/B 1 thru %d\n", who, boardNumber, settings.numBoards);
        return -1;
    }
    // The slot follows from the board number, not from the bar and position, so mapping a board
    // again works on the same Head.
    Head* target = headSlot(boardNumber);
    std::unique_lock lock(hardwareLock()); // the console's threads read the mapping
    if (general) {
        // The general form turns negative values into 0 without a message, whereas the short form
        // below warns first.
        auto notNegative = [](std::int32_t value) { return value < 0 ? 0 : value; };
        target->addToPrintBar(printBarNum, headPosition, boardNumber, notNegative(first), notNegative(headOffset),
                              notNegative(pageLengthPixels), notNegative(chainDriveMode));
        return 0;
    }
    std::int32_t yOffsetUm = first;
    if (yOffsetUm < 0) {
        std::printf("%s:warning.....invalid yOffsetUm: %d S/B >= 0 setting to 0\n", who, yOffsetUm);
        yOffsetUm = 0;
    }
    // "mapTolm 1 2 3 500" passes (1, 2, 3, 0, 500, 0, 0), while "mapTolmX 1 2 3 500" passes (1, 2,
    // 3, 500, 0, 0, 0).
    target->addToPrintBar(printBarNum, headPosition, boardNumber, 0, yOffsetUm, 0, 0);
    return 0;
}

int Corvane::mapTolm(char*, int* argc, char** argv)
{
    return mapHead("Corvane::mapTolm", false, *argc, argv);
}

int Corvane::mapTolmX(char*, int* argc, char** argv)
{
    return mapHead("Corvane::mapTolmX", true, *argc, argv);
}

int Corvane::showTolmMap(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::showTolmMap", *argc, argv, 0, {}))
        return -1;
    // The walk covers every slot instead of stopping at numBoards; a tolmNum of 0 or less marks a
    // slot without a mapping.
    for (int number = 1; number <= kHeadSlots; ++number) {
        const Head* h = headSlot(number);
        if (h->tolmNum <= 0)
            continue;
        std::printf("PrintBar %d Head %d TolmNum %d, pageActiveOffsetFwdUm %d, pageActiveOffsetRevUm %d, "
                    "headOffsetFwdUm %d, headOffsetRevUm %d, pageLength %d, pageChainDriveMode %d\n",
                    h->printBar, h->headPos, h->tolmNum, h->pageActiveOffsetFwdUm, h->pageActiveOffsetRevUm,
                    h->headOffsetFwdUm, h->headOffsetRevUm, h->pageLength, h->pageChainDriveMode);
    }
    std::printf("\n");
    // Buffered lines go out before the library call, so anything it prints comes after them.
    std::fflush(stdout);
    tolmShowPrintBar(0);
    return 0;
}

int Corvane::configPbHead(char*, int* argc, char** argv)
{
    const char* who = "Corvane::configPbHead";
    // These initial values stand for arguments left out: both first columns default to 1 and
    // lastHdCol to 0.
    std::int32_t printBarNum = 0, headPosition = 0, firstPbCol = 1, firstHdCol = 1, lastHdCol = 0;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(firstPbCol), optInt(firstHdCol),
                        optInt(lastHdCol)}))
        return -1;
    if (printBarNum < 1 || headPosition < 1) {
        std::printf("%s:error.....invalid pbNum/hdPos: %d %d\n", who, printBarNum, headPosition);
        return -1;
    }
    // Column 0 is accepted although the default is 1; only negative first columns are refused.
    if (firstPbCol < 0 || firstHdCol < 0) {
        std::printf("%s:error.....invalid firstPbCol/firstHdCol: %d %d\n", who, firstPbCol, firstHdCol);
        return -1;
    }
    tolmConfigPrintBarHead(printBarNum, headPosition, firstPbCol, firstHdCol, lastHdCol);
    return 0;
}

// Both arguments are optional. A bare command passes 0.0 dpi for bar number 0 and puts the setting
// back to its value at load.
int Corvane::setPrintBarRes(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setPrintBarRes";
    float dpi = 0.0f;
    std::int32_t printBarNum = 0;
    if (!decodeArgList(who, *argc, argv, 0, {optFloat(dpi), optInt(printBarNum)}))
        return -1;
    if (dpi < 0.0f) {
        std::printf("%s:error.....invalid param pbResDpi: %g S/B >= 0.0.\n", who, static_cast<double>(dpi));
        return -1;
    }
    if (printBarNum < 0) {
        std::printf("%s:error.....invalid param pbNum: %d S/B >= 0.\n", who, printBarNum);
        return -1;
    }
    settings.printBarXResDpi = dpi;
    tolmSetPrintBarRes(printBarNum, dpi);
    return 0;
}

// Sets the clock type and, for the two autofire words, where autofire comes from. An unknown word
// changes neither setting.
int Corvane::setDotClockSource(char*, int* argc, char** argv)
{
    char* word = nullptr;
    if (!decodeArgList("Corvane::setDotClockSource", *argc, argv, 1, {reqText(word)}))
        return -1;
    struct Source {
        const char* word;
        std::int32_t type;
        int fromMaster; // -1 unchanged
    };
    // Both autofire words store type 0 and differ only in the flag: "autofire" clears
    // autofireFromMaster and "autofireMaster" sets it. The -1 rows leave the flag at its last
    // value.
    static constexpr Source kSources[] = {
        {"external", 2, -1},   {"encoder", 1, -1}, {"encoderDelay", 4, -1},
        {"encoderPos", 3, -1}, {"autofire", 0, 0}, {"autofireMaster", 0, 1},
    };
    for (const Source& source : kSources) {
        // The whole word must match, including case, so "encoder" is not taken for "encoderPos"
        // and the order of the rows does not matter.
        if (std::strcmp(word, source.word) != 0)
            continue;
        settings.dotClockType = source.type;
        if (source.fromMaster >= 0)
            settings.autofireFromMaster = source.fromMaster != 0;
        return 0;
    }
    std::printf("Corvane::setDotClockSource:error.........invalid dotClockSource: %s", word);
    return -1;
}

// The comparison is negated so that NaN, which is not greater than anything, is refused too;
// isfinite then stops infinity. A refused value leaves the old resolution in place.
int Corvane::setEncoderRes(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setEncoderRes";
    float resolution = 0.0f;
    if (!decodeArgList(who, *argc, argv, 1, {reqFloat(resolution)}))
        return -1;
    // dispEncoderPos and every print start divide by it.
    if (!(resolution > 0.0f) || !std::isfinite(resolution)) {
        std::printf("%s:error.....invalid encoderRes: %f S/B > 0.0\n", who, static_cast<double>(resolution));
        return -1;
    }
    settings.encoderResCountsPerInch = resolution;
    std::printf("Encoder resolution set to %f countsPerInch\n", static_cast<double>(resolution));
    return 0;
}

int Corvane::setEncoderPos(char*, int* argc, char** argv)
{
    std::int32_t counts = 0;
    if (!decodeArgList("Corvane::setEncoderPos", *argc, argv, 1, {reqInt(counts)}))
        return -1;
    // The position is set on board 1, the same board dispEncoderPos reads.
    tolmSetEncoderPos(1, counts);
    return 0;
}

int Corvane::dispEncoderPos(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::dispEncoderPos", *argc, argv, 0, {}))
        return -1;
    u32 counts = 0;
    tolmGetEncoderPos(1, &counts);
    // The counter arrives unsigned; read as signed, a position below zero shows as negative, for
    // example 0xFFFFFFFF as -1.
    const auto signedCounts = static_cast<std::int32_t>(counts);
    // The factor 0.25 makes four counts equal one unit of the resolution. With encoderRes 500,
    // 2000 counts give 2000 / 500 * 0.25 = 1 inch, or 25.4 mm. The division relies on
    // setEncoderRes keeping the resolution above zero.
    const float inches = static_cast<float>(signedCounts) / settings.encoderResCountsPerInch * 0.25f;
    const float millimetres = inches * 25.4f;
    std::printf("EncoderPos(tolm %d) = %d counts, %6.3f inches, %6.3f mM\n", 1, signedCounts,
                static_cast<double>(inches), static_cast<double>(millimetres));
    return 0;
}

int Corvane::showHw(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::showHw", *argc, argv, 0, {}))
        return -1;
    // Two limits hold: the boards found, and the slots headSlot can serve. With no boards the
    // command prints nothing and still returns 0.
    for (int board = 1; board <= settings.numBoards && board <= kHeadSlots; ++board)
        headSlot(board)->showHw(board);
    return 0;
}

} // namespace tolm::console
