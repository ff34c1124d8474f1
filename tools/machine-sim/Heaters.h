#pragma once
// The controllers' heater channels: eight channels of up to seven values each (wax pipes, valve islands, tanks,
// head blocks, levelling roller, waste path). A set request gives the set points of one channel; a read request
// answers the current temperatures. Each value moves towards its set point at a fixed rate on the simulated
// clock; a value whose set point is 0 is switched off and reads 0.

#include "BusDispatcher.h"
#include "SimTime.h"
#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class Heaters {
public:
    static constexpr int kChannels = 8;
    static constexpr int kValues = 7; // k = 1..7

    Heaters();
    void registerCommands(BusDispatcher& bus);
    void registerVariables(VariableTable& table);

    // Reading of value k (1..7) of a channel, whole degrees 0..255.
    std::uint8_t reading(int channel, int k, SimPoint now);
    std::uint8_t setPoint(int channel, int k) const { return setPoint_[channel][k - 1]; }

private:
    void setPoints(int channel, const CanFrame& request, SimPoint now);
    void force(int channel, int k, double temperature, SimPoint now);
    double temperature(int channel, int k, SimPoint now);

    std::uint8_t setPoint_[kChannels][kValues] = {};
    // Temperature at anchor_ time; it moves towards its set point from there.
    double temperature_[kChannels][kValues];
    SimPoint anchor_[kChannels][kValues];
    std::int64_t ratePerMinute_ = 60; // degrees per simulated minute
    std::int64_t ambient_ = 25;
    // Last value of the ink-stack heater request (node 5, 0x40, data[2] = data[3] = value).
    std::int64_t stackHeater_ = 0;
};

} // namespace machinesim
