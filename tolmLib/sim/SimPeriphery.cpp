// Routing of register accesses to the periphery of a simulated board, and its description keys.

#include "sim/SimPeriphery.h"

#include "sim/SimDescriptionParser.h"

#include <filesystem>
#include <sstream>

namespace tolm::sim {

// Offers a register access to the flash window first, then the motors, then, for writes, the
// solenoids, and last the ink unit, so an empty result from read or peek means that no part
// answers for the address. Time and power-on go to all four parts. The rest of the code prepares
// the description these parts start from: parsePeripheryKey picks the field that belongs to a key,
// and KeyReader checks the text, stores the value and words the complaint.
SimPeriphery::SimPeriphery(const SimPeripheryDescription& description)
    : flash_(description.flash), motors_(description.motors), qor_(description.qor)
{
}

std::optional<std::uint32_t> SimPeriphery::read(std::uint32_t address)
{
    // The flash window is the one place where a read differs from a peek; everything else can
    // share the const path because reading it changes nothing.
    if (SimSpiFlash::inWindow(address))
        return flash_.read(address);
    return peek(address);
}

std::optional<std::uint32_t> SimPeriphery::peek(std::uint32_t address) const
{
    // A peek must leave the SPI exchange where it is, so it shows what was last received instead
    // of going through flash_.read.
    if (SimSpiFlash::inWindow(address))
        return flash_.lastReceived();
    // The test is on the optional, not on the number inside, so a motor register that reads 0
    // still ends the search here.
    if (const auto motor = motors_.peek(address))
        return motor;
    return qor_.peek(address);
}

void SimPeriphery::write(std::uint32_t address, std::uint32_t value)
{
    if (SimSpiFlash::inWindow(address)) {
        flash_.write(address, value);
        return;
    }
    if (motors_.write(address, value))
        return;
    // The left operand does the actual write, so it has to stay first: with the operands swapped,
    // the solenoids would never hear of an off write. Switching solenoid 3 off, or driving another
    // one, is no pulse and falls through to the ink unit, which ignores addresses it does not
    // know.
    if (solenoids_.write(address, value) == kPressureSolenoid && value != SimSolenoids::kOff) {
        qor_.pressurePulse();
        return;
    }
    qor_.write(address, value);
}

bool SimPeriphery::force(std::uint32_t address, std::uint32_t value)
{
    // peek serves as the ownership test: a register the motors can show is set through their
    // ordinary write. Flash and solenoid registers have no branch here, so they end with the ink
    // unit's false.
    if (motors_.peek(address))
        return motors_.write(address, value);
    return qor_.force(address, value);
}

void SimPeriphery::elapse(wax::Clock::Duration elapsed)
{
    flash_.elapse(elapsed);
    motors_.elapse(elapsed);
    solenoids_.elapse(elapsed);
    qor_.elapse(elapsed);
}

void SimPeriphery::powerOn()
{
    flash_.powerOn();
    motors_.powerOn();
    solenoids_.powerOn();
    qor_.powerOn();
}

namespace {

// Holds references to the arguments of parsePeripheryKey, so a reader must not outlive that call.
// The problem text is set just when a method returns Invalid.
struct KeyReader {
    const std::string& key;
    const std::string& value;
    std::string& problem;

    PeripheryKey number(std::uint64_t low, std::uint64_t high, std::uint64_t& out)
    {
        if (!parseDescriptionNumber(value, out)) {
            problem = key + ": \"" + value + "\" is not a number (decimal or 0x hexadecimal)";
            return PeripheryKey::Invalid;
        }
        // Both bounds are themselves allowed. They print in decimal whatever notation the value
        // uses: 0x800 for qorErrors is reported as outside 0..2047.
        if (out < low || out > high) {
            problem = key + ": " + value + " is outside " + std::to_string(low) + ".." + std::to_string(high);
            return PeripheryKey::Invalid;
        }
        return PeripheryKey::Taken;
    }
    // The range is checked on a 64-bit local before narrowing, and the target keeps its old value
    // on Invalid. Without that, 4294967297 for programPolls would shrink to 1 in an int instead of
    // being refused. The caller's bounds must fit T.
    template <class T>
    PeripheryKey integer(std::uint64_t low, std::uint64_t high, T& out)
    {
        std::uint64_t v = 0;
        const PeripheryKey result = number(low, high, v);
        if (result == PeripheryKey::Taken)
            out = static_cast<T>(v);
        return result;
    }
    PeripheryKey decimal(double low, double high, double& out)
    {
        // The parse has to come first: a failed one ends the condition, so the bounds are compared
        // with a number that was really read.
        if (!parseDescriptionDecimal(value, out) || out < low || out > high) {
            // A stream prints the bounds briefly, as 0..1000, where std::to_string would give
            // 0.000000..1000.000000.
            std::ostringstream range;
            range << low << ".." << high;
            problem = key + ": \"" + value + "\" is not a decimal number in " + range.str();
            return PeripheryKey::Invalid;
        }
        return PeripheryKey::Taken;
    }
    PeripheryKey boolean(bool& out)
    {
        if (!parseDescriptionBoolean(value, out)) {
            problem = key + ": \"" + value + "\" is not true or false";
            return PeripheryKey::Invalid;
        }
        return PeripheryKey::Taken;
    }
    // "<address>:<mask> ..." with addresses inside the flash and byte masks.
    PeripheryKey stuckBits(std::vector<std::pair<std::uint32_t, std::uint8_t>>& out)
    {
        std::istringstream in(value);
        // Starting from an empty list makes this value the whole list; pairs stored by an earlier
        // call do not stay.
        out.clear();
        for (std::string item; in >> item;) {
            const auto colon = item.find(':');
            std::uint64_t address = 0, mask = 0;
            // The colon test guards the substr calls: npos + 1 wraps to 0, so a bare "5" would
            // otherwise pass as address 5 with mask 5. Sizes are checked in 64 bits before the
            // casts below. For example, "0x10:0x81" makes bits 7 and 0 of byte 16 read 0.
            if (colon == std::string::npos || !parseDescriptionNumber(item.substr(0, colon), address) ||
                !parseDescriptionNumber(item.substr(colon + 1), mask) || address >= SimSpiFlash::kBytes || mask == 0 ||
                mask > 0xFF) {
                problem = key + ": \"" + item + "\" is not <address below 0x200000>:<bit mask 1..0xff>";
                return PeripheryKey::Invalid;
            }
            out.emplace_back(static_cast<std::uint32_t>(address), static_cast<std::uint8_t>(mask));
        }
        if (out.empty()) {
            problem = key + ": give at least one <address>:<mask>";
            return PeripheryKey::Invalid;
        }
        return PeripheryKey::Taken;
    }
    // Any of vacuum, pressure, temperature, separated by '|', ',' or blanks.
    PeripheryKey stuckReadings(SimQorDescription& qor)
    {
        // Separators become blanks in a copy, so the stream splits the words and empty pieces
        // vanish: "vacuum||pressure," yields two words. Flags are set but never cleared here, so a
        // reading not named keeps its earlier setting.
        std::string words = value;
        for (char& c : words)
            if (c == '|' || c == ',')
                c = ' ';
        std::istringstream in(words);
        bool any = false;
        // The flag is raised in the loop's step, after a word was accepted, so a value made only
        // of separators is still caught below.
        for (std::string word; in >> word; any = true) {
            if (word == "vacuum")
                qor.vacuumStuck = true;
            else if (word == "pressure")
                qor.pressureStuck = true;
            else if (word == "temperature")
                qor.temperatureStuck = true;
            else {
                problem = key + ": \"" + word + "\" is not vacuum, pressure or temperature";
                return PeripheryKey::Invalid;
            }
        }
        if (!any) {
            problem = key + ": name vacuum, pressure or temperature";
            return PeripheryKey::Invalid;
        }
        return PeripheryKey::Taken;
    }
};

} // namespace

std::string flashImageProblem(const std::string& path)
{
    // With an error code passed in, these calls do not throw on a file system error.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {}; // starts erased; the first save creates it
    if (!std::filesystem::is_regular_file(path, ec))
        return path + " is not a file";
    const auto size = std::filesystem::file_size(path, ec);
    // An image of exactly the flash size passes, and so does a shorter one.
    if (ec || size > SimSpiFlash::kBytes)
        return path + " has " + std::to_string(size) + " bytes, more than the 2 MiB flash";
    return {};
}

// Compares the key with one name after another. NotMine means none matched, and then neither the
// description nor the problem text has been touched.
PeripheryKey parsePeripheryKey(const std::string& key, const std::string& value, SimPeripheryDescription& d,
                               std::string& problem)
{
    KeyReader r{key, value, problem};
    auto& flash = d.flash;
    if (key == "sectorEraseMs")
        return r.integer(0, 3600000, flash.sectorEraseMs);
    if (key == "bulkEraseMs")
        return r.integer(0, 3600000, flash.bulkEraseMs);
    if (key == "programPolls")
        return r.integer(0, 1000000, flash.programPolls);
    if (key == "flashProtect")
        return r.boolean(flash.protect);
    if (key == "flashEraseStuck")
        return r.boolean(flash.eraseStuck);
    if (key == "flashProgramStuck")
        return r.boolean(flash.programStuck);
    if (key == "flashWelLost")
        return r.boolean(flash.welLost);
    if (key == "flashStuckBits")
        return r.stuckBits(flash.stuckBits);
    // Keys count motors from 1 and the arrays from 0: motorStall.2 sets stallCount[1], while
    // motorStall.3 matches nothing and ends as NotMine.
    for (int motor = 1; motor <= 2; ++motor) {
        if (key == "motorStall." + std::to_string(motor))
            return r.integer(0, 0xFFFF, d.motors.stallCount[motor - 1]);
        if (key == "motorCoil." + std::to_string(motor)) {
            const PeripheryKey result = r.integer(0, 0xFFFFFFFF, d.motors.coilFaults[motor - 1]);
            // A range cannot express this rule, so the bits are tested after parsing: 0x10000
            // passes, 0x8000 and 0x100000 do not, and 0 means no coil fault.
            if (result == PeripheryKey::Taken && (d.motors.coilFaults[motor - 1] & ~0xF0000u)) {
                problem = key + ": " + value + " has bits outside 16-19 (0xf0000)";
                return PeripheryKey::Invalid;
            }
            return result;
        }
    }
    auto& qor = d.qor;
    if (key == "qorVacuumRate")
        return r.decimal(0.0, 1000.0, qor.vacuumRate);
    if (key == "qorPressureRate")
        return r.decimal(0.0, 1000.0, qor.pressureRate);
    if (key == "qorTemperatureRate")
        return r.decimal(0.0, 1000.0, qor.temperatureRate);
    if (key == "qorPulseDrop")
        return r.decimal(0.0, 1000.0, qor.pulseDrop);
    if (key == "qorStuck")
        return r.stuckReadings(qor);
    if (key == "qorErrors")
        return r.integer(0, 0x7FF, qor.errors);
    if (key == "qorReservoirFull")
        return r.boolean(qor.reservoirFull);
    return PeripheryKey::NotMine;
}

} // namespace tolm::sim
