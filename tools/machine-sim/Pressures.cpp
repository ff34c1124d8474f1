/*
 * Answers pressure readings from stored values and records the parameters the host sends. There is
 * no air model: no request handler changes the negative pressures, so they stay as they are until
 * their variables are set. The positive pressure either copies its set point or holds a fixed
 * value.
 */
#include "Pressures.h"

#include <string>

namespace machinesim {

namespace {
// Reads two bytes low byte first as a signed number: 0x0C followed by 0xFE gives 0xFE0C, which is
// -500.
std::int16_t le16(const CanFrame& r, int index)
{
    return std::int16_t(std::uint16_t(r.data()[index] | r.data()[index + 1] << 8));
}
} // namespace

void Pressures::registerCommands(BusDispatcher& bus)
{
    bus.on(5, 0x34, "negative pressures 1-3", [this](const CanFrame&, CanFrame& a) {
        // Each value takes two bytes, so the three start at data[2], data[4] and data[6].
        for (int i = 0; i < 3; ++i)
            a.setDataInt16(2 + 2 * i, std::int16_t(negative_[i]));
    });
    bus.on(5, 0x35, "negative pressures 4-6", [this](const CanFrame&, CanFrame& a) {
        // The same layout as 0x34, but for the second half of the array, negative_[3..5].
        for (int i = 0; i < 3; ++i)
            a.setDataInt16(2 + 2 * i, std::int16_t(negative_[3 + i]));
    });
    bus.on(5, 0x36, "positive pressure", [this](const CanFrame&, CanFrame& a) {
        // This answer starts at data[1], not data[2] as the negative pressures do.
        a.setDataInt16(1, std::int16_t(positive_ < 0 ? positiveSetPoint_ : positive_));
    });
    // The one value that travels high byte first.
    bus.on(5, 0x46, "positive pressure set point",
           [this](const CanFrame& r, CanFrame&) { positiveSetPoint_ = r.data()[1] << 8 | r.data()[2]; });
    bus.on(5, 0x44, "structure nozzle pressures", [this](const CanFrame& r, CanFrame&) {
        for (int i = 0; i < 3; ++i)
            strNozzle_[i] = le16(r, 2 + 2 * i);
    });
    bus.on(5, 0x45, "support nozzle pressures", [this](const CanFrame& r, CanFrame&) {
        for (int i = 0; i < 3; ++i)
            supNozzle_[i] = le16(r, 2 + 2 * i);
    });
    // One byte per pump from data[1] on, so the sixth speed is in data[6].
    bus.on(5, 0x48, "negative pump speeds", [this](const CanFrame& r, CanFrame&) {
        for (int i = 0; i < 6; ++i)
            pumpSpeeds_[i] = r.data()[1 + i];
    });
    bus.on(5, 0x73, "negative source", [this](const CanFrame& r, CanFrame&) {
        negSource_ = le16(r, 2);
        negSourceOffset_ = r.data()[4];
    });
}

void Pressures::registerVariables(VariableTable& table)
{
    for (int i = 0; i < 6; ++i)
        table.addInt("pressure." + std::to_string(i + 1), negative_[i], INT16_MIN, INT16_MAX,
                     "negative pressure " + std::to_string(i + 1) + " (1-3: 5/0x34, 4-6: 5/0x35)");
    // Setting 0 or more freezes the reading whatever the host requests; -1 lets it follow again.
    table.addInt("pressure.pos", positive_, -1, INT16_MAX,
                 "positive pressure reading (5/0x36); -1 follows the set point");
    table.addInt("pressure.pos.set", positiveSetPoint_, 0, 0xFFFF, "PosPressure set point (5/0x46, high byte first)");
    for (int i = 0; i < 3; ++i) {
        table.addInt("pressure.str." + std::to_string(i + 1), strNozzle_[i], INT16_MIN, INT16_MAX,
                     "structure nozzle pressure parameter (5/0x44)");
        table.addInt("pressure.sup." + std::to_string(i + 1), supNozzle_[i], INT16_MIN, INT16_MAX,
                     "support nozzle pressure parameter (5/0x45)");
    }
    for (int i = 0; i < 6; ++i)
        table.addInt("pump." + std::to_string(i + 1), pumpSpeeds_[i], 0, 255, "negative pump speed (5/0x48)");
    table.addInt("negsource", negSource_, INT16_MIN, INT16_MAX, "negative source (5/0x73 data[2..3])");
    table.addInt("negsource.offset", negSourceOffset_, 0, 255, "negative source offset (5/0x73 data[4])");
}

} // namespace machinesim
