#pragma once
// Ink loading: the settings of the dosing thread and the thread itself. The thread wakes every dose interval
// and, for every Head with ink load enabled, opens the solenoid of each ink-level sensor that reads on the
// empty side of the full threshold for the Head's dose duration. It is started by the first ilEnable and
// runs until the console session ends (endSession joins it).

#include <atomic>
#include <cstdint>

namespace tolm::console {

class Corvane;

struct InkLoadSettings {
    std::atomic<float> doseIntervalSecs{2.0f};         // ilSetDoseInterval, at least 0.2
    std::atomic<float> inkFullThresholdPercent{98.2f}; // ilSetThreshold, -100..100
};
InkLoadSettings& inkLoadSettings();

// The full threshold in sensor counts: percent / 100 x 103353, in double precision, truncated.
std::int32_t inkFullThresholdCounts(float percent);
// A sensor reading at or past the threshold counts as full (T >= 0: above T; T < 0: below -T).
bool inkSensorFull(std::int32_t threshold, std::uint32_t level);
// Whether the dosing thread doses a sensor with that reading.
bool inkSensorNeedsDose(std::int32_t threshold, std::uint32_t level);

// One dosing round over the Heads of boards 1..numBoards (what the thread does every dose interval).
void inkLoadRound(Corvane& console);

// Starts the dosing thread once; later calls do nothing. True when this call started it.
bool startInkLoadThread(Corvane& console);
bool inkLoadThreadStarted();
// Ends the dosing thread and joins it (nothing when it never started).
void stopInkLoadThread();

} // namespace tolm::console
