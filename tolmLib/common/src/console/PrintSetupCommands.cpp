// Print set-up commands that change console settings or one head: resolutions, start positions, page
// start, printer name, the motion values of the printer sequences, per-head offsets, interrupt
// notification, waveform, grey-scale mode, colours, fire rate, serial number, and the working directory.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tolm::console {

namespace {

// Marks a start position that was not given. Zero and ordinary negative positions are valid input,
// so neither could serve as the mark.
constexpr std::int32_t kPositionNotSet = -999999;
constexpr std::size_t kPrinterNameChars = 99;
// Leaves room for the terminator in the buffers of 260 bytes; getcwd fails when a path does not
// fit, rather than cutting it.
constexpr std::size_t kWorkingDirChars = 259;

} // namespace

int Corvane::enablePageStart(char*, int* argc, char** argv)
{
    // Like the other commands here, this decodes into locals first, so that arguments that fail to
    // decode leave the settings untouched.
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::enablePageStart", *argc, argv, 1, {reqInt(value)}))
        return -1;
    // Any value but zero turns page start on, so -1 enables it. In setReverseMotion only positive
    // values count, and -1 means off.
    settings.pageStartEnable = value != 0;
    return 0;
}

int Corvane::setReverseMotion(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::setReverseMotion", *argc, argv, 1, {reqInt(value)}))
        return -1;
    settings.reverseMotion = value > 0;
    return 0;
}

int Corvane::setPrintRes(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setPrintRes";
    std::int32_t dpi = 0;
    if (!decodeArgList(who, *argc, argv, 1, {reqInt(dpi)}))
        return -1;
    // Every micrometre-to-dot conversion and printMultiPassPos divide by it.
    if (dpi <= 0) {
        std::printf("%s:error.....invalid printResDpi: %d S/B > 0\n", who, dpi);
        return -1;
    }
    // The resolution is held twice, in the settings and in each mapped head, and both must change
    // together so that conversions agree.
    settings.printResDpi = dpi;
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            h->headPrintResDpi = dpi;
    }
    return 0;
}

int Corvane::forceImageRes(char*, int* argc, char** argv)
{
    std::int32_t x = 0, y = 0;
    if (!decodeArgList("Corvane::forceImageRes", *argc, argv, 1, {reqInt(x), optInt(y)}))
        return -1;
    // Negative values are stored as 0. The second resolution is optional and is also stored as 0
    // when left out, so it does not keep its earlier value.
    settings.forcedImageXResDpi = x < 0 ? 0 : x;
    settings.forcedImageYResDpi = y < 0 ? 0 : y;
    return 0;
}

int Corvane::setPrintStartPos(char*, int* argc, char** argv)
{
    std::int32_t forward = kPositionNotSet, reverse = kPositionNotSet;
    if (!decodeArgList("Corvane::setPrintStartPos", *argc, argv, 0, {optInt(forward), optInt(reverse)}))
        return -1;
    // Each position changes only if it was given, and the line printed afterwards shows both.
    // Without arguments the command is therefore a plain query. printMultiPassPos compares the two
    // positions to choose the sign of its offset.
    if (forward > kPositionNotSet)
        settings.printStartFwdUm = forward;
    if (reverse > kPositionNotSet)
        settings.printStartRevUm = reverse;
    std::printf("StartPrintPos...Forward: %d um, Reverse: %d um\n", settings.printStartFwdUm, settings.printStartRevUm);
    return 0;
}

int Corvane::setBitsPerPixel(char*, int* argc, char** argv)
{
    std::int32_t bits = 0;
    if (!decodeArgList("Corvane::setBitsPerPixel", *argc, argv, 1, {reqInt(bits)}))
        return -1;
    settings.bitsPerPixel = bits;
    return 0;
}

int Corvane::setXaPosScale(char*, int* argc, char** argv)
{
    float value = 0.0f;
    if (!decodeArgList("Corvane::setXaPosScale", *argc, argv, 1, {reqFloat(value)}))
        return -1;
    settings.xaPosScale = value;
    return 0;
}

int Corvane::setXaPosSlope(char*, int* argc, char** argv)
{
    float value = 0.0f;
    if (!decodeArgList("Corvane::setXaPosSlope", *argc, argv, 1, {reqFloat(value)}))
        return -1;
    settings.xaPosSlope = value;
    return 0;
}

int Corvane::setYaPrintStartEndOut(char*, int* argc, char** argv)
{
    // The out-of-range distance starts from the current setting, so leaving out the third argument
    // writes the same value back.
    float start = 0.0f, end = 0.0f, outOfRange = settings.yaOutOfRangeMm;
    if (!decodeArgList("Corvane::setYaPrintStartEndOut", *argc, argv, 2,
                       {reqFloat(start), reqFloat(end), optFloat(outOfRange)}))
        return -1;
    settings.yaPrintStartMm = start;
    settings.yaPrintEndMm = end;
    settings.yaOutOfRangeMm = outOfRange;
    return 0;
}

int Corvane::setPrinterName(char*, int* argc, char** argv)
{
    char* name = nullptr;
    if (!decodeArgList("Corvane::setPrinterName", *argc, argv, 0, {optText(name)}))
        return -1;
    std::printf("current printerlName: %s\n", settings.printerName.c_str());
    // The name stays null when no argument is given, and the command then only shows the current
    // one. A longer name is cut to its first 99 characters.
    if (name) {
        settings.printerName = std::string(name).substr(0, kPrinterNameChars);
        std::printf("new printerlName: %s\n", settings.printerName.c_str());
    }
    return 0;
}

// The one-head commands: decode, check print bar and head position, find the mapped head.
Head* Corvane::mappedHeadFor(const char* who, const char* headWho, std::int32_t printBarNum, std::int32_t headPosition)
{
    Head* found = nullptr;
    // Range errors are reported under the command's name and a missing mapping under headWho. The
    // mapping can only be tested once the lookup has delivered a head.
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return nullptr;
    if (!found->isMapped()) {
        printNotMapped(headWho);
        return nullptr;
    }
    return found;
}

// Stores a forward and reverse pair in one head. The member pointers choose which pair, so
// setYOffset and setPageActiveOffset share the decoding, the checks and the lower limit.
int Corvane::setHeadOffsets(const char* who, int argc, char** argv, std::int32_t Head::*forward,
                            std::int32_t Head::*reverse)
{
    std::int32_t printBarNum = 0, headPosition = 0, fwd = 0, rev = 0;
    if (!decodeArgList(who, argc, argv, 4, {reqInt(printBarNum), reqInt(headPosition), reqInt(fwd), reqInt(rev)}))
        return -1;
    Head* found = nullptr;
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return -1;
    // Negative offsets are raised to zero: -20 and 150 are stored as 0 and 150. The head need not
    // be mapped, as the values only go into its fields and not to the library.
    found->*forward = fwd < 0 ? 0 : fwd;
    found->*reverse = rev < 0 ? 0 : rev;
    return 0;
}

int Corvane::setYOffset(char*, int* argc, char** argv)
{
    return setHeadOffsets("Corvane::setYOffset", *argc, argv, &Head::headOffsetFwdUm, &Head::headOffsetRevUm);
}

int Corvane::setPageActiveOffset(char*, int* argc, char** argv)
{
    return setHeadOffsets("Corvane::setPageActiveOffset", *argc, argv, &Head::pageActiveOffsetFwdUm,
                          &Head::pageActiveOffsetRevUm);
}

int Corvane::notifyInterrupts(char*, int* argc, char** argv)
{
    const char* who = "Corvane::notifyInterrupts";
    std::int32_t printBarNum = 0, headPosition = 0, rising = 0, falling = 0;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(rising), reqInt(falling)}))
        return -1;
    Head* found = nullptr;
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return -1;
    // The casts keep all 32 bits, so a mask typed as -1 arrives as 0xFFFFFFFF.
    found->registerIrqCallback(static_cast<std::uint32_t>(rising), static_cast<std::uint32_t>(falling));
    return 0;
}

int Corvane::setActiveWaveform(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setActiveWaveform";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform)}))
        return -1;
    // This check has to come before the lookup below, whose result is used without a null test.
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    Head* found = head(printBarNum, headPosition);
    // tolmNum may only go to the library for a mapped head, so the call stops here otherwise.
    if (!found->isMapped()) {
        printNotMapped("Head::setActiveWaveform");
        return -1;
    }
    tolmSetActiveWaveform(found->tolmNum, waveform);
    return 0;
}

int Corvane::setGrayscaleMode(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setGrayscaleMode";
    std::int32_t printBarNum = 0, headPosition = 0, mode = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(mode)}))
        return -1;
    // Bar and position are checked before the mode, so that their errors are reported first.
    // mappedHeadFor then looks the head up and adds the mapping test.
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // The unsigned comparison covers both ends of the range: -1 becomes 4294967295 and is refused
    // along with 4 and above.
    if (static_cast<std::uint32_t>(mode) > 3) {
        std::printf("%s:error..............bad grayscaleMode %d\n", who, mode);
        std::printf("invalid mode....must be 0: binary\n"
                    "                        1: grayscale largeDropIsWfm2Only\n"
                    "                        2: grayscale imageDataDirectToJets\n"
                    "                        3: grayscale imageDataDirectToJets\n");
        return -1;
    }
    Head* found = mappedHeadFor(who, "Head::setGrayscaleMode", printBarNum, headPosition);
    if (!found)
        return -1;
    tolmSetGrayscaleMode(found->tolmNum, static_cast<u32>(mode));
    return 0;
}

int Corvane::dispGrayscaleMode(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dispGrayscaleMode";
    std::int32_t printBarNum = 0, headPosition = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition)}))
        return -1;
    // The mode is read back from the library and not from a stored copy, so the head has to be
    // mapped.
    Head* found = mappedHeadFor(who, "Head::dispGrayscaleMode", printBarNum, headPosition);
    if (!found)
        return -1;
    u32 mode = 0;
    // A failed read has no mode to show; the library has printed its own message.
    if (tolmGetGrayscaleMode(found->tolmNum, &mode) == tolmSuccess)
        std::printf("grayscaleMode: %d\n", static_cast<int>(mode));
    return 0;
}

int Corvane::setNumColors(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setNumColors";
    std::int32_t printBarNum = 0, headPosition = 0, colours = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(colours)}))
        return -1;
    Head* found = nullptr;
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return -1;
    // Accepts 0 to 4; the cast turns negative counts into large numbers that fail the same test.
    // No mapping is required here.
    if (static_cast<std::uint32_t>(colours) > 4) {
        std::printf("%s:error..............bad numColors %d\n", who, colours);
        return -1;
    }
    found->setNumColors(colours);
    return 0;
}

int Corvane::setFireRate(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setFireRate";
    std::int32_t printBarNum = 0, headPosition = 0, rate = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(rate)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Has to be tested before the cast to unsigned below, where -1 would turn into a rate of
    // 4294967295. Zero is let through.
    if (rate < 0) {
        std::printf("%s:error..............bad fireRateHz %d\n", who, rate);
        return -1;
    }
    Head* found = mappedHeadFor(who, "Head::setFireRate", printBarNum, headPosition);
    if (!found)
        return -1;
    tolmSetFireRate(found->tolmNum, 1, static_cast<u32>(rate));
    return 0;
}

int Corvane::setSerialNumber(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setSerialNumber";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* serial = nullptr;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(serial)}))
        return -1;
    Head* found = nullptr;
    // The serial number is handed on only when bar and position lead to a head; whether that head
    // is mapped is not asked.
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return -1;
    found->setSerialNumber(serial);
    return 0;
}

int Corvane::changeWorkingDir(char*, int* argc, char** argv)
{
    char* folder = nullptr;
    if (!decodeArgList("Corvane::changeWorkingDir", *argc, argv, 1, {reqText(folder)}))
        return -1;
    char now[kWorkingDirChars + 1];
    // The order matters: getcwd runs only once chdir has succeeded, so the path printed is the new
    // folder in absolute form. The change holds for the whole process, and relative paths opened
    // later start from there.
    if (::chdir(folder) != 0 || !::getcwd(now, sizeof now)) {
        std::printf("%s: No such directory\n", folder);
        return -1;
    }
    std::printf("%s\n", now);
    return 0;
}

int Corvane::pwd(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::pwd", *argc, argv, 0, {}))
        return -1;
    char now[kWorkingDirChars + 1];
    if (!::getcwd(now, sizeof now)) {
        std::printf("_getcwd() failed...\n");
        return -1;
    }
    std::printf("%s\n", now);
    return 0;
}

int Corvane::rwd(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::rwd", *argc, argv, 0, {}))
        return -1;
    // The empty test comes first, so chdir is tried only with a path that has been set. This
    // undoes earlier changeWorkingDir calls in one step, however many there were.
    if (settings.startupDirPath.empty() || ::chdir(settings.startupDirPath.c_str()) != 0) {
        std::printf("%s : startupDirPath invalid...\n", settings.startupDirPath.c_str());
        return -1;
    }
    return 0;
}

} // namespace tolm::console
