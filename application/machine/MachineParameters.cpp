/*
 * Splits configuration numbers into bytes, packs them into request frames and sends these one
 * after another as absolute commands, so a lost echo is asked again. Each send blocks until it is
 * answered or given up, and a failure shows only in the log. Since a missing key reads as 0, an
 * incomplete object still sends zeros to the controllers, except for the press time.
 */
#include "machine/MachineParameters.h"

#include "core/LogLine.h"
#include "machine/MachineRequest.h"

namespace {
// A missing key or a number that is not whole reads as 0.
int number(const QJsonObject& object, const char* key)
{
    // Text is not converted either: "12" in quotes reads as 0, as does a number beyond the int
    // range.
    return object.value(QLatin1String(key)).toInt(0);
}

// Only the low eight bits survive: 300 becomes 44, so a setting sent as a single byte must lie in
// 0..255.
std::uint8_t low(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Pairs with the low byte to carry 16 bits: 300 splits into 1 here and 44 there.
std::uint8_t high(int value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Three 16-bit values little-endian in data[2..7].
CanFrame threeWords(std::uint8_t command, const QJsonObject& air, const char* k1, const char* k2, const char* k3)
{
    // A first value of 300 puts 44 in data[2] and 1 in data[3]; data[1] stays 0.
    const int a = number(air, k1), b = number(air, k2), c = number(air, k3);
    return machineRequest(kCabinetNode, command,
                          {{2, low(a)}, {3, high(a)}, {4, low(b)}, {5, high(b)}, {6, low(c)}, {7, high(c)}});
}
} // namespace

int setAirPressurePara(QJsonObject air)
{
    // The positive pressure is the one 16-bit value the controller takes high byte first.
    const int positive = number(air, "PosPressure");
    // High byte first, so a pressure of 300 sets data[1] to 1 and data[2] to 44. Swapping them to
    // match the other words would send 11265.
    const MachineExchange pos = commandMachine(
        machineRequest(kCabinetNode, 0x46, {{1, high(positive)}, {2, low(positive)}}));
    MLOG(pos.logText());

    const MachineExchange structure = commandMachine(
        threeWords(0x44, air, "Nozzle1Str1", "Nozzle1Str2", "Nozzle1Str3"));
    if (!structure.answered())
        MLOG(QStringLiteral("neg press error \r\n"));
    else
        MLOG(structure.logText());

    const MachineExchange support = commandMachine(threeWords(0x45, air, "Nozzle1Sup1", "Nozzle1Sup2", "Nozzle1Sup3"));
    MLOG(support.logText());

    const MachineExchange pumps = commandMachine(machineRequest(kCabinetNode, 0x48,
                                                                {{1, low(number(air, "NegPumpSpeed1"))},
                                                                 {2, low(number(air, "NegPumpSpeed2"))},
                                                                 {3, low(number(air, "NegPumpSpeed3"))},
                                                                 {4, low(number(air, "NegPumpSpeed4"))},
                                                                 {5, low(number(air, "NegPumpSpeed5"))},
                                                                 {6, low(number(air, "NegPumpSpeed6"))}}));
    MLOG(pumps.logText());

    // The same command number 0x46 carries the positive pressure on the cabinet node; the node
    // decides its meaning, so the two must not be mixed up.
    const MachineExchange valves = commandMachine(
        machineRequest(kFeedingNode, 0x46, {{1, low(number(air, "SupValve"))}, {2, low(number(air, "StrValve"))}}));
    MLOG(valves.logText());

    const int source = number(air, "NegSorce");
    // The source takes two bytes, low first, and the offset one: source 300 with offset 5 fills
    // data[2..4] with 44, 1, 5.
    const MachineExchange negative = commandMachine(
        machineRequest(kCabinetNode, 0x73,
                       {{2, low(source)}, {3, high(source)}, {4, low(number(air, "NegSorceOffset"))}}));
    MLOG(negative.logText());
    return 0;
}

int setInkFeedingPara(QJsonObject ink)
{
    // The frames are complete before the first one is sent, which lets the loop pick out the press
    // time by its command and test data[7]. That index must stay the same in both places.
    const CanFrame requests[] = {
        machineRequest(kFeedingNode, 0x44, {{1, low(number(ink, "SupFeedingTime"))}}),
        machineRequest(kFeedingNode, 0x45, {{1, low(number(ink, "StrFeedingTime"))}}),
        machineRequest(kFeedingNode, 0xFE,
                       {{1, low(number(ink, "SupValveInhaleTime"))}, {2, low(number(ink, "StrValveInhaleTime"))}}),
        machineRequest(kCabinetNode, 0x70, {{7, low(number(ink, "PressTime"))}}),
    };
    for (const CanFrame& request : requests) {
        // The press time goes out only when it has something to say.
        if (request.command() == 0x70 && request.data[7] == 0)
            continue;
        const MachineExchange sent = commandMachine(request);
        if (!sent.answered())
            MLOG(QStringLiteral("neg press error \r\n"));
        else
            MLOG(sent.logText());
    }
    return 0;
}
