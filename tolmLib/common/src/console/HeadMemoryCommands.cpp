// Head calibration data, manufacturing code, board and head FPGA, PCIe disconnect and the test settings
// (trace level, hardware provisioning, test mode, non-fire insert).

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/FpgaFileCheck.h"
#include "console/HardwareLocks.h"

#include "board/TraceLog.h"
#include "heads/HeadExportFrame.h"
#include "heads/ProvisionMask.h"
#include "images/Gather.h"

#include <cstring>
#include <iostream>

namespace tolm::console {

// The common start of the per-head commands: count, decoding, validation; the mapped Head, or null after the
// not-mapped message (none when notMappedWho is null and headless is false).
Head* Corvane::mappedHeadForCommand(const char* who, int argc, char** argv, int required,
                                    std::initializer_list<ArgSlot> slots, std::int32_t& printBarNum,
                                    std::int32_t& headPosition, const char* notMappedWho)
{
    // The slots are built from the same variables that arrive here as printBarNum and
    // headPosition, so decoding has to run before they are validated and used to pick the head.
    if (!decodeArgList(who, argc, argv, required, slots))
        return nullptr;
    if (!validatePbHd(who, printBarNum, headPosition))
        return nullptr;
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped()) {
        // A null notMappedWho does not silence the message; it selects the fixed text without a
        // caller's name. readHcdFromHead uses that form.
        if (notMappedWho)
            printNotMapped(notMappedWho);
        else
            std::printf("error..............tolm not mapped for this head\n");
        std::fflush(stdout);
        return nullptr;
    }
    return h;
}

// Returns -1 when the arguments or the head are refused. A return of 0 means only that the load
// was called; its outcome is not part of the return value.
int Corvane::loadHcdFromFile(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    Head* h = mappedHeadForCommand("Corvane::loadHcdFromFile", *argc, argv, 3,
                                   {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}, printBarNum,
                                   headPosition, "Head::loadHcdFromFile");
    if (!h)
        return -1;
    // Holds this head's model lock until the function returns, so the shadow data is not changed
    // while other code holding the same lock works on it. The lock is chosen by tolmNum, which is
    // why the head must be resolved first.
    std::lock_guard model(headModelLock(h->tolmNum));
    tolmLoadShadowHcdFromFile(h->tolmNum, fileName);
    return 0;
}

int Corvane::readHcdFromHead(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    Head* h = mappedHeadForCommand("Corvane::readHcdFromHead", *argc, argv, 2,
                                   {reqInt(printBarNum), reqInt(headPosition)}, printBarNum, headPosition, nullptr);
    if (!h)
        return -1;
    std::lock_guard model(headModelLock(h->tolmNum));
    tolmLoadShadowHcdFromHead(h->tolmNum);
    return 0;
}

int Corvane::showHeadHcd(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    // Stays null when no section is given, and the null is passed on to tolmShowHeadHcd as it is.
    char* section = nullptr;
    Head* h = mappedHeadForCommand("Corvane::showHeadHcd", *argc, argv, 2,
                                   {reqInt(printBarNum), reqInt(headPosition), optText(section)}, printBarNum,
                                   headPosition, "Head::showHeadHcd");
    if (!h)
        return -1;
    std::lock_guard model(headModelLock(h->tolmNum));
    tolmShowHeadHcd(h->tolmNum, section);
    return 0;
}

int Corvane::showMfgCode(char*, int* argc, char** argv)
{
    const char* who = "Corvane::showMfgCode";
    // -1 marks a number as not given, which selects the loop over all heads below.
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    float code = 0.0f;
    // Both numbers are needed to pick one head. With 2 and -1, for example, the 2 is ignored and
    // every mapped head is listed.
    if (printBarNum != -1 && headPosition != -1) {
        Head* h = nullptr;
        if (!getValidHead(who, printBarNum, headPosition, &h))
            return -1;
        if (tolmGetMfgCode(h->tolmNum, &code) == tolmSuccess)
            std::cout << "Tolm " << h->tolmNum << " Mfg. code: " << code << '\n';
        else
            std::cout << "Tolm " << h->tolmNum << " error.....unable to read Mfg. code.";
        std::cout << std::flush;
        return 0;
    }
    // Slots are numbered from 1 up to and including kHeadSlots, so a loop from 0 would ask for a
    // slot outside that range.
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        // Unmapped slots are passed over without a message, so with no head mapped the command
        // prints nothing and still returns 0.
        if (!h->isMapped())
            continue;
        // Cleared for each head so that the value read from the slot before is not carried into
        // this call.
        code = 0.0f;
        if (tolmGetMfgCode(h->tolmNum, &code) == tolmSuccess)
            std::cout << "Tolm " << h->tolmNum << " Mfg. code: " << code << '\n';
        else
            std::cout << "error.....unable to read Mfg. code.";
    }
    std::cout << std::flush;
    return 0;
}

int Corvane::flashTolmFpgaFromFile(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    Head* h = mappedHeadForCommand("Corvane::flashTolmFpgaFromFile", *argc, argv, 3,
                                   {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}, printBarNum,
                                   headPosition, "Head::flashTolmFpgaFromFile");
    if (!h)
        return -1;
    // The check comes before the announcement and the flash call, so a file that fails it leaves
    // the FPGA untouched and the command returns -1.
    if (!fpgaFileFitForFlash(fileName))
        return -1;
    std::printf("\nProceeding with TOLM fpga flash operation.\n");
    std::fflush(stdout);
    tolmFlashFpgaFromFile(h->tolmNum, fileName);
    return 0;
}

int Corvane::verifyTolmFpgaFromFile(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    Head* h = mappedHeadForCommand("Corvane::verifyTolmFpgaFromFile", *argc, argv, 3,
                                   {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}, printBarNum,
                                   headPosition, "Head::verifyTolmFpgaFromFile");
    if (!h)
        return -1;
    tolmVerifyFpgaFromFile(h->tolmNum, fileName);
    return 0;
}

// Shared body of the four head FPGA commands: flash chooses between writing and verifying, golden
// is handed through to the head. Returns -1 only for arguments that fail decoding or validation;
// the TolmStatus of the operation itself is not passed on, so an unmapped head still gives 0.
int Corvane::headFpgaCommand(const char* who, int argc, char** argv, bool flash, bool golden)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition); // the operation reports an unmapped head itself
    if (flash)
        h->flashHeadFpgaFromFile(fileName, golden);
    else
        h->verifyHeadFpgaFromFile(fileName, golden);
    return 0;
}

int Corvane::flashHeadFpgaFromFile(char*, int* argc, char** argv)
{
    return headFpgaCommand("Corvane::flashHeadFpgaFromFile", *argc, argv, true, false);
}

int Corvane::flashHeadFpgaGoldenFromFile(char*, int* argc, char** argv)
{
    return headFpgaCommand("Corvane::flashHeadFpgaGoldenFromFile", *argc, argv, true, true);
}

int Corvane::verifyHeadFpgaFromFile(char*, int* argc, char** argv)
{
    return headFpgaCommand("Corvane::verifyHeadFpgaFromFile", *argc, argv, false, false);
}

int Corvane::verifyHeadFpgaGoldenFromFile(char*, int* argc, char** argv)
{
    return headFpgaCommand("Corvane::verifyHeadFpgaGoldenFromFile", *argc, argv, false, true);
}

int Corvane::configPCIeDisconnect(char*, int* argc, char** argv)
{
    const char* who = "Corvane::configPCIeDisconnect";
    std::int32_t printBarNum = 0, headPosition = 0, timeoutUs = 0, enableMask = 0;
    // All four arguments are required, so addressing every head takes an explicit -1 for the print
    // bar or the head position.
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(timeoutUs), reqInt(enableMask)}))
        return -1;
    // One -1 is enough to leave the single-head path. The timeout and mask then go unchanged to
    // each mapped head in slot order, and the status of those calls is not collected.
    if (printBarNum != -1 && headPosition != -1) {
        Head* h = nullptr;
        if (!getValidHead(who, printBarNum, headPosition, &h))
            return -1;
        tolmConfigPCIeDisconnect(h->tolmNum, timeoutUs, enableMask);
        return 0;
    }
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            tolmConfigPCIeDisconnect(h->tolmNum, timeoutUs, enableMask);
    }
    return 0;
}

int Corvane::setTestMode(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0, mode = 0;
    Head* h = mappedHeadForCommand("Corvane::setTestMode", *argc, argv, 3,
                                   {reqInt(printBarNum), reqInt(headPosition), reqInt(mode)}, printBarNum, headPosition,
                                   "Head::setTestMode");
    if (!h)
        return -1;
    // Only the Head object's field changes here; this command makes no call to the board, so the
    // mode matters to code that reads the field later.
    h->testMode = mode;
    return 0;
}

int Corvane::setVerboseLevel(char*, int* argc, char** argv)
{
    std::int32_t level = 0;
    if (!decodeArgList("Corvane::setVerboseLevel", *argc, argv, 1, {reqInt(level)}))
        return -1;
    tolmSetTraceLevel(level);
    std::fflush(stdout);
    return 0;
}

int Corvane::setHwProvisionMask(char*, int* argc, char** argv)
{
    std::int32_t mask = 0;
    if (!decodeArgList("Corvane::setHwProvisionMask", *argc, argv, 1, {reqInt(mask)}))
        return -1;
    // -1 asks for the list of bits and leaves the stored mask alone, so the pattern with all 32
    // bits set cannot be stored by this command. Other values are bit sums: 5 is 1 + 4,
    // SKIP_WAVEFORM_LOAD with SKIP_Y_NORM_LOAD.
    if (mask == -1) {
        std::printf("Mask values:\n"
                    "    SKIP_WAVEFORM_LOAD    (1 << 0)\n"
                    "    SKIP_NORM_LOAD        (1 << 1)\n"
                    "    SKIP_Y_NORM_LOAD      (1 << 2)\n"
                    "    SKIP_PATTERN_RAM_LOAD (1 << 3)\n"
                    "    SKIP_OFFSET_RAM_LOAD  (1 << 4)\n");
        std::fflush(stdout);
        return 0;
    }
    TraceLog& trace = TraceLog::instance();
    trace.entry("tolmSetHwProvisionMask", "%d", mask);
    std::printf("%s(%d)\n", "tolmSetHwProvisionMask", mask);
    std::fflush(stdout);
    // Replaces the whole mask and does not add to it: storing 4 after 1 leaves only bit 2 set, and
    // 0 clears every skip.
    provisionMask().store(static_cast<std::uint32_t>(mask));
    trace.exit(tolmSuccess);
    return 0;
}

int Corvane::setNonFireInsert(char*, int* argc, char** argv)
{
    // The default pattern of -1 becomes 0xFFFFFFFF as an unsigned word, so its lowest bit is set
    // and it passes the check below when only a bit count is given.
    std::int32_t bitCount = 0, pattern = -1, offset = 0;
    if (!decodeArgList("Corvane::setNonFireInsert", *argc, argv, 1,
                       {reqInt(bitCount), optInt(pattern), optInt(offset)}))
        return -1;
    const auto patternWord = static_cast<std::uint32_t>(pattern);
    if (bitCount > 0) {
        // The first bit is the lowest one: 0x5 is accepted, 0x6 is refused. The test applies only
        // when inserting is enabled, and it returns before any head or shared setting has been
        // changed.
        if ((patternWord & 1u) == 0) {
            std::printf("invalid pattern (0x%08x), first bit must be 1\n", patternWord);
            std::fflush(stdout);
            return -1;
        }
        std::printf("Overwrite images with %d nonFire bits using pattern: 0x%08x\n", bitCount, patternWord);
    } else {
        std::printf("nonFire insert disabled\n");
    }
    std::fflush(stdout);
    TraceLog& trace = TraceLog::instance();
    const char* name = "tolmConfigNonFireInsert";
    // A count of zero or below also runs through this loop, because disabling has to reach each
    // mapped head as well.
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (!h->isMapped())
            continue;
        trace.entry(name, "%d, 0x%08x, %d", bitCount, patternWord, offset);
        trace.echo(name, "%d, 0x%08x, %d", bitCount, patternWord, offset);
        CHead* headObject = lookupHead(h->tolmNum);
        if (!headObject) {
            // Every trace entry needs its exit, so the failure is recorded before moving on. One
            // head without an object does not stop the others, and the command still returns 0.
            trace.exit(tolmFailure);
            continue;
        }
        const std::uint8_t enable = bitCount > 0 ? 1 : 0;
        {
            // The inner block limits the lock to the head object's own change; it is released
            // before the shared insert settings are written.
            std::lock_guard model(headModelLock(h->tolmNum));
            headObject->configNonFire(enable, enable, 0);
        }
        Gather::instance();
        NonFireInsert& insert = NonFireInsert::instance();
        // These settings live in one shared instance, not per head, so each successful pass writes
        // the same three values again. If no mapped head has a head object, they keep what an
        // earlier command stored. When disabling, the count is stored as given, zero or negative.
        insert.patternBitCount = bitCount;
        insert.pattern = patternWord;
        insert.nonFireInsertOffset = offset;
        trace.exit(tolmSuccess);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace tolm::console
