#pragma once
// The air system on node 5: three negative pressures per reading request (0x34 and 0x35), the positive pressure
// (0x36), and the parameter requests that set them up. Negative pressures are held at their values (the
// cleaning waits for all three of 0x34 to reach -450 or below); the positive pressure follows its set point.

#include "BusDispatcher.h"
#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class Pressures {
public:
    void registerCommands(BusDispatcher& bus);
    void registerVariables(VariableTable& table);

private:
    std::int64_t negative_[6] = {-500, -500, -500, -500, -500, -500};
    // -1: the reading follows the PosPressure set point.
    std::int64_t positive_ = -1;
    std::int64_t positiveSetPoint_ = 0;
    std::int64_t strNozzle_[3] = {};
    std::int64_t supNozzle_[3] = {};
    std::int64_t pumpSpeeds_[6] = {};
    std::int64_t negSource_ = 0;
    std::int64_t negSourceOffset_ = 0;
};

} // namespace machinesim
