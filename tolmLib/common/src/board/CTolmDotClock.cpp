// The board's dot-clock module: the stored set-up, its programming for each clock mode, and the register
// sequence that readies the board for printing.

#include "board/CTolm.h"

#include "clock/Clock.h"

#include <cmath>
#include <cstdio>

namespace tolm {

namespace {
constexpr const char* kSetUpCaller = "CTolm::writeRegAndReport";
constexpr const char* kFpgaCaller = "CTolm::resetAndInitFpga";
constexpr std::uint32_t kNoFireLimit = 0xFFFFFFFF;
constexpr float kPllOne = 1073741824.0f; // 2^30, the PLL ratio's fixed-point one
constexpr std::uint32_t kWaveAmpFaultBit = 0x400;
// The wave generator settles 5 ms and then 1 ms more with no access between: slept as one pause, since every sleep
// wakes late by what the system takes to run the thread again, and readying three boards for each pass sleeps them
// all one after the other.
constexpr std::int64_t kWaveGenSettleMs = 5 + 1;

// Page control bits beyond the per-mode words.
constexpr std::uint32_t kPageStopEnable = 0x10000;
constexpr std::uint32_t kChainDrive = 0x80000;
constexpr std::uint32_t kPageLengthSet = 0x2000000;

// The register word of a rounded or truncated value; values no 32-bit register can hold are refused.
bool toRegister(double truncated, std::uint32_t& word)
{
    if (!(truncated > -4294967296.0 && truncated < 4294967296.0))
        return false;
    // Negative offsets wrap into the register as the board's two's complement counters expect.
    word = static_cast<std::uint32_t>(static_cast<std::int64_t>(truncated));
    return true;
}

// round(x): x + 0.5 truncated towards zero, in double precision.
bool roundToRegister(double x, std::uint32_t& word)
{
    return toRegister(std::trunc(x + 0.5), word);
}

// The module's register values, in the order they are written.
struct DotClockProgram {
    std::uint32_t inputDivide = 1;
    std::uint32_t pllRatio = 1;
    std::uint32_t pageControl = 0;
    std::uint32_t control = 0;
    std::uint32_t autofireWord = 0;
    std::uint32_t autofireCount = 0;
    std::uint32_t finalDivide = 0;
    std::uint32_t preload = 0;
    std::uint32_t pageStart = 0;
    std::uint32_t pageStop = 0;
    std::uint32_t dotCounter = 0;
    bool writeDotCounter = true;
};

// Encoder modes on the driven master: dots per encoder count r = E / D / 4, split into an input divider and
// a PLL ratio of 2^30 per unit. Single precision throughout, on purpose: 5/3 gives 0x6AAAAA80, where double
// precision would give 0x6AAAAAAA.
bool setEncoderRatio(DotClockProgram& p, float encoderResolution, std::uint32_t printResDpi)
{
    // Print resolution 0 is "not known yet" (the application homes before its first print-bar set-up): the
    // module keeps the unit ratio until a set-up with a resolution, and the encoder position still counts.
    if (printResDpi == 0)
        return true;
    const float r = encoderResolution / static_cast<float>(printResDpi) / 4.0f;
    if (!(r >= 0.0f && r < 2147483648.0f))
        return false;
    std::uint32_t inputDivide = 1;
    if (r > 3.5f && !roundToRegister(static_cast<double>(r / 2.0f), inputDivide))
        return false;
    const float ratio = r / static_cast<float>(inputDivide) * kPllOne;
    if (!(ratio < 4294967296.0f))
        return false;
    p.inputDivide = inputDivide;
    p.pllRatio = static_cast<std::uint32_t>(ratio);
    return true;
}
} // namespace

bool autofireFrequencyWord(float freqHz, std::uint32_t finalDivide, std::uint32_t& word)
{
    const double x = std::trunc(static_cast<double>(freqHz) * finalDivide * 68719476736.0 * 1.5e-8 + 0.5);
    if (!(x >= 0.0 && x <= 4294967295.0))
        return false;
    word = static_cast<std::uint32_t>(x);
    return true;
}

void CTolm::storeDotClockConfig(const DotClockConfig& cfg)
{
    switch (cfg.type) {
    case 0:
        dotClockMode = cfg.bAutoFireFromMasterTolm ? kDotClockAutofireFromMaster : kDotClockAutofire;
        setAutofireFreq(cfg.fAutofireFreqHz);
        break;
    case 1: dotClockMode = kDotClockEncoder; break;
    case 2: dotClockMode = kDotClockCountsAsDots; break;
    case 3: dotClockMode = kDotClockEncoderPosition; break;
    case 4: dotClockMode = kDotClockEncoderPageStart; break;
    default: break;
    }
    if (cfg.type == 1 || cfg.type == 3 || cfg.type == 4)
        encoderResolution = cfg.fEncoderResolution;
    if (cfg.type >= 0 && cfg.type <= 4) {
        printResDpi = cfg.uPrintResDpi;
        enablePageStart = cfg.bEnablePageStart ? 1 : 0;
        enablePageStop = cfg.bEnablePageStop ? 1 : 0;
    }
    waveAmpPresent = cfg.bWaveAmpPresent ? 1 : 0;
    if (!waveAmpPresent)
        writeReg(reg::kWaveAmpPresent, 0, "CTolm::setWaveAmpPresent");
    headReadyOverride = cfg.bHeadReadyOverride ? 1 : 0;

    // The dot clock stays off until it is programmed and enabled again.
    writeReg(reg::kDotClockEnable, 0, "tolmSetupDotclockX");
    writeReg(reg::kIrqArmRising, 0x40, "tolmSetupDotclockX");
    writeReg(reg::kIrqArmFalling, 0x40, "tolmSetupDotclockX");
}

bool CTolm::enablesOwnDotClock() const
{
    return (isDrivenMaster() && !enablePageStart && dotClockMode != kDotClockEncoderPosition) ||
           dotClockMode == kDotClockAutofire;
}

int CTolm::setUpDotClock()
{
    if (dotClockMode < kDotClockAutofireFromMaster || dotClockMode > kDotClockEncoderPageStart) {
        std::printf("Error in CTolm::setUpDotClock().  Unknown dot clock type\n");
        return -1;
    }
    const bool master = isDrivenMaster();
    const float P = pageActiveOffsetDots;
    const bool S = enablePageStart != 0;
    const std::uint32_t pageStopBit = enablePageStop ? kPageStopEnable : 0;
    // A value no register can hold is reported, and the module is still programmed (with 0 in its place) so
    // that the encoder keeps counting.
    bool inRange = true;
    auto rounded = [&](double x) {
        std::uint32_t word = 0;
        if (!roundToRegister(x, word))
            inRange = false;
        return word;
    };

    // Every mode counts four dots per pixel except the one that takes counts as dots.
    const double dotsPerPixel = dotClockMode == kDotClockCountsAsDots ? 1.0 : 4.0;
    DotClockProgram p;
    p.finalDivide = static_cast<std::uint32_t>(dotsPerPixel);
    p.preload = rounded(dotsPerPixel * static_cast<double>(yOffsetDots));
    p.pageStart = rounded(dotsPerPixel * static_cast<double>(P));
    p.pageStop = static_cast<std::uint32_t>(pageLengthPixels);
    // A generating board's page cannot start before dot 1.
    auto generatorPageStart = [&] {
        if (p.pageStart == 0)
            p.pageStart = 1;
    };
    auto follow = [&] {
        p.control = 0x50;
        p.pageControl = P > 0 ? 0x3010 : 0x20000;
    };
    bool encoderRatio = false;

    switch (dotClockMode) {
    case kDotClockAutofireFromMaster:
    case kDotClockAutofire:
        if (dotClockMode == kDotClockAutofireFromMaster && !master) {
            follow();
            break;
        }
        p.control = 0x60;
        if (dotClockMode == kDotClockAutofireFromMaster)
            p.pageControl = (S ? 0x82820 : 0x80020) | pageStopBit;
        generatorPageStart();
        if (!autofireFrequencyWord(autofireFreqHz, 4, p.autofireWord)) {
            std::printf("\n###  head::set_auto_fire_freq:  frequency is too high:  %f.  ###\n\n",
                        static_cast<double>(autofireFreqHz));
            return -1;
        }
        p.autofireCount = kNoFireLimit;
        break;
    case kDotClockCountsAsDots:
        if (!master) {
            follow();
            break;
        }
        p.control = 0x41;
        p.pageControl = (S ? 0x82801 : 0x80001) | pageStopBit;
        generatorPageStart();
        break;
    case kDotClockEncoder:
    case kDotClockEncoderPageStart:
        if (!master) {
            follow();
            p.dotCounter = 0;
            break;
        }
        p.control = 1;
        p.pageControl = (S ? (dotClockMode == kDotClockEncoder ? 0x82820 : 0x80820) : 0x80020) | pageStopBit;
        generatorPageStart();
        encoderRatio = true;
        break;
    case kDotClockEncoderPosition:
        if (!master) {
            p.control = 0x50;
            p.pageControl = 0x20000;
            p.pageStart = 0;
            p.dotCounter = 0;
            break;
        }
        p.control = 1;
        p.pageControl = 0x8240F;
        if (!toRegister(std::trunc(4.0 * static_cast<double>(P)), p.pageStart))
            inRange = false;
        // The encoder position in the dot counter is the machine's: it is left as it is.
        p.writeDotCounter = false;
        encoderRatio = true;
        break;
    }
    const bool followsEncoder = !master &&
                                (dotClockMode == kDotClockEncoder || dotClockMode == kDotClockEncoderPageStart ||
                                 dotClockMode == kDotClockEncoderPosition);
    if (!followsEncoder)
        p.dotCounter = p.pageStart + 1;

    if (encoderRatio && !setEncoderRatio(p, encoderResolution, printResDpi)) {
        std::printf("Error in CTolm::setUpDotClock().  Encoder resolution %f and print resolution %u give no "
                    "PLL ratio\n",
                    static_cast<double>(encoderResolution), printResDpi);
        inRange = false;
    } else if (!inRange) {
        std::printf("Error in CTolm::setUpDotClock().  Page offset out of range\n");
    }
    if (pageLengthPixels != 0)
        p.pageControl |= kPageLengthSet;
    if (pageChainDriveMode > 0)
        p.pageControl |= kChainDrive;

    bool failed = false;
    auto write = [&](std::uint32_t address, std::uint32_t value, const char* name) {
        if (writeReg(address, value, kSetUpCaller) != tolmSuccess) {
            std::printf("Error while writing %s\n", name);
            failed = true;
        }
    };
    write(reg::kInputDivide, p.inputDivide - 1, "input divide register in setupDotClock");
    write(reg::kPllRatio, p.pllRatio - 1, "PLL ratio reg in setupDotClock");
    write(reg::kPageControl, p.pageControl, "page control register in setupDotClock");
    write(reg::kDotClockControl, p.control, "dot clock control register in setupDotClock");
    write(reg::kAutofireFreq, p.autofireWord, "autofire freq register in setupDotClock");
    write(reg::kAutofireCount, p.autofireCount, "autofire count register in setupDocClock");
    write(reg::kFinalDivide, p.finalDivide - 1, "final divide register in setupDotClock");
    write(reg::kFinalDividePreload, p.preload, "final divide preload reg in setupDotClock");
    write(reg::kPageStartCount, p.pageStart, "page start count register in setupDotClock");
    write(reg::kPageStopCount, p.pageStop, "page stop count register in setupDotClock");
    if (p.writeDotCounter)
        write(reg::kDotCounter, p.dotCounter, "dot counter register in setupDotClock");
    return failed || !inRange ? -1 : 0;
}

std::uint32_t CTolm::firingWaveGenControl() const
{
    std::uint32_t word = waveAmpPresent ? 0xC01F : 0xC00F;
    if (headReadyOverride)
        word += 0x40;
    if (headInGrayscaleMode())
        word += 0x20;
    return word;
}

TolmStatus CTolm::writeHeadGrayscaleWord(const char* caller)
{
    const std::uint32_t grayscale = headInGrayscaleMode() ? 1 : 0;
    return writeHead16(1, &grayscale, 1, caller);
}

TolmStatus CTolm::resetAndInitFpga()
{
    if (!head)
        return tolmFailure;
    auto& clock = wax::Clock::instance();
    auto step = [&](TolmStatus status, const char* message) {
        if (status != tolmSuccess)
            std::printf("%s", message);
        return status;
    };
    if (TolmStatus s = step(writeReg(reg::kDotClockEnable, 0, kFpgaCaller), "Error while setting page active bit\n"))
        return s;
    if (TolmStatus s = step(writeReg(reg::kAutofireCount, 0, kFpgaCaller), "Error while clearing autofire count\n"))
        return s;
    if (TolmStatus s = step(writeReg(reg::kHeadStatus, 0x80, kFpgaCaller),
                            "Error while setting head status register\n"))
        return s;
    {
        // Head-data DMA on: bits 0 and 5 set, bit 1 (pattern memory access) cleared.
        std::uint32_t imageControl = 0;
        TolmStatus s = readReg(reg::kImageDataControl, imageControl, kFpgaCaller);
        if (s == tolmSuccess)
            s = writeReg(reg::kImageDataControl, (imageControl & ~0x2u) | 0x21u, kFpgaCaller);
        if (step(s, "Error while setting DMA enable in head data module\n"))
            return s;
    }
    // A board whose dot clock was never set up is one the caller does not print with (the console readies every
    // board of the chain, mapped or not): it stays unarmed, which is no error worth reporting.
    if (dotClockMode == kDotClockNone)
        return tolmFailure;
    if (setUpDotClock() != 0) {
        std::printf("Couldn't set up dot clock generation registers\n");
        return tolmFailure;
    }
    writeReg(reg::kDotClockEnable, 0, kFpgaCaller);
    if (TolmStatus s = step(writeReg(reg::kWaveGenControl, 0, kFpgaCaller),
                            "Error while clearing wavegen control register\n"))
        return s;
    clock.sleepMs(kWaveGenSettleMs);
    if (TolmStatus s = step(writeReg(reg::kWaveGenControl, firingWaveGenControl(), kFpgaCaller),
                            "Error while setting up wavegen control register\n"))
        return s;
    std::uint32_t waveGen = 0;
    if (readReg(reg::kWaveGenControl, waveGen, kFpgaCaller) == tolmSuccess && (waveGen & kWaveAmpFaultBit)) {
        std::printf("   Error: A wave amp fault was detected. TolmNum: %d\n", tolmNum.load());
        return tolmWaveampFaultError;
    }
    clock.sleepMs(kWaveGenSettleMs);
    writeReg(reg::kWaveGenCommand, 2, kFpgaCaller);
    return writeHeadGrayscaleWord(kFpgaCaller);
}

} // namespace tolm
