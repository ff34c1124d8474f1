// The ink-pressure sensors of a head that has them: the report and the clearing of the latched faults and of
// the minimum and maximum seen.

#include "console/Head.h"

#include "board/CTolmArray.h"
#include "board/HeadReadings.h"

#include <cstdio>

namespace tolm::console {
namespace {

// Holds the fault bits of both sensors; dispPressure reads it and resetPressure writes it back to
// clear it.
constexpr std::uint32_t kLatchedFaults = 0x0C;
// Long enough to take in the highest word used, kMaximumWord at offset 13, so one read fetches a
// sensor's pressure, thresholds and range together.
constexpr int kBlockWords = 16;

// block is the start of the sensor's run of words. The temperature word lies 0x12 beyond it,
// outside the 16 words read, and so needs its own read. The two fault members are masks into the
// shared kLatchedFaults word.
struct PressureSensor {
    std::uint32_t block;
    std::uint32_t temperature;
    std::uint32_t lowFault;
    std::uint32_t highFault;
};
constexpr PressureSensor kSensors[2] = {
    {0x10060, 0x10072, 0x80, 0x100},
    {0x10080, 0x10092, 0x400, 0x800},
};
// Offsets into a sensor's block. Minimum and maximum are neighbours, which lets resetPressure
// clear both with one two-word write.
constexpr int kPressureWord = 2, kLowThresholdWord = 10, kHighThresholdWord = 11, kMinimumWord = 12, kMaximumWord = 13;
// Divisors for a reading in Pascals: 2490 shows as 10.00 inH2O and 0.361 PSI.
constexpr double kPascalsPerInchWater = 249.0;
constexpr double kPascalsPerPsi = 6895.0;

} // namespace

// Only a head with pressure sensing: its family is read afresh, since the words these operations write mean
// something else on the other families.
bool Head::brantorPressureHead(const char* operation)
{
    // An unmapped head is turned away here without a message; the other refusals print one under
    // the operation's name.
    if (!isMapped())
        return false;
    // Must come before the test of miscInfo below, which would otherwise judge by whatever an
    // earlier refresh left there.
    if (!refreshMiscInfo(operation)) {
        std::printf("%s:error..............tolmGetHeadMisc reports error.\n", operation);
        std::fflush(stdout);
        return false;
    }
    if (miscInfo.usesJetCorrections != 0) {
        std::printf("%s:error..............not supported for this head\n", operation);
        std::fflush(stdout);
        return false;
    }
    return true;
}

void Head::dispPressure()
{
    const char* who = "Head::dispPressure";
    if (!brantorPressureHead(who))
        return;
    CTolm* board = lookupBoard(tolmNum);
    for (int s = 0; s < 2; ++s) {
        const PressureSensor& sensor = kSensors[s];
        std::uint32_t block[kBlockWords] = {};
        std::uint32_t faults = 0, temperature = 0;
        // A failed sensor is reported and skipped, so the other one still gets its report.
        if (!board || board->readHead(sensor.block, block, kBlockWords, who) != tolmSuccess) {
            std::printf("TolmNum %d PrintBar %d Head %d Sensor %d - failed reading values...\n", tolmNum, printBar,
                        headPos, s + 1);
            continue;
        }
        board->readHead(kLatchedFaults, &faults, 1, who);
        board->readHead(sensor.temperature, &temperature, 1, who);
        std::int32_t value[kBlockWords];
        // The words carry 18-bit signed values, so 0x3FFFF becomes -1. The fault word is a set of
        // bits and is left as read.
        for (int i = 0; i < kBlockWords; ++i)
            value[i] = signExtend18(block[i]);
        const std::int32_t pressure = value[kPressureWord];
        std::printf("TolmNum %d PrintBar %d Head %d Sensor %d\n", tolmNum, printBar, headPos, s + 1);
        std::printf("  Ink Pressure             = %d Pascals, %6.2f inH2O, %6.3f PSI\n", pressure,
                    pressure / kPascalsPerInchWater, pressure / kPascalsPerPsi);
        std::printf("  Ink Thresholds:      Low = %d Pascals, High = %d Pascals\n", value[kLowThresholdWord],
                    value[kHighThresholdWord]);
        std::printf("  Ink Pressure Range:  Min = %d Pascals, Max = %d Pascals\n", value[kMinimumWord],
                    value[kMaximumWord]);
        std::printf("  Latched Fault Bits       = 0x%05X\n", faults);
        // Each sensor picks its own bits from the common word: 0x480 shows the low fault as set
        // for both sensors.
        std::printf("  Ink Pressure Faults: Low = %s, High = %s\n", (faults & sensor.lowFault) ? "set" : "clear",
                    (faults & sensor.highFault) ? "set" : "clear");
        std::printf("  Ink Sensor Scaled Temp   = %d\n", static_cast<std::int32_t>(temperature));
    }
    std::fflush(stdout);
}

void Head::resetPressure()
{
    const char* who = "Head::resetPressure";
    if (!brantorPressureHead(who))
        return;
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return;
    // The latched bits clear where a one is written back.
    std::uint32_t faults = 0;
    // Writing back exactly what was read clears only the faults seen at that moment; one that
    // latches between the read and the write has a zero in its place and stays. If the read fails
    // nothing is written.
    if (board->readHead(kLatchedFaults, &faults, 1, who) == tolmSuccess)
        board->writeHead(kLatchedFaults, &faults, 1, who);
    const std::uint32_t zeros[2] = {0, 0};
    // For the first sensor this writes 0x1006C and 0x1006D, the minimum and then the maximum.
    for (const PressureSensor& sensor : kSensors)
        board->writeHead(sensor.block + kMinimumWord, zeros, 2, who);
}

} // namespace tolm::console
