/*
 * Models the heater values lazily: nothing runs between calls, and a temperature is worked out
 * from the simulated time that has passed when somebody asks for it. Bus requests and named
 * variables both end in the same set point, temperature and anchor arrays, indexed by channel and
 * by k - 1. Code that changes a set point or a temperature first brings the value up to the
 * present, so that time already passed counts under the old state.
 */
#include "Heaters.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace machinesim {

namespace {
// The same command byte occurs on different nodes (0x32 reads channel 1 on node 3 and channel 6 on
// node 5), so only node and byte together name a channel.
struct ChannelRoute {
    std::uint32_t node;
    std::uint8_t set;
    std::uint8_t read;
};
// Channel number to node and command bytes, as the controllers' firmware assigns them.
constexpr ChannelRoute kRoutes[Heaters::kChannels] = {
    {3, 0x37, 0x31}, {3, 0x38, 0x32}, {3, 0x39, 0x33}, {3, 0x3A, 0x34},
    {6, 0x44, 0x41}, {6, 0x45, 0x43}, {5, 0x40, 0x32}, {5, 0x72, 0x71},
};
} // namespace

Heaters::Heaters()
{
    const SimPoint now = simNow();
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < kValues; ++k) {
            temperature_[c][k] = double(ambient_);
            anchor_[c][k] = now;
        }
}

// Moves the value from its anchor time to now and stores both, so even a plain reading changes
// state. At the default rate of 60, ten seconds add 10 degrees: 25 becomes 35 with a set point of
// 60, but stops at 30 with a set point of 30.
double Heaters::temperature(int channel, int k, SimPoint now)
{
    double& t = temperature_[channel][k - 1];
    SimPoint& anchor = anchor_[channel][k - 1];
    const double target = setPoint_[channel][k - 1];
    const double step = double(ratePerMinute_) / 60.0 * secondsBetween(anchor, now);
    if (t < target)
        t = std::min(target, t + step);
    else
        t = std::max(target, t - step);
    anchor = now;
    return t;
}

std::uint8_t Heaters::reading(int channel, int k, SimPoint now)
{
    const double t = temperature(channel, k, now);
    // A switched-off value still cools towards 0 underneath, but the answer is 0 at once.
    if (setPoint_[channel][k - 1] == 0)
        return 0;
    return std::uint8_t(std::clamp(std::lround(t), 0L, 255L));
}

void Heaters::force(int channel, int k, double value, SimPoint now)
{
    // Called for its side effect on the anchor; without it the next reading would apply the time
    // before the force to the forced value.
    temperature(channel, k, now);
    temperature_[channel][k - 1] = value;
}

void Heaters::setPoints(int channel, const CanFrame& request, SimPoint now)
{
    for (int k = 1; k <= kValues; ++k) {
        const bool wasOff = setPoint_[channel][k - 1] == 0;
        // Must run before the new set point is stored, or the time since the last reading would
        // count towards the wrong target.
        temperature(channel, k, now);
        // A value switched on starts from the room, not from the 0 it read while off.
        if (wasOff && request.data()[k] != 0)
            temperature_[channel][k - 1] = double(ambient_);
        setPoint_[channel][k - 1] = request.data()[k];
    }
}

void Heaters::registerCommands(BusDispatcher& bus)
{
    for (int c = 0; c < kChannels; ++c) {
        const ChannelRoute route = kRoutes[c];
        const std::string name = "heater channel " + std::to_string(c);
        bus.on(route.node, route.set, name + " set points", [this, c](const CanFrame& r, CanFrame&) {
            setPoints(c, r, simNow());
            // The ink-stack heater shares this request: node 5 0x40 with data[2] = data[3] = its value.
            if (kRoutes[c].node == 5 && kRoutes[c].set == 0x40)
                stackHeater_ = r.data()[2];
        });
        bus.on(route.node, route.read, name + " readings", [this, c](const CanFrame&, CanFrame& a) {
            // One time for the whole answer, so its seven values belong to the same moment.
            const SimPoint now = simNow();
            for (int k = 1; k <= kValues; ++k)
                a.data()[k] = reading(c, k, now);
        });
    }
}

void Heaters::registerVariables(VariableTable& table)
{
    for (int c = 0; c < kChannels; ++c)
        for (int k = 1; k <= kValues; ++k) {
            const std::string suffix = std::to_string(c) + "." + std::to_string(k);
            table.add(
                "temp." + suffix, [this, c, k] { return std::int64_t(reading(c, k, simNow())); },
                [this, c, k](std::int64_t v) -> std::string {
                    if (v < 0 || v > 255)
                        return "value out of range 0..255";
                    force(c, k, double(v), simNow());
                    return {};
                },
                "temperature of channel value (degrees); set forces it, it then moves towards its set point");
            table.add(
                "setpoint." + suffix, [this, c, k] { return std::int64_t(setPoint_[c][k - 1]); },
                [this, c, k](std::int64_t v) -> std::string {
                    if (v < 0 || v > 255)
                        return "value out of range 0..255";
                    // Unlike a set request, this does not restart a switched-off value from
                    // ambient; it goes on from where it had cooled to.
                    temperature(c, k, simNow());
                    setPoint_[c][k - 1] = std::uint8_t(v);
                    return {};
                },
                "set point of channel value (degrees), as the last set request gave it");
        }
    table.addInt("heat.rate", ratePerMinute_, 0, 100000, "degrees per simulated minute towards the set point");
    table.addInt("heat.ambient", ambient_, 0, 255, "temperature a value starts from when switched on");
    table.addInt("stack.heater", stackHeater_, 0, 255, "ink-stack heater value (node 5, 0x40 data[2])");
}

} // namespace machinesim
