// Heaters, ink levels, ADC and supply status of a simulated board's signal processor.

#include "sim/SimSignalProcessor.h"

#include <algorithm>
#include <cmath>

namespace tolm::sim {
namespace {

// Simulates the processor's readings: temperatures are kept in degrees and become 18-bit words
// only when looked at, while ink levels, converter readings and supply status are kept as register
// words. peek shows a register without changing anything; read adds two side effects, stepping
// through the converter readings and latching a record of linked ink levels. elapse moves the
// temperatures, addInk raises a level, and force overwrites a reading.
constexpr double kUnitsPerDegree = 512.0;
constexpr std::uint32_t kWordMask = 0x3FFFF;
constexpr std::uint32_t kSignBit = 1u << 17;

// Returns -1 for an address not in the table, so callers must test for >= 0 before using the
// result as an index.
template <std::size_t N>
int indexIn(const std::array<std::uint32_t, N>& table, std::uint32_t address)
{
    const auto it = std::find(table.begin(), table.end(), address);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

} // namespace

// The registers are applied in the body because force overwrites what the initialisers set.
// Addresses that are not the processor's make it return false, which is ignored here.
SimSignalProcessor::SimSignalProcessor(const SimBoardDescription& description)
    : ambient_(description.temperatures),
      temperature_(description.temperatures),
      rate_(description.heatingRate),
      inkLevels_(description.inkLevels),
      adc_(description.adcReadings),
      supply_(description.supplyStatus),
      link_(description.machineLink.empty() ? nullptr : std::make_shared<const MachineLink>(description.machineLink)),
      linkHead_(description.linkHead)
{
    // A power-on register value given for one of the processor's readings is that reading at start.
    for (const auto& [address, value] : description.powerOnRegisters)
        force(address, value);
}

double SimSignalProcessor::fromWord(std::uint32_t word)
{
    const std::uint32_t bits = word & kWordMask;
    // Bit 17 is the sign. When it is set, the bits above are filled with ones: 0x3FFFF becomes -1,
    // which is -1/512 of a degree.
    const std::int32_t value = (bits & kSignBit) ? static_cast<std::int32_t>(bits | ~kWordMask)
                                                 : static_cast<std::int32_t>(bits);
    return value / kUnitsPerDegree;
}

std::uint32_t SimSignalProcessor::toWord(double degrees)
{
    // Rounds to the nearest unit, so 25 degrees give 12800 (0x3200). Only the low 18 bits are
    // kept, so degrees must lie from -256 to just under 256 to survive the trip back through
    // fromWord.
    const long units = std::lround(degrees * kUnitsPerDegree);
    return static_cast<std::uint32_t>(units) & kWordMask;
}

std::optional<std::uint32_t> SimSignalProcessor::peek(std::uint32_t address) const
{
    if (address == kSupplyStatus)
        return supply_;
    // Without scripted readings the converter belongs to the drive amplifier.
    if (address == kAdc)
        return adc_.empty() ? std::nullopt : std::optional<std::uint32_t>(adc_[std::min(adcNext_, adc_.size() - 1)]);
    if (const int heater = indexIn(kTemperature, address); heater >= 0)
        return toWord(temperature_[static_cast<std::size_t>(heater)]);
    if (const int level = indexIn(kInkLevel, address); level >= 0) {
        // Levels 0 and 2 come from the link when it has a value; otherwise the board's own word is
        // shown. This asks the link directly and leaves the latched record alone.
        if (link_ && (level == 0 || level == 2))
            if (const auto linked = link_->level(linkHead_, level == 2))
                return static_cast<std::uint32_t>(*linked);
        return inkLevels_[static_cast<std::size_t>(level)];
    }
    return std::nullopt;
}

std::optional<std::uint32_t> SimSignalProcessor::read(std::uint32_t address)
{
    const int level = indexIn(kInkLevel, address);
    if (linked() && (level == 0 || level == 2)) {
        // The board latches its four level words as the first is read: the four read in a row come from one
        // record of the machine's levels, read once.
        if (level == 0 || !latched_)
            latched_ = link_->read();
        // Copied before the latch is dropped, because level 2 is the last linked word of a row and
        // still needs the record. With no record, the board's own word is returned.
        const std::optional<MachineLink::Record> record = latched_;
        if (level == 2)
            latched_.reset();
        return record ? static_cast<std::uint32_t>(record->levels[linkSlot(level == 2)])
                      : inkLevels_[static_cast<std::size_t>(level)];
    }
    // Reading level 1 lies between the two linked levels and must keep the latch. Any other
    // register breaks the row, so a later read of level 2 fetches a fresh record.
    if (level != 1)
        latched_.reset();
    const auto value = peek(address);
    // Advances after the value was taken and stops at the last entry: readings 5 and 7 are
    // returned as 5, 7, 7 and so on.
    if (address == kAdc && adcNext_ + 1 < adc_.size())
        ++adcNext_;
    return value;
}

void SimSignalProcessor::addInk(int level, double counts)
{
    // at() throws for a level out of range before anything has changed.
    auto& word = inkLevels_.at(static_cast<std::size_t>(level));
    inkFill_.at(static_cast<std::size_t>(level)) += counts;
    // Registers hold whole counts, so the fraction is carried over: adding 0.4 three times raises
    // the word by 1 and leaves 0.2 for the next call.
    const double whole = std::floor(inkFill_[static_cast<std::size_t>(level)]);
    inkFill_[static_cast<std::size_t>(level)] -= whole;
    // The sum is formed in double and capped at the largest 32-bit value, so a full counter stays
    // there instead of wrapping to 0.
    word = static_cast<std::uint32_t>(std::min(4294967295.0, static_cast<double>(word) + whole));
}

bool SimSignalProcessor::force(std::uint32_t address, std::uint32_t value)
{
    if (address == kSupplyStatus) {
        supply_ = value;
    } else if (address == kAdc) {
        // The forced value replaces the whole list of readings, so each later read returns it
        // until it is forced again.
        adc_.assign(1, value);
        adcNext_ = 0;
    } else if (const int heater = indexIn(kTemperature, address); heater >= 0) {
        temperature_[static_cast<std::size_t>(heater)] = fromWord(value);
    } else if (const int level = indexIn(kInkLevel, address); level >= 0) {
        inkLevels_[static_cast<std::size_t>(level)] = value;
    } else {
        return false;
    }
    return true;
}

void SimSignalProcessor::elapse(wax::Clock::Duration elapsed, const std::array<std::uint32_t, kHeaters>& setPointWords)
{
    if (elapsed <= wax::Clock::Duration::zero())
        return;
    // The step is in degrees: at 2 degrees per second, 3 seconds take a heater from 25 to 31 on
    // its way to 40.
    const double step = rate_ * std::chrono::duration<double>(elapsed).count();
    const bool supplyOn = (supply_ & kHeaterSupplyBit) != 0;
    for (std::size_t i = 0; i < temperature_.size(); ++i) {
        // A heater only heats: below the surroundings it has nothing to do.
        const double goal = supplyOn ? std::max(fromWord(setPointWords[i]), ambient_[i]) : ambient_[i];
        double& t = temperature_[i];
        t = t < goal ? std::min(goal, t + step) : std::max(goal, t - step);
    }
}

} // namespace tolm::sim
