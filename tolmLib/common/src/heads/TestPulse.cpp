/*
 * Lays out the calibration pulse as eight knots, works out the average one rail of it should show,
 * and turns a measured average into a correction factor. The average holds for a pulse built with
 * the rise, hold and levels in testpulse, so the shape and the formula have to change together.
 */
#include "heads/TestPulse.h"

#include "headNv/sections/NvWave46.h"

#include <cmath>

namespace tolm {

using namespace testpulse;

void buildTestPulse(NvWave46& pulse, float vpp1, float vpp2, float riseVpp, float holdVpp, float vss1, float vss2,
                    float riseVss, float holdVss)
{
    struct Knot {
        NvSignal_t rail;
        float time;
        float volts;
    };
    // Knot times are running totals. With a 2 us rise and 10 us hold on both rails, VPP is back at
    // zero at 14 us, VSS starts at 15 us and ends at 29 us, and the last knot falls at 30 us.
    const float t2 = riseVpp + holdVpp + riseVpp;
    const float t3 = t2 + kSeparation;
    const float t4 = t3 + riseVss;
    const float t5 = t4 + holdVss;
    const float t6 = t5 + riseVss;
    const Knot knots[8] = {{NvSignal_t::VPP, riseVpp, vpp1}, {NvSignal_t::VPP, riseVpp + holdVpp, vpp2},
                           {NvSignal_t::VPP, t2, 0.0F},      {NvSignal_t::VSS, t3, 0.0F},
                           {NvSignal_t::VSS, t4, vss1},      {NvSignal_t::VSS, t5, vss2},
                           {NvSignal_t::VSS, t6, 0.0F},      {NvSignal_t::VSS, t6 + kSeparation, 0.0F}};
    pulse.setWaveSegCount(8);
    for (std::uint8_t i = 0; i < 8; ++i) {
        NvWaveSegment46& segment = *pulse.getWaveSeg(i);
        segment.drive.value = knots[i].rail;
        segment.connect.value = knots[i].rail;
        segment.time.value = knots[i].time;
        segment.volt.value = knots[i].volts;
        segment.scalable.value = NvScaleable_t::NOSCALE;
        segment.normRegion.value = NvWaveSegment46::kNoRegion;
    }
}

// Area under one trapezoid times pulses per second: (300 + 75 + 75) V·us at 30000 Hz gives 13.5 V.
float expectedPulseAverage()
{
    return (kFirstLevel * kHold + (kSecondLevel - kFirstLevel) * kHold / 2.0F +
            (kFirstLevel + kSecondLevel) * kRise / 2.0F) *
           kFiringRate;
}

bool railFactor(float measured, float expected, bool negative, float& factor)
{
    constexpr double kPassLow = 0.96;
    constexpr double kPassHigh = 1.08;
    if (std::fabs(measured) < kMinimumAverage || (!negative && measured < kMinimumAverage))
        return false;
    // A negative rail measures below zero, so the sign is turned: -13.5 V against 13.5 V gives
    // 1.0. A reading of the wrong sign ends up negative and falls below the window. The factor is
    // already stored when the window refuses it.
    factor = negative ? -(expected / measured) : expected / measured;
    const auto wide = static_cast<double>(factor);
    return std::isfinite(factor) && !(wide > kPassHigh) && !(wide < kPassLow);
}

} // namespace tolm
