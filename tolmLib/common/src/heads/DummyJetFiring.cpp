// Firing a head with all-zero image data from the board's own frequency generator: the load the drive amplifier
// sees while wave calibration measures it.

#include "board/CTolm.h"
#include "heads/CHead.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace tolm {

namespace {
namespace dreg {
constexpr std::uint32_t kDotClockControl = 0x20000;
constexpr std::uint32_t kFinalDivide = 0x20018;
constexpr std::uint32_t kDivideAux = 0x2001C;
constexpr std::uint32_t kPageStart = 0x20024;
constexpr std::uint32_t kPageStop = 0x20028;
constexpr std::uint32_t kDotClockEnable = 0x20030;
constexpr std::uint32_t kAutofireWord = 0x20034;
constexpr std::uint32_t kAutofireCount = 0x20038;
constexpr std::uint32_t kHeadStatus = 0x80004;
constexpr std::uint32_t kWaveGenControl = 0x90000;
constexpr std::uint32_t kWaveGenMode = 0x90008;
constexpr std::uint32_t kImageDataControl = 0xB0000;
constexpr std::uint32_t kShiftStep = 0xB0004;
constexpr std::uint32_t kImageDataBuffer = 0xC0000;
} // namespace dreg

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
    write(dreg::kWaveGenControl, 0xFFFFFFFE);
    board->disableWaveFire(false);
    write(dreg::kPageStop, 0);
    write(dreg::kPageStart, 0);
    write(dreg::kDotClockEnable, 0);

    // The generator adds the word every 15 ns tick to a 36-bit phase; it has 32 bits.
    const double word = static_cast<double>(freqHz) * kPhaseSteps * kGeneratorTick + 0.5;
    if (!(word < 4294967296.0)) {
        std::ostringstream text;
        text << freqHz;
        std::printf("\n###  tolm::autofireDummyJets:  frequency is too high:  %s.  ###\n\n", text.str().c_str());
        return tolmFailure;
    }
    const std::uint32_t inc = word > 0.0 ? static_cast<std::uint32_t>(word) : 0;
    write(dreg::kDotClockControl, kGeneratorSource);
    write(dreg::kFinalDivide, 0);
    write(dreg::kDivideAux, 0);
    write(dreg::kAutofireWord, inc);
    write(dreg::kImageDataControl, kDummyJetsOn);
    write(dreg::kHeadStatus, kHeadStatusControl);
    write(dreg::kWaveGenMode, kWaveGenModeFiring);
    const std::uint32_t zero = 0;
    board->writeHead16(1, &zero, 1, kCaller);
    write(dreg::kWaveGenControl,
          (board->waveAmpPresent ? 0xC01Fu : 0xC00Fu) | (board->headReadyOverride ? 0x40u : 0u));
    const std::vector<std::uint32_t> zeros(static_cast<std::size_t>(jetCount > 0 ? jetCount : 0), 0);
    board->writeRegs(dreg::kImageDataBuffer, zeros.data(), jetCount, kCaller);
    board->writeRegs(dreg::kImageDataBuffer + secondBufferOffset(familyCode), zeros.data(), jetCount, kCaller);
    if (familyCode == kHeadQuarlin || familyCode == kHeadVelden)
        write(dreg::kShiftStep, kShiftStepDummy);
    write(dreg::kAutofireCount, 0xFFFFFFFF);
    return write(dreg::kDotClockEnable, 1);
}

} // namespace tolm
