// Head data commands: norm values, NOTF patterns, pattern and offset RAM, jet delays, the jet mask, row spacing,
// waveforms and their voltage, and the calibration images. File work is the Head's (HeadDataFiles.cpp); the
// small per-value operations call the board library with the head's board.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/HeadCommands.h"

#include "heads/HeadAccess.h"

#include <cstdio>
#include <vector>

namespace tolm::console {
namespace {

// The largest jet count of any head family: the console's own bound for maskJet.
constexpr std::int32_t kMaxJetNumber = 5544;

} // namespace

// Looks at the Head without a null check, so the bar and position pair must have passed
// validatePbHd or validatePbHdWfm first. It answers the same pointer it was given, which lets
// callers test and name the Head in one if statement. The message carries `operation`, so callers
// pass the Head-side name rather than the command's.
Head* mappedHead(Head* found, const char* operation)
{
    if (found->isMapped())
        return found;
    printNotMapped(operation);
    return nullptr;
}

// Adds two checks to mappedHead in a fixed order: the misc record is read first, because the jet
// limit comes from the jetCount it refreshes. With a jetCount of 1000, jets 1 and 1000 pass, while
// 0 and 1001 get the message and a null.
Head* mappedHeadWithJet(Head* found, const char* operation, std::int32_t jetNum)
{
    if (!mappedHead(found, operation))
        return nullptr;
    // Without this read the test below would use whatever jetCount was cached last, or the zero a
    // new Head starts with, which would refuse every jet.
    if (!found->refreshMiscInfo(operation)) {
        std::printf("%s:error..............tolmGetHeadMisc reports error.\n", operation);
        return nullptr;
    }
    if (jetNum < 1 || jetNum > found->miscInfo.jetCount) {
        std::printf("%s:error..............bad jetNum: %d S/B 1 to %d.\n", operation, jetNum, found->miscInfo.jetCount);
        return nullptr;
    }
    return found;
}

// The result tells only whether the arguments were accepted. Head::loadNorm is void and prints its
// own errors, so an unmapped head or a file that does not open still answers 0 here.
int Corvane::loadNorm(char*, int* argc, char** argv)
{
    const char* who = "Corvane::loadNorm";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0, normSet = 1;
    char* fileName = nullptr;
    // The 4 counts the required arguments. normSet is optional and starts at 1, the lowest set
    // that is passed on.
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqText(fileName),
                        optInt(normSet)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    // A normSet of 0 or less becomes 1 here, because Head::loadNorm casts it to unsigned without a
    // check of its own.
    head(printBarNum, headPosition)->loadNorm(waveform, fileName, normSet < 1 ? 1 : normSet);
    return 0;
}

// Sets one value through the board library instead of loading a table. `who` names the command in
// argument errors and `op` names the head operation in the later ones. Unlike loadNorm, an
// unmapped head or a jet outside the head's range answers -1.
int Corvane::setNorm(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setNorm";
    const char* op = "Head::setNorm";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0, jetNum = 0, normNum = 0, normSet = 1;
    if (!decodeArgList(who, *argc, argv, 5,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqInt(jetNum), reqInt(normNum),
                        optInt(normSet)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    // Must come before the cast to u32 below, where a -1 would turn into 4294967295.
    if (normSet < 1)
        normSet = 1;
    Head* found = mappedHeadWithJet(head(printBarNum, headPosition), op, jetNum);
    if (!found)
        return -1;
    tolmSetJetNorm(found->tolmNum, waveform, jetNum, normNum, static_cast<u32>(normSet));
    return 0;
}

// Three arguments are enough. The file name may stay null, which Head::dumpNorm takes as standard
// output.
int Corvane::dumpNorm(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpNorm";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0, normSet = 1;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), optText(fileName),
                        optInt(normSet)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    head(printBarNum, headPosition)->dumpNorm(waveform, fileName, normSet < 1 ? 1 : normSet);
    return 0;
}

// The Head method is a template argument, so the shared frame decodes, validates and calls it.
// `true` makes the file name the third required argument; a missing name is refused before any
// Head is looked up.
int Corvane::loadNotfPatterns(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::loadNotfPatterns>(*this, "Corvane::loadNotfPatterns", true, *argc, argv);
}

int Corvane::loadPatternRam(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::loadPatternRam>(*this, "Corvane::loadPatternRam", true, *argc, argv);
}

// `false` lowers the required count to two, so the file name can reach the Head as null and the
// table then goes to standard output.
int Corvane::dumpPatternRam(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::dumpPatternRam>(*this, "Corvane::dumpPatternRam", false, *argc, argv);
}

int Corvane::loadOffsetRam(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::loadOffsetRam>(*this, "Corvane::loadOffsetRam", true, *argc, argv);
}

int Corvane::dumpOffsetRam(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::dumpOffsetRam>(*this, "Corvane::dumpOffsetRam", false, *argc, argv);
}

int Corvane::dumpJetMask(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::dumpJetMask>(*this, "Corvane::dumpJetMask", false, *argc, argv);
}

int Corvane::loadRowSpacing(char*, int* argc, char** argv)
{
    return headFileCommand<&Head::loadRowSpacing>(*this, "Corvane::loadRowSpacing", true, *argc, argv);
}

// Written out instead of using headFileCommand because Head::loadJetMask takes a second parameter
// that the template's method type has no room for. The 0 keeps the factory mask in force, so a
// file entry that tries to clear a factory masked jet ends in a message.
int Corvane::loadJetMask(char*, int* argc, char** argv)
{
    const char* who = "Corvane::loadJetMask";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    head(printBarNum, headPosition)->loadJetMask(fileName, 0);
    return 0;
}

// The waveform stands between the head position and the file name, so the shared file frame does
// not fit. It is checked together with the pair by validatePbHdWfm.
int Corvane::loadJetDelays(char*, int* argc, char** argv)
{
    const char* who = "Corvane::loadJetDelays";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqText(fileName)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    head(printBarNum, headPosition)->loadJetDelays(waveform, fileName);
    return 0;
}

int Corvane::dumpJetDelays(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpJetDelays";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), optText(fileName)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    head(printBarNum, headPosition)->dumpJetDelays(waveform, fileName);
    return 0;
}

// The delay goes straight to the board library with the head's board number. An unmapped head
// prints its message and the command still answers 0, unlike setNorm and maskJet.
int Corvane::setJetDelay(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setJetDelay";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0, jetNum = 0, delay = 0;
    if (!decodeArgList(who, *argc, argv, 5,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqInt(jetNum), reqInt(delay)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::setJetDelay"))
        tolmSetJetYdelay(found->tolmNum, waveform, jetNum, delay);
    return 0;
}

// `flag` is optional and starts at 0. It is handed to tolmIgnoreYdelays as typed, with no
// reduction to 0 or 1.
int Corvane::ignoreJetDelays(char*, int* argc, char** argv)
{
    const char* who = "Corvane::ignoreJetDelays";
    std::int32_t printBarNum = 0, headPosition = 0, flag = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition), optInt(flag)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::ignoreJetDelays"))
        tolmIgnoreYdelays(found->tolmNum, flag);
    return 0;
}

// Masking and unmasking take different routes. State 1 is a single library call; state 0 rewrites
// the head's whole mask list through setJetMaskRange and then reads it back to see whether the jet
// really came free.
int Corvane::maskJet(char*, int* argc, char** argv)
{
    const char* who = "Corvane::maskJet";
    std::int32_t printBarNum = 0, headPosition = 0, jetNum = 0, state = 0;
    if (!decodeArgList(who, *argc, argv, 4, {reqInt(printBarNum), reqInt(headPosition), reqInt(jetNum), reqInt(state)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // A coarse bound that needs no head access. The head's own jet count is applied later, on the
    // unmask route: jet 5000 on a head with 3000 jets passes here, then setJetMaskRange refuses it
    // and loads nothing.
    if (jetNum < 1 || jetNum > kMaxJetNumber || (state != 0 && state != 1)) {
        std::printf("%s:error..............bad jet number or maskState\n", who);
        return -1;
    }
    Head* found = mappedHead(head(printBarNum, headPosition), "Head::setJetMask");
    if (!found)
        return -1;
    if (state == 1) {
        tolmSetJetMaskEx(found->tolmNum, jetNum, 1);
        return 0;
    }
    // The single-jet entry never unmasks; the whole-list load does, for every jet the factory did not mask.
    found->setJetMaskRange(jetNum, jetNum, 1, 0);
    // Sized from the jetCount that setJetMaskRange has just refreshed. The test against 0 keeps a
    // negative count from becoming a huge size_t.
    std::vector<std::int32_t> mask(
        static_cast<std::size_t>(found->miscInfo.jetCount > 0 ? found->miscInfo.jetCount : 0));
    // The order of these tests matters. The jet is compared with jetCount first so that the index
    // stays inside the vector, and the list is read before its entry is looked at. An entry that
    // is still not 0 after the unmask is put down to the factory mask.
    if (jetNum <= found->miscInfo.jetCount &&
        tolmGetJetMaskList(found->tolmNum, found->miscInfo.jetCount, mask.data()) == tolmSuccess &&
        mask[static_cast<std::size_t>(jetNum - 1)] != 0)
        std::printf("Head::setJetMask:error..............An attempt to unmask a factory masked jet was made. Jet %d\n",
                    jetNum);
    return 0;
}

// The frame's last argument is the mask state, stored as typed in every jet of the range. Both
// states go through the whole list here, unlike the masking route of maskJet.
int Corvane::maskJetRange(char*, int* argc, char** argv)
{
    return headRangeCommand<&Head::setJetMaskRange>(*this, "Corvane::maskJetRange", *argc, argv);
}

// Only the pair is validated here; the waveform number goes to tolmLoadWaveform as typed. The
// library reads the file itself, so no Head method is involved.
int Corvane::loadWaveform(char*, int* argc, char** argv)
{
    const char* who = "Corvane::loadWaveform";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::loadWaveform"))
        tolmLoadWaveform(found->tolmNum, waveform, fileName);
    return 0;
}

// The file name is optional, and tolmDumpWaveform is given the null when it is left out.
int Corvane::dumpWaveform(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpWaveform";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), optText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::dumpWaveform"))
        tolmDumpWaveform(found->tolmNum, waveform, fileName);
    return 0;
}

// `volts` is passed on as an adjustment, not compared with any limit here. An unmapped head
// answers -1, but a failure reported by the library is only printed and the command answers 0.
int Corvane::incHeadVolts(char*, int* argc, char** argv)
{
    const char* who = "Corvane::incHeadVolts";
    std::int32_t printBarNum = 0, headPosition = 0, waveform = 0;
    float volts = 0.0f;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(waveform), reqFloat(volts)}))
        return -1;
    if (!validatePbHdWfm(who, printBarNum, headPosition, waveform))
        return -1;
    Head* found = mappedHead(head(printBarNum, headPosition), "Head::incHeadVolts");
    if (!found)
        return -1;
    if (tolmAdjustWaveformVoltage(found->tolmNum, waveform, volts) != tolmSuccess)
        std::printf("Head::incHeadVolts:error..............tolmAdjustWaveformVoltage reports error.\n");
    return 0;
}

// Takes the same arguments as dumpHeadHcdToFile and differs only in the library call, which here
// is the shadow one. Both need a file name, so neither can write to standard output by omission.
int Corvane::dumpHcdToFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpHcdToFile";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::dumpHcdToFile"))
        tolmDumpShadowHcdToFile(found->tolmNum, fileName);
    return 0;
}

int Corvane::dumpHeadHcdToFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpHeadHcdToFile";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (Head* found = mappedHead(head(printBarNum, headPosition), "Head::dumpHeadHcdToFile"))
        tolmDumpHeadHcdToFile(found->tolmNum, fileName);
    return 0;
}

} // namespace tolm::console
