/*
 * Gives names to the head addresses that code such as CBrantor hands to the board's head reads and
 * writes; it holds the layout only and no behaviour.
 */
#pragma once
// Word addresses of a Brantor head's registers and memories, as its FPGA decodes them.

#include <cstdint>

namespace tolm::bhead {

constexpr std::uint32_t kNormDelayNibbles = 0x00007;
constexpr std::uint32_t kNonFireLength = 0x00008;
constexpr std::uint32_t kNonFireControl = 0x00009;
constexpr std::uint32_t kLatchedFaults = 0x0000C;
constexpr std::uint32_t kFlashCommand = 0x0FFFF;
// Heater 1's words lie 0x80 above heater 0's: 0x10045 + 0x80 = 0x100C5, and the set points keep
// the same distance.
constexpr std::uint32_t kTemperature0 = 0x10045;
constexpr std::uint32_t kTemperature1 = 0x100C5;
constexpr std::uint32_t kSetPoint0 = 0x1004A;
constexpr std::uint32_t kSetPoint1 = 0x100CA;
constexpr std::uint32_t kMeasureBlock = 0x10050;
constexpr std::uint32_t kMeasureControl = 0x1005A;
// Channel 2 lies 0x20 above channel 1, also for the saved wave calibration and the fault
// references.
constexpr std::uint32_t kPressure1 = 0x10062;
constexpr std::uint32_t kPressure2 = 0x10082;
constexpr std::uint32_t kWaveCalSaved1 = 0x10068;
constexpr std::uint32_t kWaveCalSaved2 = 0x10088;
constexpr std::uint32_t kFaultReference1a = 0x1006C;
constexpr std::uint32_t kFaultReference1b = 0x1006D;
constexpr std::uint32_t kFaultReference2a = 0x1008C;
constexpr std::uint32_t kFaultReference2b = 0x1008D;
constexpr std::uint32_t kWaveformMemory = 0x30000;
constexpr std::uint32_t kDummyJets = 0x40000;
constexpr std::uint32_t kOffsetMemory = 0x48000;
constexpr std::uint32_t kYNormMemory = 0x50000;
constexpr std::uint32_t kNormMemory = 0x60000;
constexpr std::uint32_t kPatternMemory = 0x70000;

} // namespace tolm::bhead
