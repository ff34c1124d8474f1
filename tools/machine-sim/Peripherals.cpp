/*
 * Keeps the switches and small outputs as plain stored values. Set requests overwrite a field with
 * the bytes they carry, sensor requests answer from a field, and press requests only count. The
 * named variables cover the same fields, so a test can see what the host commanded or change what
 * a sensor reports. Only the head fan temperatures come from elsewhere, namely the heaters.
 */
#include "Peripherals.h"

#include <string>

namespace machinesim {

void Peripherals::registerCommands(BusDispatcher& bus)
{
    // Node 2.
    bus.on(2, 0x71, "platform sensor", [this](const CanFrame&, CanFrame& a) {
        // The platform state goes out twice, in data[2] and data[3], and both bytes always agree.
        a.data()[2] = platform_ ? 1 : 0;
        a.data()[3] = platform_ ? 1 : 0;
    });
    bus.on(2, 0x72, "ink-stack sensor", [this](const CanFrame&, CanFrame& a) {
        // Any negative setting means the sensor follows the output: after an electric output
        // request with data[1] = 1 the sensor reads 1. A setting of 0 or more overrides that.
        a.data()[2] = std::uint8_t(stackSensor_ < 0 ? electric_ : stackSensor_);
    });
    bus.on(2, 0x87, "electric output", [this](const CanFrame& r, CanFrame&) { electric_ = r.data()[1]; });
    bus.on(2, 0x8F, "levelling roller speed", [this](const CanFrame& r, CanFrame&) { rollerSpeed_ = r.dataInt32(); });
    bus.on(2, 0x90, "levelling roller reading",
           [this](const CanFrame&, CanFrame& a) { a.setDataInt32(std::int32_t(rollerSpeed_)); });

    // Node 5.
    bus.on(5, 0x33, "ink-box door", [this](const CanFrame&, CanFrame& a) { a.data()[2] = inkBoxDoorClosed_ ? 1 : 0; });
    bus.on(5, 0x41, "top fan", [this](const CanFrame& r, CanFrame&) {
        // The five bytes lie in data[2..6], so topFan_[4] comes from data[6].
        for (int i = 0; i < 5; ++i)
            topFan_[i] = r.data()[2 + i];
    });
    bus.on(5, 0x42, "front door lock", [this](const CanFrame& r, CanFrame&) { frontDoorLock_ = r.data()[4]; });
    bus.on(5, 0x43, "status light", [this](const CanFrame& r, CanFrame&) { light_ = r.data()[2]; });
    // Heads 1 to 3 take the consecutive bytes 0x57, 0x58 and 0x59. The lambda copies head, since
    // the loop variable is gone when a request arrives.
    for (int head = 0; head < 3; ++head)
        bus.on(5, std::uint8_t(0x57 + head), "press head " + std::to_string(head + 1),
               [this, head](const CanFrame&, CanFrame&) { ++headPresses_[head]; });
    bus.on(5, 0x6A, "press wax", [this](const CanFrame&, CanFrame&) { ++inkPresses_; });
    bus.on(5, 0x70, "press time", [this](const CanFrame& r, CanFrame&) { pressTime_ = r.data()[7]; });

    // Node 6.
    bus.on(6, 0x46, "head fans", [this](const CanFrame& r, CanFrame&) {
        for (int i = 0; i < 4; ++i)
            headFans_[i] = r.data()[2 + i];
    });
    // The fans sit on the head blocks: their temperatures are values 2..4 of heater channel 4.
    bus.on(6, 0x42, "head fan temperatures", [this](const CanFrame&, CanFrame& a) {
        // Taken once so that the three temperatures belong to one moment. With i = 0 value 2 goes
        // into data[2], with i = 2 value 4 into data[4]; a value that is switched off answers 0.
        const SimPoint now = simNow();
        for (int i = 0; i < 3; ++i)
            a.data()[2 + i] = heaters_.reading(4, 2 + i, now);
    });
}

void Peripherals::registerVariables(VariableTable& table)
{
    table.addFlag("door", inkBoxDoorClosed_, "ink-box door: 1 closed, 0 open (5/0x33 data[2])");
    table.addInt("frontdoor", frontDoorLock_, 0, 255, "front-door lock as last commanded (5/0x42 data[4])");
    table.addInt("light", light_, 0, 255, "status light colour code (5/0x43 data[2])");
    for (int i = 0; i < 5; ++i)
        table.addInt("topfan." + std::to_string(i + 1), topFan_[i], 0, 255,
                     "top fan byte " + std::to_string(i + 1) + " (5/0x41 data[" + std::to_string(i + 2) + "])");
    for (int i = 0; i < 4; ++i)
        table.addInt("fan." + std::to_string(i + 1), headFans_[i], 0, 255,
                     "head fan " + std::to_string(i + 1) + " (6/0x46 data[" + std::to_string(i + 2) + "])");
    table.addInt("electric", electric_, 0, 255, "electric output (2/0x87 data[1])");
    // The lower limit is -1 so that following the output can be chosen again after a fixed value.
    table.addInt("stack.sensor", stackSensor_, -1, 255,
                 "ink-stack sensor (2/0x72 data[2]); -1 follows the electric output");
    table.addFlag("platform", platform_, "build platform in place (2/0x71 data[2] and data[3])");
    // The limits match the 32 bits the speed has on the bus, so the cast in the reading request
    // loses nothing.
    table.addInt("roller.speed", rollerSpeed_, INT32_MIN, INT32_MAX,
                 "levelling roller speed (2/0x8F sets it, 2/0x90 reads it)");
    table.addInt("press.time", pressTime_, 0, 255, "press time (5/0x70 data[7])");
    // The 57 is decimal but is printed behind "0x", so the text shows the command byte: i = 2
    // gives 5/0x59. This works only while the last digit stays below ten.
    for (int i = 0; i < 3; ++i)
        table.addInt("press.head." + std::to_string(i + 1), headPresses_[i], 0, INT64_MAX,
                     "presses of head " + std::to_string(i + 1) + " (5/0x" + std::to_string(57 + i) + ")");
    table.addInt("press.wax", inkPresses_, 0, INT64_MAX, "wax presses (5/0x6A)");
}

} // namespace machinesim
