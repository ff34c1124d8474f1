#include "heads/BoardFiring.h"

#include "board/CTolm.h"
#include "clock/Clock.h"

namespace tolm {

namespace {
constexpr std::uint32_t kWaveGenControl = 0x90000;
constexpr std::uint32_t kWaveFireBit = 0x2;
constexpr std::uint32_t kWaveInFlightBit = 0x80;
constexpr std::uint32_t kImageDataControl = 0xB0000;
} // namespace

void disableWaveFire(CTolm& board)
{
    static constexpr const char* kCaller = "CTolm::disableWaveFire";
    if (board.readRegs(kWaveGenControl, &board.waveGenControl, 1, kCaller) != tolmSuccess)
        return;
    const std::uint32_t off = board.waveGenControl & ~kWaveFireBit;
    board.writeRegs(kWaveGenControl, &off, 1, kCaller);
    if (board.waveGenControl & kWaveInFlightBit) {
        // Let a waveform in flight finish before anything else changes.
        wax::Clock::instance().sleepMs(1);
        wax::Clock::instance().sleepMs(1);
    }
}

void restoreWaveFire(CTolm& board)
{
    board.writeRegs(kWaveGenControl, &board.waveGenControl, 1, "CTolm::restoreWaveFire");
}

// The autofire pattern memory and the autofire generator belong to the board's dot-clock block; until that
// block is in, a head load leaves them as they are and only looks at the image-data control.
TolmStatus autofireStop(CTolm&)
{
    return tolmSuccess;
}

TolmStatus resetAutofirePattern(CTolm& board, bool force)
{
    std::uint32_t imageControl = 0;
    TolmStatus status = board.readRegs(kImageDataControl, &imageControl, 1, "CTolm::resetAutofirePattern");
    return force ? tolmSuccess : status;
}

} // namespace tolm
