#pragma once
// The trapezoid test pulse that wave calibration fires on the dummy jets, and the arithmetic every family's
// calibration shares: the average one rail of it should drive, and the factor that brings a measured rail there.

#include <cstdint>

namespace tolm {

class NvWave46;

namespace testpulse {
inline constexpr float kRise = 2e-6F;
inline constexpr float kHold = 1e-5F;
inline constexpr float kFirstLevel = 30.0F;
inline constexpr float kSecondLevel = 45.0F;
inline constexpr float kSeparation = 1e-6F;
inline constexpr float kFiringRate = 30000.0F;
inline constexpr std::int64_t kSettleMs = 330;
inline constexpr float kMinimumAverage = 0.01F;
} // namespace testpulse

// Fills `pulse` with the eight knots: a VPP trapezoid, a gap, a VSS trapezoid (levels in volts, times in seconds).
void buildTestPulse(NvWave46& pulse, float vpp1, float vpp2, float riseVpp, float holdVpp, float vss1, float vss2,
                    float riseVss, float holdVss);

// The average volts one rail of the pulse drives at the calibration rate (E); its peak is kSecondLevel.
float expectedPulseAverage();

// The factor that brings a measured rail to the expected one; false when the rail measured (almost) nothing or
// the factor lies outside the pass window.
bool railFactor(float measured, float expected, bool negative, float& factor);

} // namespace tolm
