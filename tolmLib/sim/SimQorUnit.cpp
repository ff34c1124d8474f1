// The ink-delivery unit of a simulated board.

#include "sim/SimQorUnit.h"

#include <algorithm>
#include <cmath>

namespace tolm::sim {
namespace {
// Keeps the three measured values as doubles in 1/512 units, so small movements over short
// intervals add up, and cuts them to whole units only when peek builds a register word. Host
// writes set the goals, and elapse carries the measured values towards them. force and
// pressurePulse change a value directly, and elapse goes on from there. powerOn resets everything
// but the safety-catch input.
constexpr double kUnitsPerWhole = 512.0;

// One step of `value` towards `goal`, never past it.
void approach(double& value, double goal, double step)
{
    // From 1000 towards 1200, a step of 500 lands on 1200; a value already at its goal stays
    // there.
    value = value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
}

std::uint32_t word(double value)
{
    // The signed step in between gives negative values their two's complement form: -2.7 becomes
    // -2, then 0xFFFFFFFE. Converting a negative double straight to unsigned is undefined.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(value)));
}
} // namespace

SimQorUnit::SimQorUnit(const SimQorDescription& description) : description_(description)
{
    powerOn();
}

void SimQorUnit::powerOn()
{
    enables_ = 0;
    errors_ = description_.errors & kErrorBits;
    vacuumSetPoint_ = pressureSetPoint_ = temperatureSetPoint_ = 0;
    vacuum_ = 0;
    pressure_ = 0;
    temperature_ = description_.ambient * kUnitsPerWhole;
}

std::optional<std::uint32_t> SimQorUnit::peek(std::uint32_t address) const
{
    switch (address) {
    case kControl:
        return enables_ | (safetyCatch_ ? kSafetyCatchBit : 0) | (description_.reservoirFull ? kReservoirFullBit : 0) |
               errors_;
    case kVacuum: return word(vacuum_);
    case kPressure: return word(pressure_);
    case kTemperature: return word(temperature_);
    default: return std::nullopt;
    }
}

bool SimQorUnit::write(std::uint32_t address, std::uint32_t value)
{
    switch (address) {
    case kControl:
        enables_ = value & kEnableBits;
        // With errors 0x5 latched, writing 0xC001 sets both enables and leaves error 0x4. Writing
        // back a status just read therefore clears the errors it showed.
        errors_ &= ~(value & kErrorBits);
        return true;
    case kVacuumSetPoint: vacuumSetPoint_ = static_cast<std::int32_t>(value); return true;
    case kPressureSetPoint: pressureSetPoint_ = static_cast<std::int32_t>(value); return true;
    case kTemperatureSetPoint: temperatureSetPoint_ = static_cast<std::int32_t>(value); return true;
    case kVacuum:
    case kPressure:
    case kTemperature: return true; // readings: host writes change nothing
    default: return false;
    }
}

bool SimQorUnit::force(std::uint32_t address, std::uint32_t value)
{
    // The word is taken as signed, matching what peek returns for a negative reading.
    const double reading = static_cast<std::int32_t>(value);
    switch (address) {
    case kVacuum: vacuum_ = reading; return true;
    case kPressure: pressure_ = reading; return true;
    case kTemperature: temperature_ = reading; return true;
    default: return false;
    }
}

void SimQorUnit::pressurePulse()
{
    // The default drop of 0.5 psi takes off 256 units, stopping at zero; elapse then builds the
    // pressure up again.
    if (!description_.pressureStuck)
        pressure_ = std::max(0.0, pressure_ - description_.pulseDrop * kUnitsPerWhole);
}

void SimQorUnit::elapse(wax::Clock::Duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0)
        return;
    // At 5 inches per second, half a second moves the reading by up to 5 * 512 * 0.5 = 1280 units.
    if (!description_.vacuumStuck)
        approach(vacuum_, vacuumSetPoint_, description_.vacuumRate * kUnitsPerWhole * seconds);
    if (!description_.pressureStuck)
        approach(pressure_, pressureSetPoint_, description_.pressureRate * kUnitsPerWhole * seconds);
    // The reservoir heater only heats: a set-point below the surroundings leaves it at their temperature.
    if (!description_.temperatureStuck)
        approach(temperature_, std::max<double>(temperatureSetPoint_, description_.ambient * kUnitsPerWhole),
                 description_.temperatureRate * kUnitsPerWhole * seconds);
}

} // namespace tolm::sim
