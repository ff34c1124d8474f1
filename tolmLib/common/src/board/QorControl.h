#pragma once
// The ink-delivery unit's control primitives: each register access looks the board up again, every call
// writes its trace lines and blocks while it waits. Library functions, not exported.

#include "tolmapi.h"

#include <cstdint>

namespace tolm {

class CTolm;

namespace qor {
inline constexpr std::uint32_t kPressureSolenoidDuty = 0x30030;
inline constexpr std::uint32_t kPressureSolenoidOnTime = 0x30034;
inline constexpr std::uint32_t kFluidSolenoidDuty = 0x30038;
inline constexpr std::uint32_t kFluidSolenoidOnTime = 0x3003C;
inline constexpr std::uint32_t kUnitControl = 0x40010;
inline constexpr std::uint32_t kInkFillControl = 0x40014;
inline constexpr std::uint32_t kVacuumSetPoint = 0x48110, kVacuum = 0x48114;
inline constexpr std::uint32_t kPressureSetPoint = 0x48150, kPressure = 0x48154;
inline constexpr std::uint32_t kTemperatureSetPoint = 0x48190, kTemperature = 0x48194;
inline constexpr std::uint32_t kUnitRun = 0xC7FF;  // unit and pump on, every error cleared
inline constexpr std::uint32_t kUnitStop = 0x07FF; // unit and pump off, every error cleared
inline constexpr std::uint32_t kEnableBits = 0xC000;
inline constexpr std::uint32_t kErrorBits = 0x7FF;
inline constexpr float kPascalsPerInchOfWater = 249.08891f;
inline constexpr float kPascalsPerPsi = 6894.758f;
inline constexpr float kInchesPerMm = 0.03937008f;

// One register access of the unit: -1 when the board is gone, else the access's status.
TolmStatus write(int tolmNum, std::uint32_t address, std::uint32_t value);
TolmStatus read(int tolmNum, std::uint32_t address, std::uint32_t& value);
// The board whose unit is configured, or null.
CTolm* initializedBoard(int tolmNum);
// Reads the unit status into `unitStatus` when it is not null (-1 when the read fails).
void readUnitStatus(int tolmNum, u32* unitStatus);
// trunc(value) saturated to the 32-bit signed range (0 for NaN), so no conversion is undefined.
std::int32_t truncated(float value);
} // namespace qor

TolmStatus tolmQORSetPurgePressureWithTimeout(int tolmNum, int pascals, int timeoutSeconds);
TolmStatus tolmQORSetHeadVacuumWithTimeout(int tolmNum, int pascals, int timeoutSeconds);
TolmStatus tolmQORSetReservoirTemperatureWithTimeout(int tolmNum, float celsius, int timeoutSeconds);
TolmStatus tolmQORSetInkFillTimeouts(int tolmNum, float initialSeconds, float subsequentSeconds, int interruptMasks);
TolmStatus tolmQORTurnOffSolenoids(int tolmNum);
TolmStatus tolmQORInkFillStop(int tolmNum);

} // namespace tolm
