/*
 * Ties one head position to its board: it handles the board's interrupts, sets up the dot clock
 * and page, gathers images, and reads or writes the head's stored details. tolmNum selects the
 * board in nearly every call, and most operations refuse to run while the head is unmapped.
 * addToPrintBar makes that mapping, after which interrupts can be registered with the Head itself
 * as user data. miscInfo is a cached copy of the head's stored details, refreshed before it is
 * used or changed. The interrupt masks are shared with irqCallback and are therefore accessed
 * atomically.
 */
#include "console/Head.h"

#include "console/ConsoleSettings.h"
#include "console/Corvane.h"

#include "board/DotClockAccess.h"
#include "heads/HeadExportFrame.h"

#include <cstdio>
#include <cstring>

namespace tolm::console {

void printNotMapped(const char* operation)
{
    std::printf("%s:error..............tolm not mapped for this head\n", operation);
}

namespace {

struct IrqText {
    std::uint32_t mask;
    const char* text;
};

// Highest bit first: the order in which several notified bits are reported.
constexpr IrqText kIrqTexts[] = {
    {0x2000000, ": IRQ notification: a head DMA error interrupt has been detected\n"},
    {0x1000000, ": IRQ notification: a head DMA under-run interrupt has been detected\n"},
    {0x400000, ": IRQ notification: a Descriptor FIFO page timeout interrupt has been detected\n"},
    {0x200000, ": IRQ notification: a Descriptor FIFO page completion interrupt has been detected\n"},
    {0x100000, ": IRQ notification: a Descriptor FIFO 'half' full interrupt has been detected\n"},
    {0x40000, ": IRQ notification: a Wave Amp Over Temp fault interrupt has been detected\n"},
    {0x20000, ": IRQ notification: a Wave Gen fault interrupt has been detected\n"},
    {0x10000, ": IRQ notification: a Wave Amp fault interrupt has been detected\n"},
    {0x2000, ": IRQ notification: a Head Serial Ready interrupt has been detected\n"},
    {0x1000, ": IRQ notification: a Head Serial Packet Pending interrupt has been detected\n"},
    {0x200, ": IRQ notification: a qor error interrupt has been detected\n"},
    {0x100, ": IRQ notification: a quarlin heater board fault interrupt has been detected\n"},
    {0x80, ": IRQ notification: a strobe flash interrupt has been detected\n"},
    {0x40, ": IRQ notification: a dot clock PLL error interrupt has been detected\n"},
    {0x20, ": IRQ notification: a dot clock auto-fire enabled interrupt has been detected\n"},
    {0x10, ": IRQ notification: a Page Active interrupt has been detected\n"},
    {0x2, ": IRQ notification: an external sequenceDotClock interrupt has been detected\n"},
    {0x1, ": IRQ notification: an external sequencePageStart interrupt has been detected\n"},
};

const char* headTypeName(std::uint32_t type)
{
    switch (type) {
    case 0: return "(Brantor)";
    case 1: return "(Quarlin)";
    case 2: return "(Velden)";
    default: return "(unknown)";
    }
}

struct VersionWord {
    int a, b, c, d;
};
// Unpacks 16, 8, 3 and 5 bits from the top down: 0x00010243 gives 1, 2, 2, 3 and prints as
// 1.2.2.3.
VersionWord versionOf(std::uint32_t v)
{
    return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 5) & 7),
            static_cast<int>(v & 0x1F)};
}

struct BuildDate {
    int year, month, day, hour, minute;
};
// Unpacks 12 bits of year, 4 of month, 5 of day, 5 of hour and 6 of minute. 0x7E837A9E gives 2024,
// 3, 15, 10, 30, printed as 2024-03-15.10:30.
BuildDate buildDateOf(std::uint32_t d)
{
    return {static_cast<int>(d >> 20), static_cast<int>((d >> 16) & 0xF), static_cast<int>((d >> 11) & 0x1F),
            static_cast<int>((d >> 6) & 0x1F), static_cast<int>(d & 0x3F)};
}

} // namespace

// Receives the fired bits with the Head that registered as userData; a null userData is ignored.
int irqCallback(std::int32_t, std::uint32_t firedBits, void* userData)
{
    auto* head = static_cast<Head*>(userData);
    if (!head)
        return 0;
    // The PLL check uses its own mask, so a lost lock stops the print jobs even when nobody asked
    // to be notified of that bit.
    if (firedBits & head->pllMaskRising.load()) {
        std::printf("PLL lost lock.\n");
        corvane()->stopPrintJobs();
    }
    // Drops bits registered just for the PLL check. With 0x42 fired and 0x2 in the rising mask,
    // 0x2 alone is reported.
    const std::uint32_t notified = firedBits & (head->irqMaskRising.load() | head->irqMaskFalling.load());
    if (notified == 0)
        return 0;
    std::printf("irqCallback() 0x%.8x \n", notified);
    // Each matching bit prints its own line; a bit without a row shows up in the hexadecimal value
    // above and nowhere else.
    for (const IrqText& row : kIrqTexts)
        if (notified & row.mask)
            std::printf("Tolm %d%s", head->tolmNum, row.text);
    std::fflush(stdout);
    return 0;
}

Head::Head(std::int32_t printResDpi) : headPrintResDpi(printResDpi)
{
}

Head::~Head()
{
    if (isMapped()) {
        repeatSeqStart = 1;
        repeatSeqStop = 0;
        tolmClearGatheredImages(tolmNum);
        tolmStopPrintJob(tolmNum);
        // Cleared before the handler is removed, so a callback that tests the mask from now on
        // does not stop the print jobs on account of this bit while the Head is going away.
        pllMaskRising.fetch_and(~kPllErrorBit);
        // Returns only after a callback in flight on this board has finished, so no interrupt reaches the
        // released object.
        tolmSetIrqHandler(tolmNum, &irqCallback, 0, 0, nullptr);
    }
}

// For an unmapped head the status returned is the tolmNum value itself, and the masks stay as they
// were.
TolmStatus Head::registerIrqCallback(std::uint32_t riseMask, std::uint32_t fallMask)
{
    if (!isMapped())
        return static_cast<TolmStatus>(tolmNum);
    // The masks are stored before the handler is installed because irqCallback filters by them and
    // may run as soon as it is registered.
    irqMaskRising.store(riseMask);
    irqMaskFalling.store(fallMask);
    return tolmSetIrqHandler(tolmNum, &irqCallback, riseMask, fallMask, this);
}

// Registers the notification and PLL bits together: 0x10 and 0x40 make 0x50. The stored
// notification masks are left alone, so the added PLL bits are not reported as notifications.
// tolmNum must already name a board, as this is not tested here.
TolmStatus Head::registerWithPllMasks(bool includeFallingPll)
{
    const std::uint32_t falling = irqMaskFalling.load() | (includeFallingPll ? pllMaskFalling.load() : 0);
    return tolmSetIrqHandler(tolmNum, &irqCallback, irqMaskRising.load() | pllMaskRising.load(), falling, this);
}

// False covers both a board without a head object and a failed read; callers decide whether the
// cached values will do.
bool Head::refreshMiscInfo(const char* caller)
{
    CHead* head = lookupHead(tolmNum);
    if (!head)
        return false;
    return head->getHcdMiscInfo(&miscInfo, caller) == tolmSuccess;
}

// Works on the given board number and not on tolmNum, so a board that is not mapped to a print bar
// can be shown too.
void Head::showHw(std::int32_t boardNumber)
{
    if (printBar >= 1)
        std::printf("TolmNum %d PrintBar %d Head %d\n", boardNumber, printBar, headPos);
    else
        std::printf("TolmNum %d (NOT mapped)\n", boardNumber);
    u32 info[5] = {};
    if (tolmGetVersionInfo(boardNumber, info) != tolmSuccess) {
        std::printf("Head::showHw:error..........tolmGetVersionInfo(%d)\n", boardNumber);
        return;
    }
    const VersionWord board = versionOf(info[0]);
    const BuildDate boardDate = buildDateOf(info[1]);
    std::printf("    TolmVersion: %d.%d.%d.%d BuildDate: %d-%02d-%02d.%02d:%02d HeadType: %d%s\n", board.a, board.b,
                board.c, board.d, boardDate.year, boardDate.month, boardDate.day, boardDate.hour, boardDate.minute,
                static_cast<int>(info[2]), headTypeName(info[2]));
    const char* serial = "";
    CHead* head = lookupHead(boardNumber);
    if (head && head->getHcdMiscInfo(&miscInfo, "Head::showHw") == tolmSuccess)
        serial = miscInfo.serial;
    // The meaning of info[3] depends on the head type: for type 0 it is a packed version with a
    // build date in info[4], for the others a plain number.
    if (info[2] == 0) {
        const VersionWord hv = versionOf(info[3]);
        const BuildDate hd = buildDateOf(info[4]);
        std::printf("    HeadVersion: %d.%d.%d.%d BuildDate: %d-%02d-%02d.%02d:%02d   S/N: %s\n", hv.a, hv.b, hv.c,
                    hv.d, hd.year, hd.month, hd.day, hd.hour, hd.minute, serial);
    } else {
        std::printf("    HeadPldVersion: %d   S/N: %s\n", static_cast<int>(info[3]), serial);
    }
}

void Head::configPageAndDotClock(bool reverse, std::int32_t startOffset, const ConsoleSettings& settings)
{
    if (!isMapped())
        return;
    DotClockConfig config{};
    config.type = settings.dotClockType;
    config.fAutofireFreqHz = settings.autofireRateHz;
    config.bAutoFireFromMasterTolm = settings.autofireFromMaster ? 1 : 0;
    config.fEncoderResolution = settings.encoderResCountsPerInch;
    config.uPrintResDpi = static_cast<u32>(settings.printResDpi);
    config.bEnablePageStart = settings.pageStartEnable ? 1 : 0;
    config.bEnablePageStop = settings.pageStopEnable ? 1 : 0;
    config.bWaveAmpPresent = waveAmpPresent;
    config.bHeadReadyOverride = settings.headReadyOverride ? 1 : 0;
    tolmSetupDotclockX(tolmNum, &config);

    // Single precision throughout, as the boards have always been set up.
    const float dpi = static_cast<float>(headPrintResDpi);
    // Micrometres become dots at 25400 per inch: 2540 um at 600 dpi gives 60 dots.
    const float yOffsetDots = static_cast<float>(reverse ? headOffsetRevUm : headOffsetFwdUm) * dpi / 25400.0f;
    float pageActiveDots = static_cast<float>(reverse ? pageActiveOffsetRevUm : pageActiveOffsetFwdUm) * dpi / 25400.0f;
    // Dot clock type 3 replaces the page position: it comes from the console's print start plus
    // startOffset and is converted to encoder counts, not dots. A start of 25000 um with an offset
    // of 400 gives one inch, hence exactly encoderResCountsPerInch. For other types startOffset
    // has no effect.
    if (settings.dotClockType == 3) {
        const std::int32_t startUm = (reverse ? settings.printStartRevUm : settings.printStartFwdUm) + startOffset;
        pageActiveDots = static_cast<float>(startUm) * settings.encoderResCountsPerInch / 25400.0f;
    }
    tolmConfigPage(tolmNum, pageActiveDots, yOffsetDots, pageLength, pageChainDriveMode);
}

// Both print directions start with the same offsets. tolmNum has to be set before refreshMiscInfo,
// which looks the head up by it. The results of the refresh and of the library call are not passed
// on; the answer is 0.
int Head::addToPrintBar(std::int32_t printBarNum, std::int32_t headPosition, std::int32_t boardNumber,
                        std::int32_t pageActiveOffsetUm, std::int32_t headOffsetUm, std::int32_t pageLengthPixels,
                        std::int32_t chainDriveMode)
{
    headOffsetFwdUm = headOffsetRevUm = headOffsetUm;
    pageActiveOffsetFwdUm = pageActiveOffsetRevUm = pageActiveOffsetUm;
    pageLength = pageLengthPixels;
    pageChainDriveMode = chainDriveMode;
    tolmNum = boardNumber;
    headPos = headPosition;
    printBar = printBarNum;
    refreshMiscInfo("Head::addToPrintBar");
    tolmAddHeadToPrintBar(printBarNum, headPosition, boardNumber, 1, 1, 0);
    return 0;
}

int Head::gather(std::int32_t colOffset, std::int32_t firstHeadCol, std::int32_t lastHeadCol, std::int32_t yOffset,
                 bool reversePrint, std::uint32_t* jetsPerColour)
{
    if (!isMapped()) {
        std::printf("Head::gather:error.............Color %d Head %d is not mapped to a TOLM\n", printBar, headPos);
        return -1;
    }
    tolmGatherImage(tolmNum, colOffset, firstHeadCol, lastHeadCol, yOffset, headPrintResDpi, reversePrint);
    refreshMiscInfo("Head::gather"); // a failed refresh keeps the cached value
    if (jetsPerColour)
        *jetsPerColour = static_cast<std::uint32_t>(miscInfo.jetsPerRow);
    return 0;
}

// Hands out a pointer into miscInfo, not a copy: it is valid as long as the Head lives, and its
// text changes with a later refresh. For an unmapped head *text is left untouched, so the caller
// must set it beforehand.
void Head::getSerialNumber(char** text)
{
    if (!isMapped()) {
        printNotMapped("Head::getSerialNumber");
        return;
    }
    refreshMiscInfo("Head::getSerialNumber"); // a failed refresh keeps the cached number
    *text = miscInfo.serial;
}

// setHcdMiscInfo takes the whole structure, so it is read first and one field changed; a failed
// read ends here rather than writing back stale fields. A null text just prints the old number.
void Head::setSerialNumber(const char* text)
{
    if (!isMapped()) {
        printNotMapped("Head::setSerialNumber");
        return;
    }
    if (!refreshMiscInfo("Head::setSerialNumber"))
        return;
    std::printf("old serialNumber: %s\n", miscInfo.serial);
    if (!text)
        return;
    std::snprintf(miscInfo.serial, sizeof miscInfo.serial, "%s", text); // at most 19 characters
    std::printf("new serialNumber: %s\n", miscInfo.serial);
    if (CHead* head = lookupHead(tolmNum))
        head->setHcdMiscInfo(&miscInfo);
}

// Reads, changes and writes back the whole structure in the same way as setSerialNumber.
void Head::setNumColors(std::int32_t numColors)
{
    if (!isMapped()) {
        printNotMapped("Head::setNumColors");
        return;
    }
    if (!refreshMiscInfo("Head::setNumColors"))
        return;
    miscInfo.rowCount = numColors; // the calibration model keeps the colour count with the row count
    if (CHead* head = lookupHead(tolmNum))
        head->setHcdMiscInfo(&miscInfo);
}

} // namespace tolm::console
