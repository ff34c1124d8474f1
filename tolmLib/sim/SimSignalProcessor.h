#pragma once
// The board's signal processor as the heads of the Quarlin kind see it: three heaters regulated towards their
// set points, the ink-level words, the ADC reading and the supply status. Temperatures are 18-bit two's
// complement numbers in 1/512 degree C.

#include "sim/MachineLink.h"
#include "sim/SimBoardDriver.h"

#include <clock/Clock.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tolm::sim {

class SimSignalProcessor {
public:
    static constexpr int kHeaters = 3;
    static constexpr std::uint32_t kSupplyStatus = 0x40000;
    static constexpr std::uint32_t kAdc = 0x40020;
    static constexpr std::array<std::uint32_t, kHeaters> kSetPoint{0x48290, 0x48210, 0x48250};
    static constexpr std::array<std::uint32_t, kHeaters> kTemperature{0x48294, 0x48214, 0x48254};
    static constexpr std::array<std::uint32_t, 4> kInkLevel{0x48300, 0x48340, 0x48380, 0x483C0};
    static constexpr std::uint32_t kHeaterSupplyBit = 1u << 3;

    explicit SimSignalProcessor(const SimBoardDescription& description);

    // The processor's reading at `address`, for registers it owns (host writes there are kept apart).
    std::optional<std::uint32_t> peek(std::uint32_t address) const;
    // As peek; a host read of the ADC moves on to the next scripted reading. Without scripted readings the ADC is
    // not the processor's.
    std::optional<std::uint32_t> read(std::uint32_t address);
    // The hardware changing a reading (a temperature word sets the heater's present temperature).
    bool force(std::uint32_t address, std::uint32_t value);

    // Heaters move towards their goals: the set point while the heater supply is on and it lies above
    // the surroundings, else the surroundings.
    void elapse(wax::Clock::Duration elapsed, const std::array<std::uint32_t, kHeaters>& setPointWords);

    double temperature(int heater) const { return temperature_.at(static_cast<std::size_t>(heater)); }
    // Ink flowing in: level `level` (0..3) rises by `counts` (it stops at the top of its 32 bits).
    void addInk(int level, double counts);

    static double fromWord(std::uint32_t word);
    static std::uint32_t toWord(double degrees);

private:
    std::array<double, kHeaters> ambient_;
    std::array<double, kHeaters> temperature_;
    double rate_;
    std::array<std::uint32_t, 4> inkLevels_;
    std::array<double, 4> inkFill_{}; // parts of a count that flowed in so far
    std::vector<std::uint32_t> adc_;
    std::size_t adcNext_ = 0;
    std::uint32_t supply_;
    // Levels 1 and 3 follow this head's levels in the machine simulator when a link is configured.
    std::shared_ptr<const MachineLink> link_;
    int linkHead_ = 0;
    // The machine's record read with level 0, for level 2 read next (level 1 may come between).
    std::optional<MachineLink::Record> latched_;
    bool linked() const { return link_ && linkHead_ >= 1 && linkHead_ <= 3; }
    std::size_t linkSlot(bool structure) const
    {
        return static_cast<std::size_t>(2 * (linkHead_ - 1) + (structure ? 1 : 0));
    }
};

} // namespace tolm::sim
