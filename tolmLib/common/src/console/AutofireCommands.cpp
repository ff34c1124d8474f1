// Autofire and camera/strobe commands: the autofire rate and its two firing patterns, the per-jet pattern
// selection, autofire start and stop, the seven camera and strobe timings and strobe free run. Board-wide
// settings go to every mapped board (Head k belongs to board k, so each board is set once).

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/HeadCommands.h"

#include "heads/HeadExportFrame.h"

#include <cstdio>

namespace tolm::console {

int Corvane::setAutofireRateHz(char*, int* argc, char** argv)
{
    // Without an argument the rate becomes 0, and that is what is stored and sent.
    float rateHz = 0.0f;
    if (!decodeArgList("Corvane::setAutofireRateHz", *argc, argv, 0, {optFloat(rateHz)}))
        return -1;
    // Kept in settings as well as sent, because autofireStart later takes its rate from there.
    settings.autofireRateHz = rateHz;
    // Slots count from 1 to kHeadSlots inclusive. Unmapped heads are passed over, so with no
    // mapped head the command only updates the setting.
    for (int slot = 1; slot <= kHeadSlots; ++slot)
        if (const Head* h = headSlot(slot); h->isMapped())
            tolmSetAutofireFreq(h->tolmNum, settings.autofireRateHz);
    return 0;
}

// Shared body of the two pattern commands, which differ only in the name used for messages and in
// patternNumber, 1 or 2. Both words are required, and each call sends the pair to every mapped
// board.
int Corvane::setAutofirePatternNumber(const char* who, int argc, char** argv, int patternNumber)
{
    // Decoded as signed numbers and cast back to u32 for the call, which restores the bits:
    // 0xffffffff is held as -1 and sent as 0xffffffff.
    std::int32_t low = 0, high = 0;
    if (!decodeArgList(who, argc, argv, 2, {reqInt(low), reqInt(high)}))
        return -1;
    for (int slot = 1; slot <= kHeadSlots; ++slot)
        if (const Head* h = headSlot(slot); h->isMapped())
            tolmSetAutofirePattern(h->tolmNum, static_cast<u32>(low), static_cast<u32>(high), patternNumber);
    return 0;
}

int Corvane::setAutofirePattern(char*, int* argc, char** argv)
{
    return setAutofirePatternNumber("Corvane::setAutofirePattern", *argc, argv, 1);
}

int Corvane::setAutofirePattern2(char*, int* argc, char** argv)
{
    return setAutofirePatternNumber("Corvane::setAutofirePattern2", *argc, argv, 2);
}

int Corvane::loadAutofireMask(char*, int* argc, char** argv)
{
    // Argument handling lies in the shared template; the Head member to run is fixed at compile
    // time. Loading and dumping pass opposite values for the flag.
    return headFileCommand<&Head::loadAutofireMask>(*this, "Corvane::loadAutofireMask", true, *argc, argv);
}

int Corvane::dumpAutofireMask(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::dumpAutofireMask>(*this, "Corvane::dumpAutofireMask", false, *argc, argv);
}

int Corvane::setAutofireMask(char*, int* argc, char** argv)
{
    // Two names are in use: who goes with decoding and position checks, op with checks made on the
    // head itself.
    const char* who = "Corvane::setAutofireMask";
    const char* op = "Head::setAutofireMask";
    std::int32_t printBarNum = 0, headPosition = 0, jetNum = 0, patternNum = 0;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(jetNum), reqInt(patternNum)}))
        return -1;
    // The position is checked before head() is asked for it; the other single-head commands here
    // keep the same order.
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // A null result covers every reason for refusing the head or jet, so one test is enough before
    // the board is written.
    Head* found = mappedHeadWithJet(head(printBarNum, headPosition), op, jetNum);
    if (!found)
        return -1;
    tolmSetAutofireMask(found->tolmNum, jetNum, patternNum);
    return 0;
}

int Corvane::setAutofireMaskRange(char*, int* argc, char** argv)
{
    return headRangeCommand<&Head::setAutofireMaskRange>(*this, "Corvane::setAutofireMaskRange", *argc, argv);
}

// Clears a head by setting pattern 0 on each of its jets in turn, using the same board call as
// setAutofireMask.
int Corvane::clearAutofireMask(char*, int* argc, char** argv)
{
    const char* who = "Corvane::clearAutofireMask";
    const char* op = "Head::clearAutofireMask";
    std::int32_t printBarNum = 0, headPosition = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // The pointer is used without a null test, which relies on validatePbHd having accepted both
    // numbers.
    Head* found = head(printBarNum, headPosition);
    if (!found->isMapped()) {
        printNotMapped(op);
        return -1;
    }
    // Must succeed before the loop, whose bound is the jet count in miscInfo; an outdated count
    // could miss jets or run past the last one.
    if (!found->refreshMiscInfo(op)) {
        std::printf("%s:error..............tolmGetHeadMisc reports error.\n", op);
        return -1;
    }
    // Jets are numbered from 1, so the bound is inclusive. A count of 0 writes nothing and the
    // command still succeeds.
    for (std::int32_t jet = 1; jet <= found->miscInfo.jetCount; ++jet)
        tolmSetAutofireMask(found->tolmNum, jet, 0);
    return 0;
}

// Starts autofire on one head in a fixed order: decode, check the position, set up all dot clocks
// from the current settings, then test the mapping and start. An unmapped head therefore returns
// -1 with the dot clocks already set up.
int Corvane::autofireStart(char*, int* argc, char** argv)
{
    const char* who = "Corvane::autofireStart";
    // Only fireCount is optional; when left out it is passed on as 0.
    std::int32_t printBarNum = 0, headPosition = 0, offCount = 0, onCount = 0, fireCount = 0;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(offCount), reqInt(onCount),
                        optInt(fireCount)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Value-initialised, so a field not assigned below is zero.
    DotClockConfig config{};
    config.type = settings.dotClockType;
    // The same stored rate goes into the clock setup and the start call, so a new rate must be set
    // with setAutofireRateHz beforehand.
    config.fAutofireFreqHz = settings.autofireRateHz;
    config.bAutoFireFromMasterTolm = settings.autofireFromMaster ? 1 : 0;
    config.fEncoderResolution = settings.encoderResCountsPerInch;
    config.uPrintResDpi = static_cast<u32>(settings.printResDpi);
    config.bEnablePageStart = settings.pageStartEnable ? 1 : 0;
    config.bEnablePageStop = settings.pageStopEnable ? 1 : 0;
    config.bWaveAmpPresent = settings.globalWaveAmpPresent ? 1 : 0;
    config.bHeadReadyOverride = settings.headReadyOverride ? 1 : 0;
    // Every board's dot clock is set up again before the head is looked at, as operators have always had it.
    tolmSetupAllDotclocks(&config);
    const Head* found = head(printBarNum, headPosition);
    if (!found->isMapped()) {
        printNotMapped("Head::autofireStart");
        return -1;
    }
    tolmAutofireStart(found->tolmNum, settings.autofireRateHz, offCount, onCount, fireCount);
    return 0;
}

int Corvane::autofireStop(char*, int* argc, char** argv)
{
    const char* who = "Corvane::autofireStop";
    // -1 marks a number that was not given, since 0 could not be told apart from a typed 0.
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    // One head is stopped only when both numbers are present. With a bar number alone, such as
    // "2", headPosition stays -1 and the loop below stops every mapped board.
    if (printBarNum != -1 && headPosition != -1) {
        // Checked only on this branch, because the -1 defaults are not a position.
        if (!validatePbHd(who, printBarNum, headPosition))
            return -1;
        const Head* found = head(printBarNum, headPosition);
        if (!found->isMapped()) {
            printNotMapped("Head::autofireStop");
            return -1;
        }
        tolmAutofireStop(found->tolmNum);
        return 0;
    }
    for (int slot = 1; slot <= kHeadSlots; ++slot)
        if (const Head* h = headSlot(slot); h->isMapped())
            tolmAutofireStop(h->tolmNum);
    return 0;
}

// Shared body of the timing commands. The member pointer chooses which field of CameraStrobeConfig
// receives the value, so a further timing needs only a wrapper that names its field.
int Corvane::setCameraStrobeField(const char* who, int argc, char** argv, std::uint32_t CameraStrobeConfig::*field)
{
    std::int32_t value = 0;
    if (!decodeArgList(who, argc, argv, 1, {reqInt(value)}))
        return -1;
    for (int slot = 1; slot <= kHeadSlots; ++slot) {
        const Head* h = headSlot(slot);
        if (!h->isMapped())
            continue;
        // Only this timing: a zero field leaves the board's value as it is.
        CameraStrobeConfig config{};
        // The config is fresh for each board, so this is its only assigned field. The cast keeps
        // the bit pattern: an argument of 0xffffffff, decoded as -1, is stored as 0xffffffff.
        config.*field = static_cast<std::uint32_t>(value);
        tolmSetCameraStrobeConfig(h->tolmNum, &config);
    }
    return 0;
}

int Corvane::setCameraDelay(char*, int* argc, char** argv)
{
    // Only the message name and the field are given here; decoding and the walk over the boards
    // happen in setCameraStrobeField, as for the six timing commands that follow.
    return setCameraStrobeField("Corvane::setCameraDelay", *argc, argv, &CameraStrobeConfig::cameraDelay);
}

int Corvane::setStrobeDelay(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setStrobeDelay", *argc, argv, &CameraStrobeConfig::strobeDelay);
}

int Corvane::setStrobeDelta(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setStrobeDelta", *argc, argv, &CameraStrobeConfig::strobeDelta);
}

int Corvane::setStrobeHoldoff(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setStrobeHoldoff", *argc, argv, &CameraStrobeConfig::strobeHoldoff);
}

int Corvane::setCameraWidth(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setCameraWidth", *argc, argv, &CameraStrobeConfig::cameraWidth);
}

int Corvane::setStrobeWidth(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setStrobeWidth", *argc, argv, &CameraStrobeConfig::strobeWidth);
}

int Corvane::setStrobeLatency(char*, int* argc, char** argv)
{
    return setCameraStrobeField("Corvane::setStrobeLatency", *argc, argv, &CameraStrobeConfig::strobeLatency);
}

// Has its own loop because free run is set by a separate board call, not through a
// CameraStrobeConfig field. The number is passed on unchanged, so 0 reaches the board as a value
// of its own.
int Corvane::setStrobeFreeRun(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::setStrobeFreeRun", *argc, argv, 1, {reqInt(value)}))
        return -1;
    for (int slot = 1; slot <= kHeadSlots; ++slot)
        if (const Head* h = headSlot(slot); h->isMapped())
            tolmSetStrobeFreeRun(h->tolmNum, value);
    return 0;
}

} // namespace tolm::console
