/*
 * Turns each machine action into one request frame for a node and hands it to the exchange
 * helpers, whose choice decides what happens to a lost answer. Readings and absolute set-points
 * are asked again, while the ink presses go out once. Some position and speed readings are taken
 * twice with a pause between, and the second answer counts. Functions that return a plain number
 * fold silence into a fallback value, so callers who must tell the two apart need the answered
 * flag or the state enum. The Y target and the door's last answer are process-wide atomics.
 */
#include "machine/MachineCommands.h"

#include "core/LogLine.h"
#include "machine/MachineHooks.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"

#include "clock/Clock.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
// Starts at 0, so a Y reading logged before any target is remembered is compared with 0.
std::atomic<float> yTarget{0.0f};

// Against a silent controller this can block for the first exchange's 1000 ms, the 20 ms pause and
// two asks of 500 ms: about 2020 ms.
MachineExchange doubleRead(std::uint8_t command)
{
    // The first read wakes the position up on the controller; only the second one counts, asked again when its
    // answer is lost.
    exchangeWithMachine(kMotionNode, command);
    wax::Clock::instance().sleepMs(20);
    return readMachine(kMotionNode, command);
}

// The value sits in data[4..7], low byte first. A lost answer gives 0, which is also a valid
// value; only the flag tells them apart.
int doubleReadValue(std::uint8_t command, bool* answered)
{
    const MachineExchange read = doubleRead(command);
    if (answered)
        *answered = read.answered();
    return read.answered() ? read.answerInt32() : 0;
}
} // namespace

float lastYTarget()
{
    return yTarget.load();
}

void rememberYTarget(float target)
{
    yTarget.store(target);
}

int checkElectricStatus()
{
    const MachineExchange status = readMachine(kMotionNode, 0x72);
    if (!status.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(status.result));
    MLOG(status.logText());
    return status.answered() ? status.answer.data[2] : 2;
}

namespace {
// The door's last answer: 1 closed, 0 open, -1 none yet.
std::atomic<int> lastDoorAnswer{-1};
} // namespace

// Until the node has answered once, silence gives false, because the stored -1 is not 1. After a
// closed answer, silence keeps giving true.
bool checkInkBoxDoor()
{
    const MachineExchange door = readMachine(kCabinetNode, 0x33);
    if (door.answered())
        lastDoorAnswer.store(door.answer.data[2] != 0 ? 1 : 0);
    else if (door.result != Usb2Can::NoAnswer)
        return false; // no bus to ask (adapter gone, node fenced off): nothing is known of the door
    // A silent node is no door opened: the door is as it last answered.
    return lastDoorAnswer.load() == 1;
}

namespace {
// The two bytes must share a set bit: 3 and 1 give 1, but 2 and 1 give 0 although both are
// nonzero.
std::uint8_t platformBits(const MachineExchange& platform)
{
    return platform.answered() ? std::uint8_t(platform.answer.data[2] & platform.answer.data[3]) : 0;
}
} // namespace

std::uint8_t checkPlatform()
{
    return platformBits(readMachine(kMotionNode, 0x71));
}

PlatformState platformState()
{
    const MachineExchange platform = readMachine(kMotionNode, 0x71);
    if (!platform.answered())
        return PlatformState::NoAnswer;
    return platformBits(platform) ? PlatformState::InPlace : PlatformState::NotInPlace;
}

int getLevelSpeed(bool* answered)
{
    return doubleReadValue(0x90, answered);
}

int getXPos(bool* answered)
{
    return doubleReadValue(0x82, answered);
}

int getYPos(bool log, bool* answered)
{
    bool ok = false;
    const int position = doubleReadValue(0x81, &ok);
    if (answered)
        *answered = ok;
    const float target = lastYTarget();
    // Both sides widen to double, which holds every int and float exactly. In float, position
    // 16777217 would round to 16777216 and match that target.
    if (log && static_cast<double>(position) != static_cast<double>(target))
        writeYRecord(QStringLiteral("%1,%2\n").arg(position).arg(static_cast<double>(target)));
    return position;
}

// Unlike X and Y this is a single reading, and the answer must also carry the command byte 0x84.
// Either failure gives 0, the same as a real position 0.
float getZPos()
{
    const MachineExchange read = readMachine(kMotionNode, 0x84);
    if (!read.answered() || read.answer.command() != 0x84)
        return 0.0f;
    return static_cast<float>(read.answerInt32());
}

void ctlFrontDoor(std::uint8_t state)
{
    const MachineExchange door = commandMachine(kCabinetNode, 0x42, {{4, state}});
    if (!door.answered())
        MLOG(QStringLiteral("ctlFrontDoor error\n"));
    MLOG(door.logText());
}

bool setElectricStatus(std::uint8_t state)
{
    const MachineExchange output = commandMachine(kMotionNode, 0x87, {{1, state}});
    if (!output.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(output.result));
    MLOG(output.logText());
    // The result is the same whether or not the node answered; only the log shows a lost request.
    return false;
}

bool setLevelStatus(int speed)
{
    CanFrame request = machineRequest(kMotionNode, 0x8F);
    // Fills data[4..7], low byte first: speed 300 goes out as 0x2C, 0x01, 0, 0, and a negative
    // speed as its two's complement.
    setFrameInt32(request.data.data(), speed, 4);
    const MachineExchange roller = commandMachine(request);
    if (!roller.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(roller.result));
    MLOG(roller.logText());
    return roller.answered();
}

bool setRGB(std::uint8_t colour)
{
    const MachineExchange light = commandMachine(kCabinetNode, 0x43, {{2, colour}});
    if (!light.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(light.result));
    return light.answered();
}

void setStackTemp(std::uint8_t value)
{
    const MachineExchange heater = commandMachine(kCabinetNode, 0x40, {{2, value}, {3, value}});
    if (!heater.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(heater.result));
}

bool setXSpeed(int speed)
{
    CanFrame request = machineRequest(kMotionNode, 0x8E);
    setFrameInt32(request.data.data(), speed, 4);
    const MachineExchange set = commandMachine(request);
    if (!set.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(set.result));
    return set.answered();
}

// Sent once with the full time-out and never repeated, so false means no answer came, not that the
// press did not happen.
bool pressInk()
{
    const MachineExchange press = exchangeWithMachine(kCabinetNode, 0x6A, {{2, 0x3F}});
    if (!press.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(press.result));
    return press.answered();
}

bool pressOneHd(std::uint8_t command)
{
    const MachineExchange press = exchangeWithMachine(kCabinetNode, command);
    if (!press.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(press.result));
    return press.answered();
}

QString getCpuId()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    // When leaf 1 is not supported the words stay 0, as they do on other processors, and the
    // identifier is sixteen zeros.
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
#endif
    // Zero padding keeps each word at eight digits: edx 0xBFEBFBFF and eax 0x906EA give
    // BFEBFBFF000906EA.
    return QStringLiteral("%1%2").arg(edx, 8, 16, QLatin1Char('0')).arg(eax, 8, 16, QLatin1Char('0')).toUpper();
}
