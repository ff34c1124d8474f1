#pragma once
// The motor settings every board's moves use: one set for the process, kept through initialisation and close.

#include <cstdint>

namespace tolm {

struct MotorSettings {
    std::int32_t stitchBacklash = 80; // micrometres
    std::int32_t rollBacklash = 400;  // microradians
    std::int32_t stallThreshold = 170;
    float motorCurrent = 0.45f;   // amps
    float stitchScale = 0.09525f; // micrometres per step
    float rollScale = 0.5013f;    // microradians per step
};

// Not locked: the application serialises its calls into the library.
MotorSettings& motorSettings();

// Registers of the motor and solenoid module.
namespace motor {
inline constexpr std::uint32_t kBase[2] = {0x30040, 0x30060};
inline constexpr std::uint32_t kCurrent = 0x0, kVelocity = 0x4, kMoveTime = 0x8, kPosition = 0xC, kThreshold = 0x14,
                               kStallStatus = 0x18;
inline constexpr std::uint32_t kSolenoidDuty[5] = {0x30018, 0x30020, 0x30028, 0x30030, 0x30038};
inline constexpr std::uint32_t kSolenoidOnTime[5] = {0x3001C, 0x30024, 0x3002C, 0x30034, 0x3003C};
// Register address of a motor's (1 or 2) register at `offset`.
inline std::uint32_t reg(int motorNumber, std::uint32_t offset)
{
    return kBase[motorNumber == 2 ? 1 : 0] + offset;
}

inline constexpr double kTickSeconds = 9.6e-7;       // move and on-time registers count 0.96 us ticks
inline constexpr double kVelocityFullScale = 2034.4; // steps/s at register value 32767
inline constexpr double kCurrentFullScale = 1.3;     // amps at register value 255
inline constexpr std::uint32_t kUnlimitedOnTime = 0x40000001;

// Register words of the conversions; false when the value has no word (not finite, or out of its register).
bool currentWord(float amps, std::uint32_t& word);
bool velocityWord(float stepsPerSecond, std::uint32_t& word);
bool moveTimeWord(double seconds, std::uint32_t& word);
bool onTimeWord(float seconds, std::uint32_t& word);
bool positionWord(float steps, std::uint32_t& word);
} // namespace motor

} // namespace tolm
