// Head-alignment motors of a simulated board.

#include "sim/SimMotors.h"

#include <cmath>

namespace tolm::sim {

// Models two motors whose registers are set by write, moved on by elapse and read back by peek. A
// move-time write fixes speed and duration, so a velocity written during a move counts from the
// next move.
int SimMotors::motorOf(std::uint32_t address, std::uint32_t& offset)
{
    for (int m = 0; m < 2; ++m)
        if (address >= kBase[m] && address < kBase[m] + 0x20) {
            offset = address - kBase[m];
            return m;
        }
    return -1;
}

std::optional<std::uint32_t> SimMotors::peek(std::uint32_t address) const
{
    std::uint32_t offset = 0;
    const int m = motorOf(address, offset);
    if (m < 0)
        return std::nullopt;
    const Motor& motor = motors_[m];
    // 1.5 steps read as 384; -0.5 reads as 0xFFFFFF80.
    if (offset == kPosition)
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(motor.position * 256.0)));
    // Coil faults are merged in on reading, so writing 0 does not remove them while the
    // description sets them.
    if (offset == kStallStatus)
        return motor.stallStatus | (description_.coilFaults[m] & 0xF0000);
    return std::nullopt;
}

bool SimMotors::write(std::uint32_t address, std::uint32_t value)
{
    std::uint32_t offset = 0;
    const int m = motorOf(address, offset);
    if (m < 0)
        return false;
    Motor& motor = motors_[m];
    switch (offset) {
    case kVelocity: motor.velocity = value; break;
    case kMoveTime: {
        // The register holds ticks minus 1; all ones wraps to a move of no ticks.
        const std::uint32_t ticks = value + 1;
        // With velocity 32767, a value of 999999 runs 0.96 s at 2034.4 steps per second, about
        // 1953 steps.
        motor.secondsLeft = ticks * kTickSeconds;
        motor.speed = static_cast<std::int32_t>(motor.velocity) * kStepsPerSecondPerUnit;
        ++motor.moves;
        if (description_.stallCount[m] != 0)
            motor.stallStatus = (motor.stallStatus & ~0xFFFFu) | (description_.stallCount[m] & 0xFFFF);
        break;
    }
    case kPosition: motor.position = static_cast<std::int32_t>(value) / 256.0; break;
    case kStallStatus: motor.stallStatus = value; break;
    default: break;
    }
    // True for the whole block, including registers that are not stored.
    return true;
}

void SimMotors::elapse(wax::Clock::Duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    for (Motor& motor : motors_) {
        if (motor.secondsLeft <= 0)
            continue;
        // Capped at the time left, so a long interval cannot carry the motor past its target.
        const double step = std::min(seconds, motor.secondsLeft);
        motor.position += motor.speed * step;
        motor.secondsLeft -= step;
        // Rounding must not leave a move that never ends.
        if (motor.secondsLeft < 1e-12)
            motor.secondsLeft = 0;
    }
}

void SimMotors::powerOn()
{
    for (Motor& motor : motors_) {
        const double position = motor.position; // the shaft stays where it is
        // Ends a move in progress and also zeroes the move count.
        motor = Motor{};
        motor.position = position;
    }
}

} // namespace tolm::sim
