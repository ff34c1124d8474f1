#pragma once
// The ink-delivery unit on a board: unit control and status 0x40010 (bits 15/14 the unit and pump enables as
// written, bits 13/12 the safety-catch and reservoir-full inputs, bits 10..0 latched errors that a written 1
// clears), and three regulated quantities, each a set-point register and a measured register in 1/512 units:
// head vacuum (0x48110/0x48114, inches of water), purge pressure (0x48150/0x48154, psi) and reservoir
// temperature (0x48190/0x48194, degrees C). The measured values move towards their set-points at the
// description's rates; a pressure-solenoid pulse lets some pressure out.

#include "sim/SimPeripheryDescription.h"

#include <clock/Clock.h>

#include <cstdint>
#include <optional>

namespace tolm::sim {

class SimQorUnit {
public:
    static constexpr std::uint32_t kControl = 0x40010;
    static constexpr std::uint32_t kVacuumSetPoint = 0x48110, kVacuum = 0x48114;
    static constexpr std::uint32_t kPressureSetPoint = 0x48150, kPressure = 0x48154;
    static constexpr std::uint32_t kTemperatureSetPoint = 0x48190, kTemperature = 0x48194;
    static constexpr std::uint32_t kEnableBits = 0xC000;
    static constexpr std::uint32_t kSafetyCatchBit = 1u << 13;
    static constexpr std::uint32_t kReservoirFullBit = 1u << 12;
    static constexpr std::uint32_t kErrorBits = 0x7FF;

    explicit SimQorUnit(const SimQorDescription& description);

    std::optional<std::uint32_t> peek(std::uint32_t address) const;
    // Sees every write; returns whether the register is the unit's.
    bool write(std::uint32_t address, std::uint32_t value);
    // Sets a measured reading (it then moves on from there); false for other registers.
    bool force(std::uint32_t address, std::uint32_t value);
    void elapse(wax::Clock::Duration elapsed);
    void powerOn();
    // The pressure solenoid opened.
    void pressurePulse();

    // Measured values in register units (1/512).
    double vacuum() const { return vacuum_; }
    double pressure() const { return pressure_; }
    double temperature() const { return temperature_; }
    void latchErrors(std::uint32_t bits) { errors_ |= bits & kErrorBits; }
    void setSafetyCatch(bool ink) { safetyCatch_ = ink; }
    SimQorDescription& faults() { return description_; }

private:
    SimQorDescription description_;
    std::uint32_t enables_ = 0;
    std::uint32_t errors_ = 0;
    bool safetyCatch_ = false;
    std::int32_t vacuumSetPoint_ = 0, pressureSetPoint_ = 0, temperatureSetPoint_ = 0;
    double vacuum_ = 0, pressure_ = 0, temperature_ = 0;
};

} // namespace tolm::sim
