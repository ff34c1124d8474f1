#pragma once
// Byte addresses of the board's registers: every floor that reads or writes one names it from here. Registers of
// one head family only (its set points, lookup tables) and the head's own memory map stay with that family.

#include <cstdint>

namespace tolm::reg {

inline constexpr std::uint32_t kBoardVersion = 0x0;
inline constexpr std::uint32_t kBoardBuildDate = 0x4;
// Head family type code (see headTypeFromCode).
inline constexpr std::uint32_t kHeadTypeCode = 0x8;
inline constexpr std::uint32_t kIrqStatus = 0x1000C;
inline constexpr std::uint32_t kIrqArmRising = 0x10010;
inline constexpr std::uint32_t kIrqArmFalling = 0x10014;
// Dot-clock module: clock generation, page signal, dot counter and autofire generator.
inline constexpr std::uint32_t kDotClockControl = 0x20000;
inline constexpr std::uint32_t kInputDivide = 0x20004;
inline constexpr std::uint32_t kPllRatio = 0x20008;
inline constexpr std::uint32_t kFinalDivide = 0x20018;
inline constexpr std::uint32_t kFinalDividePreload = 0x2001C;
inline constexpr std::uint32_t kPageControl = 0x20020;
inline constexpr std::uint32_t kPageStartCount = 0x20024;
inline constexpr std::uint32_t kPageStopCount = 0x20028;
inline constexpr std::uint32_t kDotCounter = 0x2002C;
inline constexpr std::uint32_t kDotClockEnable = 0x20030;
inline constexpr std::uint32_t kAutofireFreq = 0x20034;
inline constexpr std::uint32_t kAutofireCount = 0x20038;
// The seven camera/strobe timing registers, in the field order of CameraStrobeConfig.
inline constexpr std::uint32_t kCameraDelay = 0x20040;
inline constexpr std::uint32_t kStrobeWidth = 0x20054;
inline constexpr std::uint32_t kStrobeLatency = 0x20058;
// Motor and solenoid module: the two solenoids' PWM words.
inline constexpr std::uint32_t kSolenoidPwm = 0x30020;
// Analogue module. Read: the supply status bits; written: a command to the head's signal processor.
inline constexpr std::uint32_t kAdcControl = 0x40000;
// Counts of the converter the wave calibration measures with.
inline constexpr std::uint32_t kAdcConverter = 0x40020;
inline constexpr std::uint32_t kWaveAmpPresent = 0x481D0;
inline constexpr std::uint32_t kWaveAmpTemperature = 0x481D4;
// Read: head status (bit 1 busy); written 0x80 when the board is readied for printing.
inline constexpr std::uint32_t kHeadStatus = 0x80004;
inline constexpr std::uint32_t kHeadVersion = 0x80010;
inline constexpr std::uint32_t kHeadBuildDate = 0x80014;
inline constexpr std::uint32_t kWaveGenControl = 0x90000;
// The drive's bias offset, 12 bits for 0 .. 19.8 V.
inline constexpr std::uint32_t kWaveGenBias = 0x90004;
inline constexpr std::uint32_t kWaveGenCommand = 0x90008;
// The wave generator's table, one word per clock.
inline constexpr std::uint32_t kWaveTable = 0x98000;
// Image FIFO fill count (low 10 bits).
inline constexpr std::uint32_t kFifoCount = 0xA0008;
inline constexpr std::uint32_t kImageDataControl = 0xB0000;
inline constexpr std::uint32_t kPatternControl = 0xB0004;
inline constexpr std::uint32_t kPatternTableLow = 0xC0000;

} // namespace tolm::reg
