#pragma once
// What a board description says about the board's periphery: the FPGA configuration flash behind the SPI
// window, the two head-alignment motors and the ink-delivery unit, with the faults each can be given.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolm::sim {

struct SimFlashDescription {
    std::string imageFile;            // fpgaFlashImage: flash contents; missing means erased; saved at close
    std::int64_t sectorEraseMs = 600; // busy time of a 64 KiB sector erase
    std::int64_t bulkEraseMs = 20000; // busy time of a whole-chip erase
    int programPolls = 2;             // status reads a page program stays busy for
    bool protect = false;             // flashProtect: block-protect bits 2-4 set, erase and program refused
    bool eraseStuck = false;          // flashEraseStuck: an erase never finishes
    bool programStuck = false;        // flashProgramStuck: a page program never finishes
    bool welLost = false;             // flashWelLost: write enable does not latch
    // flashStuckBits: byte address and the bits of that byte that read 0 whatever is written or erased.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> stuckBits;
};

struct SimMotorDescription {
    std::uint32_t stallCount[2] = {0, 0}; // motorStall.<n>: the stall count every move of motor n reports
    std::uint32_t coilFaults[2] = {0, 0}; // motorCoil.<n>: coil fault bits 16-19 motor n reports
};

struct SimQorDescription {
    double vacuumRate = 5.0;      // qorVacuumRate: inches of water per second towards the set-point
    double pressureRate = 2.0;    // qorPressureRate: psi per second
    double temperatureRate = 1.0; // qorTemperatureRate: degrees C per second
    double pulseDrop = 0.5;       // qorPulseDrop: psi a pressure-solenoid pulse lets out
    double ambient = 25.0;        // reservoir temperature with the heater off
    bool vacuumStuck = false;     // qorStuck lists the readings that do not move
    bool pressureStuck = false;
    bool temperatureStuck = false;
    std::uint32_t errors = 0;   // qorErrors: error bits 10..0 latched at power-on
    bool reservoirFull = false; // qorReservoirFull: input bit 12
};

struct SimPeripheryDescription {
    SimFlashDescription flash;
    SimMotorDescription motors;
    SimQorDescription qor;
};

// What is wrong with a flash image file for the simulated flash (too big, not a file), or nothing.
std::string flashImageProblem(const std::string& path);

enum class PeripheryKey { NotMine, Taken, Invalid };

// Reads one board key of the periphery (all but fpgaFlashImage, which the description parser resolves as a
// file name); on Invalid, `problem` says what is wrong with the value.
PeripheryKey parsePeripheryKey(const std::string& key, const std::string& value, SimPeripheryDescription& d,
                               std::string& problem);

} // namespace tolm::sim
