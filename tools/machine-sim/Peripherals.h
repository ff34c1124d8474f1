#pragma once
// The machine's switches and small outputs: ink-box door sensor and front-door lock, status light, top fan and the
// four head fans, the ink-stack carriage output with its sensor, the build-platform sensor, the levelling roller
// and the wax press outputs.

#include "BusDispatcher.h"
#include "Heaters.h"
#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class Peripherals {
public:
    explicit Peripherals(Heaters& heaters) : heaters_(heaters) {}
    void registerCommands(BusDispatcher& bus);
    void registerVariables(VariableTable& table);

private:
    Heaters& heaters_;
    bool inkBoxDoorClosed_ = true;
    std::int64_t frontDoorLock_ = 0;
    std::int64_t light_ = 0;
    std::int64_t topFan_[5] = {};   // data[2..6] of 5/0x41
    std::int64_t headFans_[4] = {}; // data[2..5] of 6/0x46
    std::int64_t electric_ = 0;
    // Ink-stack sensor: -1 follows the electric output (the carriage pulls the stack out while it is on).
    std::int64_t stackSensor_ = -1;
    bool platform_ = true;
    std::int64_t rollerSpeed_ = 0;
    std::int64_t pressTime_ = 0;
    std::int64_t headPresses_[3] = {};
    std::int64_t inkPresses_ = 0;
};

} // namespace machinesim
