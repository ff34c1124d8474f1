// Firing a head with all-zero image data from the board's own frequency generator: the load the drive amplifier
// sees while wave calibration measures it.

#include "board/CTolm.h"
#include "heads/CHead.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace tolm {

namespace {
constexpr std::uint32_t kGeneratorSource = 96;
constexpr std::uint32_t kDummyJetsOn = 6;
constexpr std::uint32_t kHeadStatusControl = 128;
constexpr std::uint32_t kWaveGenModeFiring = 2;
constexpr std::uint32_t kShiftStepDummy = 14;
constexpr double kPhaseSteps = 68719476736.0; // 2^36
constexpr double kGeneratorTick = 1.5e-8;

// Where the second half of the image buffer starts, in bytes after the first.
std::uint32_t secondBufferOffset(std::int32_t family)
{
    switch (family) {
    case kHeadBrantor: return 32768;
    case kHeadVelden: return 8192;
    default: return 4096;
    }
}
} // namespace

TolmStatus CHead::autofireDummyJets(float freqHz)
{
    static constexpr const char* kCaller = "CHead::autofireDummyJets";
    auto write = [this](std::uint32_t address, std::uint32_t value) {
        return board->writeRegs(address, &value, 1, kCaller);
    };
    write(reg::kWaveGenControl, 0xFFFFFFFE);
    board->disableWaveFire(false);
    write(reg::kPageStopCount, 0);
    write(reg::kPageStartCount, 0);
    write(reg::kDotClockEnable, 0);

    // The generator adds the word every 15 ns tick to a 36-bit phase; it has 32 bits.
    const double word = static_cast<double>(freqHz) * kPhaseSteps * kGeneratorTick + 0.5;
    if (!(word < 4294967296.0)) {
        std::ostringstream text;
        text << freqHz;
        std::printf("\n###  tolm::autofireDummyJets:  frequency is too high:  %s.  ###\n\n", text.str().c_str());
        return tolmFailure;
    }
    const std::uint32_t inc = word > 0.0 ? static_cast<std::uint32_t>(word) : 0;
    write(reg::kDotClockControl, kGeneratorSource);
    write(reg::kFinalDivide, 0);
    write(reg::kFinalDividePreload, 0);
    write(reg::kAutofireFreq, inc);
    write(reg::kImageDataControl, kDummyJetsOn);
    write(reg::kHeadStatus, kHeadStatusControl);
    write(reg::kWaveGenCommand, kWaveGenModeFiring);
    const std::uint32_t zero = 0;
    board->writeHead16(1, &zero, 1, kCaller);
    write(reg::kWaveGenControl, (board->waveAmpPresent ? 0xC01Fu : 0xC00Fu) | (board->headReadyOverride ? 0x40u : 0u));
    const std::vector<std::uint32_t> zeros(static_cast<std::size_t>(jetCount > 0 ? jetCount : 0), 0);
    board->writeRegs(reg::kPatternTableLow, zeros.data(), jetCount, kCaller);
    board->writeRegs(reg::kPatternTableLow + secondBufferOffset(familyCode), zeros.data(), jetCount, kCaller);
    if (familyCode == kHeadQuarlin || familyCode == kHeadVelden)
        write(reg::kPatternControl, kShiftStepDummy);
    write(reg::kAutofireCount, 0xFFFFFFFF);
    return write(reg::kDotClockEnable, 1);
}

} // namespace tolm
