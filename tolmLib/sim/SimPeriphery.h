#pragma once
// The board's periphery behind its registers: the FPGA configuration flash, the motors, the solenoids and
// the ink-delivery unit. The board hands it every register access first; what it does not model stays plain
// read-back.

#include "sim/SimMotors.h"
#include "sim/SimPeripheryDescription.h"
#include "sim/SimQorUnit.h"
#include "sim/SimSolenoids.h"
#include "sim/SimSpiFlash.h"

#include <clock/Clock.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tolm::sim {

class SimPeriphery {
public:
    explicit SimPeriphery(const SimPeripheryDescription& description);

    // A host read of a register the periphery answers (it may change state: the SPI window shifts bytes).
    std::optional<std::uint32_t> read(std::uint32_t address);
    std::optional<std::uint32_t> peek(std::uint32_t address) const;
    // Sees every host write (the board keeps the written value as well).
    void write(std::uint32_t address, std::uint32_t value);
    // The hardware changing a reading (motor position or stall status, an ink unit reading); false when the
    // register is not one of the periphery's readings.
    bool force(std::uint32_t address, std::uint32_t value);
    void elapse(wax::Clock::Duration elapsed);
    void powerOn();
    // Loads the flash image at start; saves it after a change.
    bool loadFlash(std::string& error) { return flash_.load(error); }
    bool saveFlash(std::string& error) { return flash_.save(error); }

    SimSpiFlash& flash() { return flash_; }
    SimMotors& motors() { return motors_; }
    SimSolenoids& solenoids() { return solenoids_; }
    SimQorUnit& qor() { return qor_; }

private:
    static constexpr int kPressureSolenoid = 3;

    SimSpiFlash flash_;
    SimMotors motors_;
    SimSolenoids solenoids_;
    SimQorUnit qor_;
};

} // namespace tolm::sim
