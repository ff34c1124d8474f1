#pragma once
// The two head-alignment stepper motors of the motor and solenoid module (motor 1 at 0x30040, motor 2 at
// 0x30060): current, signed velocity (steps/s x 32767 / 2034.4), move time in 0.96 us ticks minus 1 (a write
// starts a move at the velocity set), position in steps x 256 that moves with the clock, stall threshold,
// and the stall status (count in bits 0-15, coil faults in bits 16-19; a write sets it, 0 clears).

#include "sim/SimPeripheryDescription.h"

#include <clock/Clock.h>

#include <cstdint>
#include <optional>

namespace tolm::sim {

class SimMotors {
public:
    static constexpr std::uint32_t kBase[2] = {0x30040, 0x30060};
    static constexpr std::uint32_t kCurrent = 0x0, kVelocity = 0x4, kMoveTime = 0x8, kPosition = 0xC, kThreshold = 0x14,
                                   kStallStatus = 0x18;
    static constexpr double kTickSeconds = 0.96e-6;
    static constexpr double kStepsPerSecondPerUnit = 2034.4 / 32767.0;

    explicit SimMotors(const SimMotorDescription& description) : description_(description) {}

    std::optional<std::uint32_t> peek(std::uint32_t address) const;
    // Sees every write to the module; returns whether the register is a motor's.
    bool write(std::uint32_t address, std::uint32_t value);
    void elapse(wax::Clock::Duration elapsed);
    void powerOn();

    // Position of motor 1 or 2 in steps.
    double positionSteps(int motor) const { return motors_[index(motor)].position; }
    bool moving(int motor) const { return motors_[index(motor)].secondsLeft > 0; }
    int movesStarted(int motor) const { return motors_[index(motor)].moves; }
    SimMotorDescription& faults() { return description_; }

private:
    struct Motor {
        std::uint32_t velocity = 0;
        double position = 0; // steps
        double speed = 0;    // steps per second of the move in progress
        double secondsLeft = 0;
        std::uint32_t stallStatus = 0;
        int moves = 0;
    };
    static std::size_t index(int motor) { return motor == 2 ? 1 : 0; }
    // Motor 0 or 1 owning `address` and the register offset in its block, or -1.
    static int motorOf(std::uint32_t address, std::uint32_t& offset);

    SimMotorDescription description_;
    Motor motors_[2];
};

} // namespace tolm::sim
