// Autofire: the per-jet pattern memory, starting and stopping the board's own firing generator, its
// frequency word, and the camera/strobe timing that the same generator drives.

#include "board/CTolm.h"

#include "clock/Clock.h"

#include <cstdio>
#include <vector>

namespace tolm {

namespace {
constexpr const char* kStartCaller = "CTolm::autofireStart";
constexpr const char* kStopCaller = "CTolm::autofireStop";
constexpr std::uint32_t kNoFireLimit = 0xFFFFFFFF;
constexpr std::uint32_t kStrobeFreeRun = 0x400000;
constexpr std::uint32_t kWaveFireBit = 0x2;
constexpr int kCameraStrobeCount = 7;

const char* const kCameraStrobeCallers[kCameraStrobeCount] = {
    "CTolm::setCameraDelay", "CTolm::setStrobeDelay", "CTolm::setStrobeDelta",   "CTolm::setStrobeHoldoff",
    "CTolm::setCameraWidth", "CTolm::setStrobeWidth", "CTolm::setStrobeLatency",
};

// The order must match kCameraStrobeCallers and the registers that follow kCameraDelay four bytes
// apart: index 5 is strobeWidth, at kCameraDelay + 20. The index must be 0 to 6.
std::uint32_t* cameraStrobeField(CameraStrobeConfig& c, int index)
{
    std::uint32_t* fields[kCameraStrobeCount] = {&c.cameraDelay, &c.strobeDelay, &c.strobeDelta,  &c.strobeHoldoff,
                                                 &c.cameraWidth, &c.strobeWidth, &c.strobeLatency};
    return fields[index];
}

// The high halves of the patterns sit in a second table whose place depends on the head's jet memory.
std::uint32_t patternTableHigh(std::int32_t headType)
{
    switch (headType) {
    case kHeadBrantor: return reg::kPatternTableLow + 32768;
    case kHeadVelden: return reg::kPatternTableLow + 8192;
    default: return reg::kPatternTableLow + 4096;
    }
}

// Extra dots the Brantor pipeline swallows before the first one that fires.
std::uint32_t fireCountOffset(std::int32_t headType, bool grayscale)
{
    if (headType != kHeadBrantor)
        return 0;
    return grayscale ? 20 : 41;
}
} // namespace

// Rebuilds both pattern tables from jetPatterns: 1 selects autofirePattern1, 2 selects
// autofirePattern2, and other values leave the jet's words zero.
TolmStatus CTolm::resetAutofirePattern(bool force)
{
    static constexpr const char* kCaller = "CTolm::resetAutofirePattern";
    if (!head)
        return tolmFailure;
    std::uint32_t imageControl = 0;
    TolmStatus status = readReg(reg::kImageDataControl, imageControl, kCaller);
    // autofireStart has to force the write: autofireStop has just set image control to 0, so the
    // pattern-access bit is off and an unforced call would return without touching the tables.
    if (!force) {
        if (status != tolmSuccess)
            return status;
        // The pattern memory is reachable only while head-data DMA is off and pattern access is on.
        if ((imageControl & 0x1) || !(imageControl & 0x2))
            return tolmSuccess;
    }
    const std::size_t jets = jetPatterns.size();
    std::vector<std::uint32_t> low(jets, 0), high(jets, 0);
    for (std::size_t j = 0; j < jets; ++j) {
        const std::uint32_t* pattern = jetPatterns[j] == 1   ? autofirePattern1
                                       : jetPatterns[j] == 2 ? autofirePattern2
                                                             : nullptr;
        if (pattern) {
            low[j] = pattern[0];
            high[j] = pattern[1];
        }
    }
    if (jets == 0)
        return tolmSuccess;
    const auto count = static_cast<std::int32_t>(jets);
    TolmStatus lowStatus = writeRegs(reg::kPatternTableLow, low.data(), count, kCaller);
    TolmStatus highStatus = writeRegs(patternTableHigh(headType), high.data(), count, kCaller);
    if (headType == kHeadQuarlin || headType == kHeadVelden)
        writeReg(reg::kPatternControl, 14, kCaller);
    // A pattern memory left half-written is a failure even when the second table went through.
    return lowStatus != tolmSuccess ? lowStatus : highStatus;
}

// Leaves the value as read, fire bit included, in waveGenControl; autofireStop clears the bit in
// that stored copy afterwards. When the read fails, nothing is written.
void CTolm::disableWaveFire(bool /*unused*/)
{
    static constexpr const char* kCaller = "CTolm::disableWaveFire";
    if (readReg(reg::kWaveGenControl, waveGenControl, kCaller) != tolmSuccess)
        return;
    writeReg(reg::kWaveGenControl, waveGenControl & ~kWaveFireBit, kCaller);
    if (waveGenControl & 0x80) {
        // Let a waveform in flight finish before anything else changes.
        wax::Clock::instance().sleepMs(1);
        wax::Clock::instance().sleepMs(1);
    }
}

// Ends firing but leaves the strobe running freely at its stored width. The returned status is
// that of the page control update.
TolmStatus CTolm::autofireStop()
{
    disableWaveFire();
    waveGenControl &= ~kWaveFireBit;
    writeReg(reg::kImageDataControl, 0, kStopCaller);
    writeReg(reg::kAutofireCount, 0, kStopCaller);
    std::uint32_t pageControl = 0;
    TolmStatus result = readReg(reg::kPageControl, pageControl, kStopCaller);
    // Written only after a good read, because the other page control bits would otherwise be
    // replaced by zeros.
    if (result == tolmSuccess)
        result = writeReg(reg::kPageControl, pageControl | kStrobeFreeRun, kStopCaller);
    writeReg(reg::kStrobeWidth, cameraStrobe.strobeWidth - 1, kStopCaller);
    return result;
}

// The register holds the value minus one, so 10 is written as 9. The stored field must be at least
// 1, since 0 would wrap to 0xFFFFFFFF; autofireStart raises zeros to 1 and setCameraStrobeConfig
// skips them.
TolmStatus CTolm::writeCameraStrobeValue(int index)
{
    return writeReg(reg::kCameraDelay + 4u * static_cast<std::uint32_t>(index),
                    *cameraStrobeField(cameraStrobe, index) - 1, kCameraStrobeCallers[index]);
}

// Stops the board, loads the patterns, then programs counters, clock, strobe and wave generator
// while the fire count is 0. The count is written last, so firing is released only with everything
// else in place.
TolmStatus CTolm::autofireStart(float freqHz, int patternOffCount, int patternOnCount, std::uint32_t fireCount)
{
    autofireStop();
    waveGenControl &= ~kWaveFireBit;
    writeReg(reg::kWaveGenControl, waveGenControl & ~0x3u, kStartCaller);
    TolmStatus result = resetAutofirePattern(true);

    // The pattern runs on the page counters: `off` dots dark, then `on` dots firing.
    const auto off = static_cast<std::uint32_t>(patternOffCount);
    const auto on = static_cast<std::uint32_t>(patternOnCount);
    // With off 3 and on 5 the stop count is 7, the start count 2 and the dot counter 0. With off
    // 0, off - 1 would wrap, so start and dot counter both take the last count, 4 for on 5.
    const std::uint32_t pageStart = off == 0 ? on + off - 1 : off - 1;
    writeReg(reg::kAutofireCount, 0, kStartCaller);
    writeReg(reg::kPageStopCount, on + off - 1, kStartCaller);
    writeReg(reg::kPageStartCount, pageStart, kStartCaller);
    writeReg(reg::kDotCounter, off == 0 ? pageStart : 0, kStartCaller);
    writeReg(reg::kDotClockEnable, 0, kStartCaller);

    std::uint32_t frequencyWord = 0;
    // The divide of 1 matches the 0 written to kFinalDivide below, as that register holds the
    // divide minus one. 1000 Hz gives the word 1030792; above roughly 4.17 MHz the word no longer
    // fits 32 bits and the call fails with the board still stopped.
    if (!autofireFrequencyWord(freqHz, 1, frequencyWord)) {
        std::printf("\n###  tolm::autofireStart:  frequency is too high:  %f.  ###\n\n", static_cast<double>(freqHz));
        return tolmFailure;
    }
    writeReg(reg::kInputDivide, 0, kStartCaller);
    // Replaces the whole word, and with kStrobeFreeRun clear in it the free run that autofireStop
    // switched on ends here.
    writeReg(reg::kPageControl, 0xB02020, kStartCaller);
    // At 0 Hz this is the control word setUpDotClock uses on the master for kDotClockCountsAsDots;
    // otherwise it is the one for autofire.
    writeReg(reg::kDotClockControl, freqHz == 0 ? 0x41 : 0x60, kStartCaller);
    writeReg(reg::kFinalDivide, 0, kStartCaller);
    writeReg(reg::kFinalDividePreload, 0, kStartCaller);
    writeReg(reg::kAutofireFreq, frequencyWord, kStartCaller);

    for (int i = 0; i < kCameraStrobeCount; ++i) {
        std::uint32_t* value = cameraStrobeField(cameraStrobe, i);
        // The 1 is kept in the stored configuration too, so later writes of the field start from
        // it.
        if (*value == 0)
            *value = 1;
        writeCameraStrobeValue(i);
    }
    // Bit 0 is clear and bit 1 set, which is the state in which an unforced resetAutofirePattern
    // can rewrite the tables while autofire runs.
    writeReg(reg::kImageDataControl, 0x1A, kStartCaller);
    writeReg(reg::kHeadStatus, 0x80, kStartCaller);
    writeReg(reg::kWaveGenCommand, 2, kStartCaller);

    const bool grayscale = headInGrayscaleMode();
    const std::uint32_t waveGen = firingWaveGenControl();
    if (headType == kHeadBrantor) {
        TolmStatus headStatus = writeHeadGrayscaleWord(kStartCaller);
        // An earlier pattern failure takes precedence over the head's status.
        if (result == tolmSuccess)
            result = headStatus;
    }
    writeReg(reg::kWaveGenControl, waveGen, kStartCaller);
    wax::Clock::instance().sleepMs(50);

    // A fireCount of 0 means no limit. On a Brantor head 100 is written as 120 in grayscale mode
    // and 141 otherwise; other heads get 100.
    writeReg(reg::kAutofireCount, fireCount == 0 ? kNoFireLimit : fireCount + fireCountOffset(headType, grayscale),
             kStartCaller);
    return result;
}

TolmStatus CTolm::setAutofireFreq(float freqHz)
{
    static constexpr const char* kCaller = "CTolm::setAutofireFreq";
    // Stored before any register access, so setUpDotClock uses the new frequency even if this call
    // fails.
    autofireFreqHz = freqHz;
    std::uint32_t finalDivide = 0;
    // Without the divider the word would be a guess; the failure trail has reported the read.
    if (TolmStatus status = readReg(reg::kFinalDivide, finalDivide, kCaller))
        return status;
    std::uint32_t word = 0;
    // The generator runs ahead of the final divider, so the word scales with it: a register value
    // of 3 means divide by 4, and 1000 Hz becomes 4123169.
    if (!autofireFrequencyWord(freqHz, finalDivide + 1, word)) {
        std::printf("\n###  head::set_auto_fire_freq:  frequency is too high:  %f.  ###\n\n",
                    static_cast<double>(freqHz));
        return tolmFailure;
    }
    return writeReg(reg::kAutofireFreq, word, kCaller);
}

// A zero field means "keep the current value". The remaining fields are still written after a
// failure, and the first failure is returned.
TolmStatus CTolm::setCameraStrobeConfig(const CameraStrobeConfig& cfg)
{
    CameraStrobeConfig requested = cfg;
    TolmStatus result = tolmSuccess;
    for (int i = 0; i < kCameraStrobeCount; ++i) {
        const std::uint32_t value = *cameraStrobeField(requested, i);
        if (value == 0)
            continue;
        *cameraStrobeField(cameraStrobe, i) = value;
        // The stored value is already updated, so after a failed write the next autofireStart
        // tries it again.
        TolmStatus status = writeCameraStrobeValue(i);
        if (result == tolmSuccess)
            result = status;
    }
    return result;
}

TolmStatus CTolm::setStrobeFreeRun(bool on)
{
    static constexpr const char* kCaller = "CTolm::setStrobeFreeRun";
    std::uint32_t pageControl = 0;
    TolmStatus readStatus = readReg(reg::kPageControl, pageControl, kCaller);
    if (!on) {
        // Page control is left as it is; a zero width alone silences the strobe.
        writeReg(reg::kStrobeWidth, 0, kCaller);
        return tolmSuccess;
    }
    // A failed read skips this write, as the other page control bits are then unknown.
    TolmStatus result = readStatus == tolmSuccess ? writeReg(reg::kPageControl, pageControl | kStrobeFreeRun, kCaller)
                                                  : readStatus;
    // Restores the stored width, which switching the strobe off had replaced with 0 in the
    // register only.
    writeReg(reg::kStrobeWidth, cameraStrobe.strobeWidth - 1, kCaller);
    return result;
}

} // namespace tolm
