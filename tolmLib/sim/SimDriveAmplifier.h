#pragma once
// The head's drive amplifier as the board's converter (0x40020) sees it. While autofire fires the dummy jets, the
// amplifier plays the wave table once per dot; the converter reads its average output through the board's
// divider once the output has settled. Before that, or while nothing fires, it reads the 0 V value.

#include <clock/Clock.h>

#include <cstdint>
#include <functional>

namespace tolm::sim {

struct SimBoardDescription;

class SimDriveAmplifier {
public:
    static constexpr std::uint32_t kWaveTable = 0x98000;
    static constexpr std::uint32_t kWaveTableEnd = 0xA0000;
    static constexpr std::uint32_t kDummyJetsBit = 1u << 2;
    static constexpr wax::Clock::Duration kSettle = std::chrono::milliseconds(100);

    explicit SimDriveAmplifier(const SimBoardDescription& description);

    // Average output in volts of the wave table (word i from `word(i)`) played at dotsPerSecond.
    double averageVolts(const std::function<std::uint32_t(std::uint32_t)>& word, double dotsPerSecond) const;
    // The converter's counts for an amplifier output.
    std::uint32_t counts(double volts) const;

    // Firing, held for `elapsed` of clock time.
    void fired(wax::Clock::Duration elapsed) { firingFor_ += elapsed; }
    // Firing stopped or the table changed: the output settles anew.
    void restart() { firingFor_ = wax::Clock::Duration::zero(); }
    bool settled() const { return firingFor_ >= kSettle; }

private:
    double gainVpp_;
    double gainVss_;
    double countsPerVolt_;
    wax::Clock::Duration firingFor_{0};
};

} // namespace tolm::sim
