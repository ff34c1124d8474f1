// The drive amplifier and converter of a simulated board.

#include "sim/SimDriveAmplifier.h"

#include "sim/SimBoardDriver.h"

#include <algorithm>
#include <cmath>

namespace tolm::sim {
namespace {
constexpr double kInstructionSeconds = 15e-9;
constexpr double kCodesPerVolt = 5.1;
constexpr std::uint32_t kEndLevels = 0xFFFF; // both 8-bit levels at full scale: the table's end word
// 0x8000 bytes make 8192 words, which bounds the reading of a table that has no end word.
constexpr std::uint32_t kMaxInstructions = (SimDriveAmplifier::kWaveTableEnd - SimDriveAmplifier::kWaveTable) / 4;
// The board's divider in front of the converter.
constexpr double kDividerOffset = 1.8;
constexpr double kDividerRatio = 4.99 / 54.99;
} // namespace

SimDriveAmplifier::SimDriveAmplifier(const SimBoardDescription& description)
    : gainVpp_(description.driveGainVpp),
      gainVss_(description.driveGainVss),
      countsPerVolt_(description.adcCountsPerVolt)
{
}

double SimDriveAmplifier::averageVolts(const std::function<std::uint32_t(std::uint32_t)>& word,
                                       double dotsPerSecond) const
{
    double voltSeconds = 0.0;
    for (std::uint32_t i = 0; i < kMaxInstructions; ++i) {
        const std::uint32_t w = word(i);
        // Only the low 16 bits decide, whatever the upper half holds; the end word itself adds no
        // time.
        if ((w & kEndLevels) == kEndLevels)
            break;
        const double vpp = static_cast<double>(w & 0xFF);
        const double vss = static_cast<double>((w >> 8) & 0xFF);
        // With both gains at 1, 0x3366 gives 102 / 5.1 - 51 / 5.1 = 10 V for 15 ns.
        voltSeconds += kInstructionSeconds * (gainVpp_ * vpp - gainVss_ * vss) / kCodesPerVolt;
    }
    // Time between two plays of the table counts as 0 V.
    return dotsPerSecond * voltSeconds;
}

std::uint32_t SimDriveAmplifier::counts(double volts) const
{
    // The divider pulls towards its offset, so 0 V out still reads as about 1.64 V at the
    // converter.
    const double reading = std::round(countsPerVolt_ * (kDividerOffset + (volts - kDividerOffset) * kDividerRatio));
    // Clamped first, because converting an out-of-range double to an integer is undefined.
    return static_cast<std::uint32_t>(std::clamp(reading, 0.0, 4294967295.0));
}

} // namespace tolm::sim
