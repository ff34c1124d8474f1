// The machine command set, axis moves and waits against the machine-sim program: the request bytes as the
// machine receives them, the results the application makes of the machine's answers, the state the machine
// ends in, axes that finish or stay stuck, a silent bus, and the port name that leads to the machine.
#include "MachineTestLog.h"
#include "SimulatedMachine.h"
#include "SleepStepping.h"

#include "clock/Clock.h"
#include "machine/AxisMoves.h"
#include "machine/BusSilence.h"
#include "machine/AxisTimeout.h"
#include "machine/AxisWait.h"
#include "machine/FanControl.h"
#include "machine/MachineCommands.h"
#include "machine/MachineParameters.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "machine/WaxFeeding.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {
using Requests = std::vector<std::string>;
using State = std::vector<std::pair<std::string, long long>>;

// The machine's moves run a thousand times faster than real time, so a wait sees its axis arrive at once.
constexpr double kQuickMachine = 1000.0;
// Machine time that moves only when the test advances it.
constexpr double kFrozenMachine = 0.0;

std::string text(bool value)
{
    return value ? "true" : "false";
}
std::string text(int value)
{
    return std::to_string(value);
}
std::string text(float value)
{
    return QString::number(static_cast<double>(value)).toStdString();
}
std::string withAnswered(int value, bool answered)
{
    return text(value) + " " + text(answered);
}

// The status polls of a wait repeat as often as the machine takes; one stands for a run of them.
Requests collapsePolls(const Requests& requests)
{
    Requests out;
    for (const std::string& request : requests) {
        const bool poll = request.rfind("2/70-", 0) == 0 || request.rfind("3/50-", 0) == 0;
        if (!(poll && !out.empty() && out.back() == request))
            out.push_back(request);
    }
    return out;
}

const std::string kMotionStatus = "2/70-00-00-00-00-00-00-00";
const std::string kFeedStatus = "3/50-00-00-00-00-00-00-00";
const std::string kHomingSpeed = "2/8e-00-00-00-90-01-00-00";
const std::string kXPosition = "2/82-00-00-00-00-00-00-00";

struct Row {
    const char* name;
    Requests setup; // control commands before the call
    std::function<std::string()> call;
    Requests requests; // as received by the machine (status polls collapsed)
    std::string result;
    State state; // the machine's values afterwards
};

// The tables below keep one case to a row, as written.
// clang-format off
const QJsonObject kAir{{"PosPressure", 0x1234}, {"Nozzle1Str1", 0x0102}, {"Nozzle1Str2", -2}, {"Nozzle1Str3", 3},
                       {"Nozzle1Sup1", 0x0A0B}, {"Nozzle1Sup2", 0}, {"Nozzle1Sup3", -300},
                       {"NegPumpSpeed1", 1}, {"NegPumpSpeed2", 2}, {"NegPumpSpeed3", 3}, {"NegPumpSpeed4", 4},
                       {"NegPumpSpeed5", 5}, {"NegPumpSpeed6", 0x106}, {"SupValve", 7}, {"StrValve", 8},
                       {"NegSorce", 0x1234}, {"NegSorceOffset", 9}};

std::vector<Row> rows()
{
    return {
        // Status queries.
        {"checkElectricStatus on", {"set electric 1"}, [] { return text(checkElectricStatus()); },
         {"2/72-00-00-00-00-00-00-00"}, "1", {}},
        {"checkElectricStatus silent, asked again", {"silent 2 on"}, [] { return text(checkElectricStatus()); },
         {"2/72-00-00-00-00-00-00-00", "2/72-00-00-00-00-00-00-00"}, "2", {}},
        {"checkInkBoxDoor closed", {}, [] { return text(checkInkBoxDoor()); }, {"5/33-00-00-00-00-00-00-00"}, "true", {}},
        {"checkInkBoxDoor open", {"set door 0"}, [] { return text(checkInkBoxDoor()); },
         {"5/33-00-00-00-00-00-00-00"}, "false", {}},
        {"checkInkBoxDoor silent keeps the door as it last answered", {"silent 5 on"},
         [] { return text(checkInkBoxDoor()); }, {"5/33-00-00-00-00-00-00-00", "5/33-00-00-00-00-00-00-00"}, "false", {}},
        {"checkPlatform in place", {}, [] { return text(int(checkPlatform())); }, {"2/71-00-00-00-00-00-00-00"}, "1", {}},
        {"checkPlatform missing", {"set platform 0"}, [] { return text(int(checkPlatform())); },
         {"2/71-00-00-00-00-00-00-00"}, "0", {}},
        {"getLevelSpeed", {"set roller.speed 150"}, [] { bool ok = false; int v = getLevelSpeed(&ok); return withAnswered(v, ok); },
         {"2/90-00-00-00-00-00-00-00", "2/90-00-00-00-00-00-00-00"}, "150 true", {}},
        {"getXPos", {"set x 123456"}, [] { bool ok = false; int v = getXPos(&ok); return withAnswered(v, ok); },
         {"2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00"}, "123456 true", {}},
        {"getXPos silent, the counted read asked again", {"set x 123456", "silent 2 on"}, [] { bool ok = true; int v = getXPos(&ok); return withAnswered(v, ok); },
         {"2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00"}, "0 false", {}},
        {"getYPos", {"set y 8001"}, [] { return text(getYPos(false)); },
         {"2/81-00-00-00-00-00-00-00", "2/81-00-00-00-00-00-00-00"}, "8001", {}},
        {"getZPos", {"set z 145000"}, [] { return text(getZPos()); }, {"2/84-00-00-00-00-00-00-00"}, "145000", {}},
        {"getZPos silent, asked again", {"set z 145000", "silent 2 on"}, [] { return text(getZPos()); },
         {"2/84-00-00-00-00-00-00-00", "2/84-00-00-00-00-00-00-00"}, "0", {}},
        // Switches and set-points.
        {"ctlFrontDoor", {}, [] { ctlFrontDoor(1); return std::string(); }, {"5/42-00-00-00-01-00-00-00"}, "",
         {{"frontdoor", 1}}},
        {"setElectricStatus", {}, [] { return text(setElectricStatus(1)); }, {"2/87-01-00-00-00-00-00-00"}, "false",
         {{"electric", 1}}},
        {"setFanStatus", {}, [] { return text(setFanStatus(10, 20, 30, 40)); }, {"6/46-00-0a-14-1e-28-00-00"}, "true",
         {{"fan.1", 10}, {"fan.2", 20}, {"fan.3", 30}, {"fan.4", 40}}},
        {"setFanStatus silent", {"silent 6 on"}, [] { return text(setFanStatus(1, 2, 3, 4)); },
         {"6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00"}, "false", {}},
        {"setLevelStatus", {}, [] { return text(setLevelStatus(120)); }, {"2/8f-00-00-00-78-00-00-00"}, "true",
         {{"roller.speed", 120}}},
        // Marker bytes in the data and in the checksum (0xAA) cross both codecs escaped.
        {"setLevelStatus escaped", {},
         [] { const bool set = setLevelStatus(0x2D55A5AA); bool ok = false; int v = getLevelSpeed(&ok);
              return text(set) + " " + withAnswered(v, ok); },
         {"2/8f-00-00-00-aa-a5-55-2d", "2/90-00-00-00-00-00-00-00", "2/90-00-00-00-00-00-00-00"},
         "true 760587690 true", {{"roller.speed", 0x2D55A5AA}}},
        {"getLevelSpeed escaped checksum", {"set roller.speed 1817552298"},
         [] { bool ok = false; int v = getLevelSpeed(&ok); return withAnswered(v, ok); },
         {"2/90-00-00-00-00-00-00-00", "2/90-00-00-00-00-00-00-00"}, "1817552298 true", {}},
        {"setLevelStatus silent", {"silent 2 on"}, [] { return text(setLevelStatus(0)); },
         {"2/8f-00-00-00-00-00-00-00", "2/8f-00-00-00-00-00-00-00", "2/8f-00-00-00-00-00-00-00", "2/8f-00-00-00-00-00-00-00"}, "false", {}},
        {"setRGB", {}, [] { return text(setRGB(242)); }, {"5/43-00-f2-00-00-00-00-00"}, "true", {{"light", 242}}},
        {"setStackTemp", {}, [] { setStackTemp(120); return std::string(); }, {"5/40-00-78-78-00-00-00-00"}, "",
         {{"stack.heater", 120}}},
        {"setTopFan", {}, [] { return text(setTopFan(1, 0xAA, 0xAA, 0xFF, 0xFF)); }, {"5/41-00-01-aa-aa-ff-ff-00"},
         "true", {{"topfan.1", 1}, {"topfan.2", 0xAA}, {"topfan.3", 0xAA}, {"topfan.4", 0xFF}, {"topfan.5", 0xFF}}},
        {"setXSpeed", {}, [] { return text(setXSpeed(300)); }, {"2/8e-00-00-00-2c-01-00-00"}, "true", {{"x.speed", 300}}},
        {"setXSpeed silent", {"silent 2 on"}, [] { return text(setXSpeed(300)); },
         {"2/8e-00-00-00-2c-01-00-00", "2/8e-00-00-00-2c-01-00-00", "2/8e-00-00-00-2c-01-00-00", "2/8e-00-00-00-2c-01-00-00"}, "false", {}},
        {"pressInk", {}, [] { return text(pressInk()); }, {"5/6a-00-3f-00-00-00-00-00"}, "true", {{"press.wax", 1}}},
        {"pressOneHd", {}, [] { return text(pressOneHd(0x58)); }, {"5/58-00-00-00-00-00-00-00"}, "true",
         {{"press.head.2", 1}, {"press.head.1", 0}}},
        {"pressOneHd silent", {"silent 5 on"}, [] { return text(pressOneHd(0x57)); }, {"5/57-00-00-00-00-00-00-00"},
         "false", {}},
        // Wax feeding.
        {"strNozzleFeedingWax", {}, [] { strNozzleFeedingWax(2); return std::string(); },
         {kFeedStatus, "3/43-00-01-00-00-00-00-00"}, "", {{"str.head-fills", 1}, {"sup.head-fills", 0}}},
        {"strNozzleFeedingWax busy", {"set str.busy 1"}, [] { strNozzleFeedingWax(2); return std::string(); },
         {kFeedStatus}, "", {{"str.head-fills", 0}}},
        {"supNozzleFeedingWax", {}, [] { supNozzleFeedingWax(3); return std::string(); },
         {kFeedStatus, "3/42-00-00-01-00-00-00-00"}, "", {{"sup.head-fills", 1}}},
        {"supNozzleFeedingWax head 8 refused", {}, [] { supNozzleFeedingWax(8); return std::string(); }, {}, "",
         {{"sup.head-fills", 0}}},
        {"strValveFeedingWax", {}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus, "3/41-01-00-00-00-00-00-00"}, "false", {{"str.island-fills", 1}, {"str.bottle", 1}}},
        {"strValveFeedingWax busy", {"set str.busy 1"}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus}, "true", {{"str.island-fills", 0}}},
        {"strValveFeedingWax silent", {"silent 3 on"}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus}, "true", {}},
        {"supValveFeedingWax waits until filled", {}, [] { return text(supValveFeedingWax(2, true)); },
         {kFeedStatus, "3/40-00-01-00-00-00-00-00", kFeedStatus}, "false",
         {{"sup.island-fills", 1}, {"sup.bottle", 2}, {"sup.busy", 0}, {"sup.result", 0}}},
        {"supValveFeedingWax bottle 0 refused", {}, [] { return text(supValveFeedingWax(0, true)); }, {}, "true",
         {{"sup.island-fills", 0}}},
        {"waitStrFeedingIdle idle", {}, [] { return text(waitStrFeedingIdle(false)); }, {kFeedStatus}, "false", {}},
        {"waitSupFeedingIdle busy", {"set sup.busy 1"}, [] { return text(waitSupFeedingIdle(false)); }, {kFeedStatus},
         "true", {}},
        // Parameter sets: the byte orders as the machine reads them back.
        {"setAirPressurePara", {}, [] { return text(setAirPressurePara(kAir)); },
         {"5/46-12-34-00-00-00-00-00", "5/44-00-02-01-fe-ff-03-00", "5/45-00-0b-0a-00-00-d4-fe",
          "5/48-01-02-03-04-05-06-00", "3/46-07-08-00-00-00-00-00", "5/73-00-34-12-09-00-00-00"}, "0",
         {{"pressure.pos.set", 0x1234}, {"pressure.str.1", 0x0102}, {"pressure.str.2", -2}, {"pressure.str.3", 3},
          {"pressure.sup.1", 0x0A0B}, {"pressure.sup.3", -300}, {"pump.1", 1}, {"pump.6", 6}, {"sup.valve", 7},
          {"str.valve", 8}, {"negsource", 0x1234}, {"negsource.offset", 9}}},
        {"setInkFeedingPara", {},
         [] { return text(setInkFeedingPara({{"SupFeedingTime", 10}, {"StrFeedingTime", 11}, {"SupValveInhaleTime", 12},
                                              {"StrValveInhaleTime", 13}, {"PressTime", 5}})); },
         {"3/44-0a-00-00-00-00-00-00", "3/45-0b-00-00-00-00-00-00", "3/fe-0c-0d-00-00-00-00-00",
          "5/70-00-00-00-00-00-00-05"}, "0",
         {{"sup.feed-time", 10}, {"str.feed-time", 11}, {"sup.inhale-time", 12}, {"str.inhale-time", 13},
          {"press.time", 5}}},
        {"setInkFeedingPara press time 256", {}, [] { return text(setInkFeedingPara({{"PressTime", 256}})); },
         {"3/44-00-00-00-00-00-00-00", "3/45-00-00-00-00-00-00-00", "3/fe-00-00-00-00-00-00-00"}, "0",
         {{"press.time", 0}}},
        // Axes: status, moves, and waits that end when the machine's axis has arrived.
        {"xIsStop", {}, [] { return text(xIsStop()); }, {kMotionStatus}, "0", {}},
        {"xIsStop stuck", {"stuck x on"}, [] { return text(xIsStop()); }, {kMotionStatus}, "1", {}},
        {"xIsStop silent", {"silent 2 on"}, [] { return text(xIsStop()); }, {kMotionStatus}, "6", {}},
        {"yzIsStop", {}, [] { return text(yzIsStop()); }, {kMotionStatus}, "0", {}},
        {"yzIsStop Y stuck", {"stuck y on"}, [] { return text(yzIsStop() != 0); }, {kMotionStatus}, "true", {}},
        {"yzIsStop Z stuck", {"stuck z on"}, [] { return text(yzIsStop() != 0); }, {kMotionStatus}, "true", {}},
        {"waitXStop", {}, [] { return text(waitXStop()); }, {kMotionStatus}, "0", {}},
        {"waitYzStop", {}, [] { return text(waitYzStop()); }, {kMotionStatus}, "0", {}},
        // The sweep reads where X stands first: were its echo lost, that tells whether it took.
        {"xStartMove", {}, [] { return text(xStartMove()); }, {kXPosition, kXPosition, "2/83-00-00-00-00-00-00-00"},
         "true", {{"x.sweeps", 1}}},
        {"xStartMove silent", {"silent 2 on"}, [] { return text(xStartMove()); },
         {kXPosition, kXPosition, kXPosition, "2/83-00-00-00-00-00-00-00", kMotionStatus}, "false", {{"x.sweeps", 1}}},
        {"xMovePos", {}, [] { return text(xMovePos(30000, true)); }, {"2/86-00-00-00-30-75-00-00", kMotionStatus},
         "false", {{"x", 30000}, {"x.moving", 0}}},
        {"xMovePos silent", {"silent 2 on"}, [] { return text(xMovePos(30000, true)); },
         {"2/86-00-00-00-30-75-00-00", "2/86-00-00-00-30-75-00-00", "2/86-00-00-00-30-75-00-00", "2/86-00-00-00-30-75-00-00"}, "true", {}},
        {"xMoveZero without wait", {"set x 5000"}, [] { return text(xMoveZero(false)); },
         {kHomingSpeed, "2/85-00-00-00-00-00-00-00"}, "1", {{"x.speed", 400}, {"x.target", 0}}},
        {"xMoveZero", {"set x 5000", "set x.speed 30"}, [] { return text(xMoveZero(true)); },
         {kHomingSpeed, "2/85-00-00-00-00-00-00-00", kMotionStatus}, "0", {{"x", 0}, {"x.moving", 0}}},
        {"xMoveZero silent", {"silent 2 on"}, [] { return text(xMoveZero(true)); },
         {kHomingSpeed, kHomingSpeed, kHomingSpeed, kHomingSpeed, "2/85-00-00-00-00-00-00-00",
          "2/85-00-00-00-00-00-00-00"},
         "6", {}},
        {"xMovePos_Wait", {}, [] { return text(xMovePos_Wait(1000, true)); }, {"2/86-00-00-00-e8-03-00-00", kMotionStatus},
         "0", {{"x", 1000}}},
        {"xMovePos_Wait silent", {"silent 2 on"}, [] { return text(xMovePos_Wait(1000, true)); },
         {"2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00"}, "3", {}},
        {"xMoveZero_Wait without wait", {"set x 5000"}, [] { return text(xMoveZero_Wait(false)); },
         {kHomingSpeed, "2/85-00-00-00-00-00-00-00"}, "0", {{"x.target", 0}}},
        {"yMovePos truncates", {}, [] { return text(yMovePos(8000.9f, true)); },
         {"2/60-00-00-00-40-1f-00-00", kMotionStatus}, "0", {{"y", 8000}, {"y.moving", 0}}},
        {"yMovePos silent", {"silent 2 on"}, [] { return text(yMovePos(8000.0f, true)); },
         {"2/60-00-00-00-40-1f-00-00", "2/60-00-00-00-40-1f-00-00", "2/60-00-00-00-40-1f-00-00", "2/60-00-00-00-40-1f-00-00"}, "6", {}},
        {"yMoveZero", {"set y 5000"}, [] { return text(yMoveZero()); },
         {"2/62-00-00-00-00-00-00-00", kMotionStatus, "2/80-00-00-00-00-00-00-00"}, "0", {{"y", 0}}},
        {"yMoveZero silent", {"silent 2 on"}, [] { return text(yMoveZero()); },
         {"2/62-00-00-00-00-00-00-00", "2/62-00-00-00-00-00-00-00", "2/62-00-00-00-00-00-00-00", "2/62-00-00-00-00-00-00-00"}, "6", {}},
        {"zMovePos truncates", {}, [] { return text(zMovePos(145000.9f, true)); },
         {kMotionStatus, "2/65-00-00-00-68-36-02-00", kMotionStatus}, "false", {{"z", 145000}, {"z.moving", 0}}},
        {"zMovePos zero sends no move", {}, [] { return text(zMovePos(0.0f, true)); }, {kMotionStatus}, "false", {}},
        {"zMovePos refused while Y moves", {"stuck y on"}, [] { return text(zMovePos(100.0f, true)); }, {kMotionStatus},
         "true", {{"z.target", 0}}},
        {"zMovePos silent", {"silent 2 on"}, [] { return text(zMovePos(100.0f, false)); }, {kMotionStatus}, "true", {}},
        {"zMovePos_Wait", {}, [] { return text(zMovePos_Wait(10.0f, true)); },
         {kMotionStatus, "2/65-00-00-00-0a-00-00-00", kMotionStatus}, "0", {{"z", 10}}},
        {"zMovePos_Wait refused while Z moves", {"stuck z on"}, [] { return text(zMovePos_Wait(10.0f, true)); },
         {kMotionStatus}, "1", {}},
        {"zMoveZero", {"set z 100"}, [] { return text(zMoveZero(true)); }, {"2/63-00-00-00-00-00-00-00", kMotionStatus},
         "0", {{"z", 0}}},
        {"zMoveZero without wait", {"set z 100"}, [] { return text(zMoveZero(false)); }, {"2/63-00-00-00-00-00-00-00"},
         "0", {{"z.target", 0}}},
        {"zMoveZero silent", {"silent 2 on"}, [] { return text(zMoveZero(true)); },
         {"2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00"}, "6", {}},
    };
}
// clang-format on

// Moves the application's manual clock to the end of its next timed wait once that wait is a sleep, never while a
// bus request waits for its answer, and the machine's clock with it when given; false when no sleep began or
// `stop` was set.
bool advanceToNextSleep(SimulatedMachine* machine = nullptr, const std::atomic<bool>* stop = nullptr)
{
    auto& clock = wax::Clock::instance();
    const auto end = awaitSleep(stop);
    if (!end)
        return false;
    const auto by = std::chrono::duration_cast<std::chrono::milliseconds>(*end - clock.now());
    if (machine && machine->control("advance " + std::to_string(by.count())) != "ok")
        return false;
    clock.advance(*end - clock.now());
    return true;
}

// The application's clock is manual: an exchange the machine answers never times out however slowly this
// machine runs, one it leaves unanswered times out as soon as the simulator says so (SimulatedMachine), and
// the waits' sleeps move the clock themselves unless a test wants to step them.
class MachineSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A node an earlier test's machine left silent is not this machine's: the bus hears it answer again.
        for (std::uint32_t node = 2; node <= 8; ++node)
            BusSilence::instance().answered(node);
        MachineTestLog::clear();
        wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
    }
    void TearDown() override
    {
        wax::Clock::instance().setRunning();
        wax::Clock::instance().setScale(1.0);
    }

    static void expectOk(SimulatedMachine& machine, const std::string& command)
    {
        EXPECT_EQ(machine.control(command), "ok") << command;
    }
    static void expectState(SimulatedMachine& machine, const State& state)
    {
        for (const auto& [name, value] : state)
            EXPECT_EQ(machine.get(name), value) << name;
    }
};
} // namespace

TEST_F(MachineSimTest, EveryCommandSendsItsRequestsAndReadsTheMachinesAnswer)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        SimulatedMachine machine(kQuickMachine);
        ASSERT_TRUE(machine.connect());
        for (const std::string& command : row.setup)
            expectOk(machine, command);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(collapsePolls(machine.takeRequests()), row.requests);
        expectState(machine, row.state);
        EXPECT_EQ(machine.stop(), 0);
    }
}

namespace {
// Polls a condition until it holds or the guard time (only there against a hung test) has passed.
bool eventually(const std::function<bool()>& condition)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until the machine has received `count` requests of node/command, or `done` is set.
bool waitForRequests(SimulatedMachine& machine, int node, int command, long long count, const std::atomic<bool>& done)
{
    const std::string query = "count " + std::to_string(node) + " " + std::to_string(command);
    return eventually([&] {
        const std::string answer = machine.control(query);
        return done || (answer.rfind("ok ", 0) == 0 && std::stoll(answer.substr(3)) >= count);
    });
}

// A wait on an axis that does not stop gives up after its count of moving reports or at the end of its span,
// whichever comes first (the poll loop's own tests count them). Here the machine answers every poll; the test ends
// the wait's first sleeps by their own length, then moves the clock on by the wait's span: the wait gives up at
// once with its code, after a handful of polls, on any machine.
constexpr int kSleepsBeforeSpan = 3;

struct GiveUpRow {
    const char* name;
    Requests setup;
    std::function<int()> call;
    std::chrono::milliseconds span; // of the wait that gives up; zero when the call gives up before any wait
    int code;                       // the print result code
    const char* logText;            // X's line carries its count of moving reports
    long long statusPolls;          // as received by the machine
};

// clang-format off
std::vector<GiveUpRow> stuckAxisRows()
{
    constexpr auto kNoWait = std::chrono::milliseconds(0);
    return {
        {"X stuck, xMovePos_Wait", {"stuck x on"}, [] { return xAxisResult(xMovePos_Wait(30000, true)); },
         kXWaitRules.limit, kXAxisTimeout, "x is not stop 4", 4},
        {"X stuck, xMovePos", {"stuck x on"}, [] { return xAxisResult(xMovePos(30000, true)); },
         kXWaitRules.limit, kXAxisTimeout, "x is not stop 4", 4},
        // The sweep's reading of where X stands takes the first of the sleeps before the span.
        {"X stuck in a sweep", {"stuck x on"}, [] { return xAxisResult(!xStartMove() || waitXStop() != 0); },
         kXWaitRules.limit, kXAxisTimeout, "x is not stop 3", 3},
        {"Y stuck", {"stuck y on"}, [] { return yAxisResult(yMovePos(8000.0f, true)); },
         kYzWaitRules.limit, kYAxisTimeout, "wait yz zistop timeout", 4},
        {"Z stuck, zMoveZero", {"stuck z on"}, [] { return zAxisResult(zMoveZero(true)); },
         kYzWaitRules.limit, kZAxisTimeout, "wait yz zistop timeout", 4},
        {"Z stuck, zMovePos refused", {"stuck z on"}, [] { return zAxisResult(zMovePos(145000.0f, true)); },
         kNoWait, kZAxisTimeout, "z is not stop!", 1},
        // The status check before the move, then the wait's polls.
        {"Z never arrives, zMovePos", {"set z.speed 0"}, [] { return zAxisResult(zMovePos(145000.0f, true)); },
         kYzWaitRules.limit, kZAxisTimeout, "wait yz zistop timeout", 5},
    };
}
// clang-format on

// A status that alternates never confirms a stop. X does not count failed confirmations: its one moving report is
// the first; Y and Z count them.
std::vector<GiveUpRow> alternatingStatusRows()
{
    return {
        {"X status alternates",
         {"flicker x on"},
         [] { return xAxisResult(xMoveZero_Wait(true)); },
         kXWaitRules.limit,
         kXAxisTimeout,
         "x is not stop 1",
         4},
        {"Y status alternates",
         {"flicker y on"},
         [] { return yAxisResult(yMovePos(8000.0f, true)); },
         kYzWaitRules.limit,
         kYAxisTimeout,
         "wait yz zistop timeout",
         4},
    };
}

void expectGiveUps(const std::vector<GiveUpRow>& rows)
{
    for (const GiveUpRow& row : rows) {
        SCOPED_TRACE(row.name);
        MachineTestLog::clear();
        SimulatedMachine machine(kQuickMachine);
        ASSERT_TRUE(machine.connect());
        for (const std::string& command : row.setup)
            EXPECT_EQ(machine.control(command), "ok") << command;
        const SpanRun run = runUntilSpanEnds(row.call, kSleepsBeforeSpan, row.span);
        EXPECT_EQ(run.result, row.code);
        if (row.span > std::chrono::milliseconds(0)) {
            // Still polling after the sleeps before the span, and not a poll after it.
            EXPECT_EQ(run.sleepsStepped, kSleepsBeforeSpan);
            EXPECT_TRUE(run.spanReached);
            EXPECT_EQ(run.sleepsAfterSpan, 0);
            EXPECT_GE(run.took, row.span);
        } else {
            EXPECT_EQ(run.sleepsStepped, 0);
            EXPECT_EQ(run.took, wax::Clock::Duration::zero());
        }
        EXPECT_EQ(machine.control("count 2 0x70"), "ok " + std::to_string(row.statusPolls));
        EXPECT_EQ(MachineTestLog::count(QString::fromLatin1(row.logText)), 1);
        EXPECT_EQ(machine.stop(), 0);
    }
}
} // namespace

TEST_F(MachineSimTest, AxesLeftStuckGiveTheirTimeoutCodes)
{
    expectGiveUps(stuckAxisRows());
}

TEST_F(MachineSimTest, AnAlternatingStatusGivesTheTimeoutCodeToo)
{
    expectGiveUps(alternatingStatusRows());
}

TEST_F(MachineSimTest, MovesFinishOnTheMachinesClockAndTheWaitsSeeThemArrive)
{
    // The machine's time and the application's move together, one sleep of a wait at a time: homing Z from
    // 145000 at 10000 counts/s takes 14.5 s of both, about 480 polls.
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Wait);
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    expectOk(machine, "set x 12000");
    std::atomic<bool> stop{false};
    std::thread stepper([&] {
        while (advanceToNextSleep(&machine, &stop)) {}
    });
    struct Stop {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Stop()
        {
            flag = true;
            thread.join();
        }
    } stopStepper{stop, stepper};

    EXPECT_EQ(xMoveZero(true), 0);
    expectState(machine, {{"x", 0}, {"x.moving", 0}, {"x.speed", 400}});
    EXPECT_EQ(xMovePos_Wait(30000, true), 0);
    expectState(machine, {{"x", 30000}, {"x.moving", 0}});
    // A print sweep from the far end goes back home.
    EXPECT_TRUE(xStartMove());
    EXPECT_EQ(waitXStop(), 0);
    expectState(machine, {{"x", 0}, {"x.moving", 0}, {"x.sweeps", 1}});

    EXPECT_EQ(yMovePos(8000.0f, true), 0);
    expectState(machine, {{"y", 8000}, {"y.moving", 0}});
    EXPECT_FALSE(zMovePos(145000.0f, true));
    expectState(machine, {{"z", 145000}, {"z.moving", 0}});
    EXPECT_EQ(getZPos(), 145000.0f);
    EXPECT_EQ(zMoveZero(true), 0);
    expectState(machine, {{"z", 0}, {"z.moving", 0}});
    EXPECT_EQ(yMoveZero(), 0);
    expectState(machine, {{"y", 0}, {"y.moving", 0}});

    bool answered = false;
    EXPECT_EQ(getYPos(false, &answered), 0);
    EXPECT_TRUE(answered);
    EXPECT_GT(std::stoll(machine.control("count 2 0x70").substr(3)), 480);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("not stop")), 0);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("timeout")), 0);
}

TEST_F(MachineSimTest, AMoveStandsUntilTheMachinesTimeIsAdvanced)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());

    EXPECT_EQ(yMovePos(8000.0f, false), 0);
    EXPECT_NE(yzIsStop(), 0);
    // 8000 counts at 20000 counts/s.
    expectOk(machine, "advance 400");
    EXPECT_EQ(yzIsStop(), 0);
    EXPECT_EQ(getYPos(false), 8000);

    // A waiting move ends once the machine's time passes its arrival (145000 counts at 10000 counts/s). The
    // test steps the wait's sleeps.
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Wait);
    std::atomic<bool> done{false};
    bool failed = true;
    std::thread mover([&] {
        failed = zMovePos(145000.0f, true);
        done = true;
    });
    EXPECT_TRUE(waitForRequests(machine, 2, 0x65, 1, done));
    expectOk(machine, "advance 14000");
    // The wait polls again after its sleep and finds Z still moving.
    const long long polls = std::stoll(machine.control("count 2 0x70").substr(3));
    EXPECT_TRUE(advanceToNextSleep());
    EXPECT_TRUE(advanceToNextSleep());
    EXPECT_GT(std::stoll(machine.control("count 2 0x70").substr(3)), polls);
    EXPECT_FALSE(done);
    expectOk(machine, "advance 500");
    while (advanceToNextSleep(nullptr, &done)) {}
    mover.join();
    EXPECT_FALSE(failed);
    expectState(machine, {{"z", 145000}, {"z.moving", 0}});
}

TEST_F(MachineSimTest, SilentBusGivesNoAnswerResultsAndWaitsEndWithinTheirSpan)
{
    // Each exchange times out once the simulator has left its request unanswered.
    auto& clock = wax::Clock::instance();
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    expectOk(machine, "silent on");

    CanFrame request;
    request.nodeId = 2;
    request.data[0] = 0x72;
    CanFrame answer;
    answer.data.fill(0x11);
    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::NoAnswer);
    EXPECT_EQ(answer.data, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(answer.length, 8);

    EXPECT_EQ(xMovePos_Wait(1000, true), 3);
    EXPECT_TRUE(xMovePos(1000, true));
    EXPECT_EQ(xMoveZero(true), kAxisNotAnswered);
    EXPECT_EQ(yMovePos(8000.0f, true), kAxisNotAnswered);
    EXPECT_EQ(yMoveZero(), kAxisNotAnswered);
    // A silent status is no axis in motion: the Z move is not refused but ends as unanswered.
    EXPECT_EQ(zMovePos_Wait(10.0f, true), kAxisNotAnswered);
    EXPECT_EQ(zMoveZero(true), kAxisNotAnswered);

    // Every poll takes its whole time-out, yet the waits keep to their span (not hours).
    struct Wait {
        std::function<int()> call;
        int code;
        std::chrono::milliseconds span;
    };
    for (const Wait& wait : {Wait{[] { return waitXStop(); }, kXWaitGaveUp, kXWaitRules.limit},
                             Wait{[] { return waitYzStop(); }, kYzWaitGaveUp, kYzWaitRules.limit}}) {
        const auto start = clock.now();
        EXPECT_EQ(wait.call(), wait.code);
        EXPECT_LT(clock.now() - start, 2 * wait.span);
    }
    // The machine heard every request (the move asked twice); it only kept quiet.
    EXPECT_EQ(machine.control("count 2 0x60"), "ok 2");
    EXPECT_NE(machine.control("count 2 0x70"), "ok 0");
}

TEST_F(MachineSimTest, RefusedRequestsNeverReachTheMachine)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    CanFrame request;
    request.nodeId = 2;
    request.data[0] = 0x72;
    const CanFrame untouched = CanFrame::fromBytes(
        std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}.data());
    CanFrame answer = untouched;

    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0xFF, 8, 0, 0), Usb2Can::RefusedByFlag);
    EXPECT_EQ(answer, CanFrame{});
    machineBus().setFilter(2, 1);
    answer = untouched;
    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::NotSent);
    EXPECT_EQ(answer, untouched);
    EXPECT_EQ(machine.control("frames"), "ok 0");

    machineBus().setFilter(2, 0);
    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::Answered);
    machineBus().close();
    answer = untouched;
    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::NotSent);
    EXPECT_EQ(answer, untouched);
    EXPECT_EQ(machine.control("frames"), "ok 1");
}

TEST_F(MachineSimTest, LinkFaultsOfTheMachineAreSurvivedOrRefused)
{
    struct LinkRow {
        const char* fault;
        int result;
        int frameErrors; // frames the link dropped
        int adapterFrames;
        int foreignAnswers;
    };
    const LinkRow linkRows[] = {
        {"garbage on", Usb2Can::Answered, 0, 0, 0},    {"broken on", Usb2Can::Answered, 1, 0, 0},
        {"split on", Usb2Can::Answered, 0, 0, 0},      {"adapter on", Usb2Can::Answered, 0, 1, 0},
        {"wrong first", Usb2Can::Answered, 0, 0, 1},   {"wrong node", Usb2Can::NoAnswer, 0, 0, 1},
        {"wrong command", Usb2Can::NoAnswer, 0, 0, 1}, {"wrong on", Usb2Can::NoAnswer, 0, 0, 1},
        {"badsum on", Usb2Can::NoAnswer, 1, 0, 0},
    };
    for (const LinkRow& row : linkRows) {
        SCOPED_TRACE(row.fault);
        SimulatedMachine machine(kQuickMachine);
        ASSERT_TRUE(machine.connect());
        expectOk(machine, "set electric 1");
        expectOk(machine, row.fault);
        const auto errors = machineBus().frameErrors();
        const auto adapter = machineBus().adapterFrames();
        const auto foreign = machineBus().foreignAnswers();

        // What the machine sends instead of the answer is counted while the exchange waits, so its time-out is
        // made to pass once those counts are in, not as soon as the machine has decided.
        const auto counted = [&] {
            return machineBus().frameErrors() - errors + machineBus().adapterFrames() - adapter +
                       machineBus().foreignAnswers() - foreign >=
                   std::uint64_t(row.frameErrors + row.adapterFrames + row.foreignAnswers);
        };
        machine.followSilences(false);
        std::thread timeOut;
        if (row.result == Usb2Can::NoAnswer)
            timeOut = std::thread([&] {
                if (eventually(counted))
                    wax::Clock::instance().advanceToNextDeadline();
            });
        CanFrame request;
        request.nodeId = 2;
        request.data[0] = 0x72;
        CanFrame answer;
        EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), row.result);
        if (timeOut.joinable())
            timeOut.join();
        if (row.result == Usb2Can::Answered) {
            EXPECT_EQ(answer.nodeId, 2u);
            EXPECT_EQ(answer.data[0], 0x72);
            EXPECT_EQ(answer.data[2], 1);
            EXPECT_EQ(answer.length, 8);
            EXPECT_EQ(answer.flag, 0);
        }
        EXPECT_EQ(machineBus().frameErrors() - errors, std::uint64_t(row.frameErrors));
        EXPECT_EQ(machineBus().adapterFrames() - adapter, std::uint64_t(row.adapterFrames));
        EXPECT_EQ(machineBus().foreignAnswers() - foreign, std::uint64_t(row.foreignAnswers));
        EXPECT_EQ(machine.stop(), 0);
    }
}

TEST_F(MachineSimTest, LateAnswerIsNotTakenByTheNextRequest)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    expectOk(machine, "set z 111");
    // The application's time stands still and the machine holds its answer back. Once the machine has the request,
    // the clock is moved to the exchange's own time-out; the answer is let go only after the exchange has given up.
    auto& clock = wax::Clock::instance();
    clock.setManual();
    expectOk(machine, "late hold");
    const auto framesBefore = machineBus().framesReceived();
    const auto foreignBefore = machineBus().foreignAnswers();
    std::atomic<bool> exchangeEnded{false};
    std::thread timeOut([&] {
        std::optional<Usb2Can::PendingAnswer> pending;
        if (waitForRequests(machine, 2, 0x84, 1, exchangeEnded) && eventually([&] {
                pending = machineBus().pendingAnswer();
                return pending || exchangeEnded;
            })) {
            if (pending && pending->deadline > clock.now())
                clock.advance(pending->deadline - clock.now());
            return;
        }
        // Only when the safety net ran out: the answer goes, so the exchange ends (and the test fails) at once.
        machine.control("late release");
    });
    // One exchange, not a reading (which would ask again and wait for a second held answer).
    EXPECT_FALSE(exchangeWithMachine(kMotionNode, 0x84).answered());
    exchangeEnded = true;
    timeOut.join();
    EXPECT_EQ(machineBus().framesReceived(), framesBefore);

    // The late answer arrives while nothing waits; the next request with the same command is answered anew.
    EXPECT_EQ(machine.control("late release"), "ok 1");
    ASSERT_TRUE(eventually([&] { return machineBus().framesReceived() > framesBefore; }));
    ASSERT_EQ(machineBus().framesReceived(), framesBefore + 1);
    expectOk(machine, "set z 222");
    EXPECT_EQ(getZPos(), 222.0f);
    EXPECT_EQ(machineBus().foreignAnswers(), foreignBefore);
}

// A reading the machine leaves unanswered once is asked again within its exchange's budget, so nothing takes the
// silence for a value: the door stays shut, a Z move goes out, a feeding side reads idle, and no node is named.
// Silent past the budget, the door stays as it last answered; a node that leaves two readings in a row unanswered
// is named once however often it is asked; its next answer ends that.
TEST_F(MachineSimTest, ALostAnswerIsAskedAgainAndSilenceKeepsWhatWasKnown)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    const auto unanswered = [&] { return std::stoll(machine.control("unanswered").substr(3)); };
    // Every third answer goes from here: after two probes, the next answer is the lost one.
    const auto loseNext = [&] {
        expectOk(machine, "lose 3");
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(exchangeWithMachine(kHeadFanNode, 0x01).answered());
    };
    ASSERT_TRUE(checkInkBoxDoor());

    struct Case {
        const char* what;
        std::function<std::string()> read;
        std::string expected;
    };
    const Case cases[] = {
        {"door query", [] { return text(checkInkBoxDoor()); }, "true"},
        {"Z status before a move", [] { return text(zMovePos_Wait(1000.0f, false)); }, "0"},
        {"feeding status", [] { return text(waitStrFeedingIdle(false)); }, "false"},
    };
    for (const Case& c : cases) {
        const long long before = unanswered();
        loseNext();
        EXPECT_EQ(c.read(), c.expected) << c.what;
        expectOk(machine, "lose 0");
        EXPECT_EQ(unanswered(), before + 1) << c.what << ": one answer was lost";
    }
    EXPECT_EQ(machine.get("z.target"), 1000);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("no answer from node")), 0);

    // One reading lost at both asks, the node's next reading answered: lost answers (a line dropping every fifth
    // answer meets this now and then), no silent node.
    expectOk(machine, "silent 5 on");
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_FALSE(BusSilence::instance().silent(kCabinetNode));
    expectOk(machine, "silent 5 off");
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("no answer from node")), 0);

    // Two readings in a row lost: the node is named, once however often it is asked.
    expectOk(machine, "silent 5 on");
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("no answer from node 5")), 1);
    EXPECT_TRUE(BusSilence::instance().silent(kCabinetNode));
    expectOk(machine, "silent 5 off");
    expectOk(machine, "set door 0");
    EXPECT_FALSE(checkInkBoxDoor());
    EXPECT_FALSE(BusSilence::instance().silent(kCabinetNode));
}

// A command whose echo the machine loses once acts exactly once and nothing fails: one that sets an absolute value
// is asked again, the print sweep (which sent twice turns the carriage round) is read back instead, whether the
// carriage is still under way (frozen machine) or already at the far end (quick machine). No node is named.
TEST_F(MachineSimTest, ALostEchoOfACommandNeitherFailsNorActsTwice)
{
    struct Case {
        const char* what;
        double machineSpeed;
        Requests setup;
        int answersBefore; // the answers the call gets before the command's echo
        std::function<std::string()> call;
        std::string expected;
        State state;
    };
    const Case cases[] = {
        {"Y move",
         kFrozenMachine,
         {},
         0,
         [] { return text(yMovePos(8000.0f, false)); },
         "0",
         {{"y.target", 8000}, {"y.moving", 1}}},
        {"X move",
         kFrozenMachine,
         {},
         0,
         [] { return text(xMovePos_Wait(30000, false)); },
         "0",
         {{"x.target", 30000}, {"x.moving", 1}}},
        {"Z homing",
         kFrozenMachine,
         {"set z 5000"},
         0,
         [] { return text(zMoveZero(false)); },
         "0",
         {{"z.target", 0}, {"z.moving", 1}}},
        {"X speed", kQuickMachine, {}, 0, [] { return text(setXSpeed(250)); }, "true", {{"x.speed", 250}}},
        {"sweep under way",
         kFrozenMachine,
         {"set x 0", "set x.sweep-end 350000"},
         2,
         [] { return text(xStartMove()); },
         "true",
         {{"x.sweeps", 1}, {"x.target", 350000}, {"x.moving", 1}}},
        // A sweep of a few counts is over within a microsecond of the quick machine's time.
        {"sweep already over",
         kQuickMachine,
         {"set x 0", "set x.sweep-end 20"},
         2,
         [] { return text(xStartMove()); },
         "true",
         {{"x.sweeps", 1}, {"x", 20}, {"x.moving", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineTestLog::clear();
        SimulatedMachine machine(c.machineSpeed);
        ASSERT_TRUE(machine.connect());
        for (const std::string& command : c.setup)
            expectOk(machine, command);
        // Every tenth answer goes: the probes leave the command's echo as the tenth.
        constexpr int kEvery = 10;
        expectOk(machine, "lose " + std::to_string(kEvery));
        for (int i = 0; i < kEvery - 1 - c.answersBefore; ++i)
            ASSERT_TRUE(exchangeWithMachine(kHeadFanNode, 0x01).answered());
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(machine.control("unanswered"), "ok 1");
        expectState(machine, c.state);
        EXPECT_EQ(MachineTestLog::count(QStringLiteral("no answer from node")), 0);
        EXPECT_EQ(MachineTestLog::count(QStringLiteral("error=")), 0);
    }
}

// Lost past the budget: an absolute command was asked twice and says so, the sweep went out once and is not
// sent blindly again; the caller is told and the node is named once.
TEST_F(MachineSimTest, ACommandsEchoLostPastItsBudgetNamesTheNodeAndTellsTheCaller)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    expectOk(machine, "silent 2 on");
    // Two rounds of two asks: the second round's loss names the node.
    EXPECT_EQ(yMovePos(8000.0f, false), kAxisNotAnswered);
    EXPECT_EQ(machine.control("count 2 0x60"), "ok 4");
    EXPECT_FALSE(xStartMove());
    EXPECT_EQ(machine.control("count 2 0x83"), "ok 1");
    expectState(machine, {{"y.target", 8000}, {"x.sweeps", 1}});
    EXPECT_TRUE(BusSilence::instance().silent(kMotionNode));
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("no answer from node 2")), 1);
    expectOk(machine, "silent 2 off");
    EXPECT_EQ(xIsStop(), 1);
    EXPECT_FALSE(BusSilence::instance().silent(kMotionNode));
}

TEST_F(MachineSimTest, OneReadingOfAStatusServesTheOtherThreadsWhileFresh)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    auto& clock = wax::Clock::instance();
    clock.setManual();
    SharedMachineReading status(kFeedingNode, 0x36, 250);
    const auto requests = [&] { return std::stoll(machine.control("count 3 0x36").substr(3)); };
    const auto readElsewhere = [&] {
        MachineExchange exchange;
        std::thread([&] { exchange = status.read(); }).join();
        return exchange.answered();
    };
    ASSERT_TRUE(status.read().answered());
    EXPECT_EQ(requests(), 1);
    // Another thread while the reading is fresh: served without a request of its own.
    EXPECT_TRUE(readElsewhere());
    EXPECT_EQ(requests(), 1);
    // The thread that read asks anew.
    EXPECT_TRUE(status.read().answered());
    EXPECT_EQ(requests(), 2);
    // Once the reading is as old as the window, the other thread asks too.
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_TRUE(readElsewhere());
    EXPECT_EQ(requests(), 3);
}

// A thread that comes while another thread's request is on the bus waits for that answer instead of sending its own.
TEST_F(MachineSimTest, AThreadComingWhileAStatusIsAskedTakesItsAnswer)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    wax::Clock::instance().setManual();
    SharedMachineReading status(kFeedingNode, 0x36, 250);
    const auto requests = [&] { return std::stoll(machine.control("count 3 0x36").substr(3)); };
    expectOk(machine, "late hold");
    MachineExchange first;
    MachineExchange second;
    std::thread asking([&] { first = status.read(); });
    ASSERT_TRUE(eventually([&] { return requests() == 1; }));
    std::thread coming([&] { second = status.read(); });
    // Either it waits for the answer on its way, or it has sent a request of its own.
    EXPECT_TRUE(eventually([&] { return status.waiting() == 1 || requests() == 2; }));
    EXPECT_EQ(machine.control("late release"), "ok 1");
    asking.join();
    coming.join();
    EXPECT_TRUE(first.answered());
    EXPECT_TRUE(second.answered());
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(status.waiting(), 0);
}

TEST_F(MachineSimTest, FansFollowTheTemperaturesTheMachineReports)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir().mkdir(QStringLiteral("config"));
    QFile fan(QStringLiteral("config/Fan.json"));
    ASSERT_TRUE(fan.open(QIODevice::WriteOnly));
    auto curve = [](int base) {
        return QStringLiteral(R"({"top2Temp": 80, "top2Rpm": %1, "top1Temp": 70, "top1Rpm": %2, "norTemp": 60,
            "norRpm": %3, "low1Temp": 50, "low1Rpm": %4, "low2Rpm": %5})")
            .arg(base + 5)
            .arg(base + 4)
            .arg(base + 3)
            .arg(base + 2)
            .arg(base + 1);
    };
    fan.write(QStringLiteral(R"({"Nozzle1Fan": %1, "Nozzle2Fan": %2, "Nozzle3Fan": %3, "TopFan": %4})")
                  .arg(curve(10), curve(20), curve(30), curve(40))
                  .toUtf8());
    fan.close();

    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    // The head blocks (channel 4, values 2 to 4) and the top temperature (channel 6, value 5), held steady.
    for (const auto& [value, temperature] :
         std::vector<std::pair<std::string, int>>{{"4.2", 85}, {"4.3", 65}, {"4.4", 10}, {"6.5", 72}}) {
        expectOk(machine, "set setpoint." + value + " " + std::to_string(temperature));
        expectOk(machine, "set temp." + value + " " + std::to_string(temperature));
    }

    adjustFans();
    EXPECT_EQ(machine.takeRequests(), (Requests{"6/42-00-00-00-00-00-00-00", "6/46-00-0f-17-1f-0f-00-00",
                                                "5/32-00-00-00-00-00-00-00", "5/41-00-2c-aa-aa-ff-ff-00"}));
    expectState(machine, {{"fan.1", 15}, {"fan.2", 23}, {"fan.3", 31}, {"fan.4", 15}, {"topfan.1", 44}});

    // Node 6 silent: its temperatures unanswered twice read as 0, every nozzle fan gets its coldest setting (asked
    // twice).
    expectOk(machine, "silent 6 on");
    adjustFans();
    EXPECT_EQ(machine.takeRequests(),
              (Requests{"6/42-00-00-00-00-00-00-00", "6/42-00-00-00-00-00-00-00", "6/46-00-0b-15-1f-0b-00-00",
                        "6/46-00-0b-15-1f-0b-00-00", "5/32-00-00-00-00-00-00-00", "5/41-00-2c-aa-aa-ff-ff-00"}));
    QDir::setCurrent(previous);
}

TEST_F(MachineSimTest, PortNameLeadsToTheSimulatorsAdapterLink)
{
    SimulatedMachine machine(kQuickMachine);
    // Through the environment, as a run on the simulator sets it.
    ASSERT_TRUE(machine.connect());
    EXPECT_TRUE(checkInkBoxDoor());
    EXPECT_EQ(machine.control("count 5 0x33"), "ok 1");
    machineBus().close();

    // Through the map file, as an installer writes it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir().mkdir(QStringLiteral("config"));
    QFile map(QStringLiteral("config/SerialPorts.json"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write(QStringLiteral(R"({"COM16": "%1"})").arg(QString::fromStdString(machine.adapterLink())).toUtf8());
    map.close();
    {
        ScopedEnv noVariable("WAX_SERIAL_COM16", "");
        EXPECT_EQ(machineBus().open(16, 115200), 1);
        EXPECT_TRUE(checkInkBoxDoor());
        EXPECT_EQ(machine.control("count 5 0x33"), "ok 2");
        machineBus().close();

        // Neither: the port does not open, and the reason names both places.
        ASSERT_TRUE(map.remove());
        EXPECT_EQ(machineBus().open(16, 115200), 0);
        EXPECT_TRUE(machineBus().lastError().contains(QStringLiteral("WAX_SERIAL_COM16")));
        EXPECT_TRUE(machineBus().lastError().contains(QStringLiteral("config/SerialPorts.json")));
        EXPECT_FALSE(checkInkBoxDoor());
    }
    QDir::setCurrent(previous);
}

TEST_F(MachineSimTest, PulledOutAdapterFailsEveryRequestAsAClosedPortUntilItIsBack)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    CanFrame request;
    request.nodeId = 5;
    request.data[0] = 0x33;
    CanFrame answer;
    ASSERT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::Answered);

    // A wait under way when the adapter goes ends at once, not after its minutes of polls. The test steps the
    // wait's sleeps.
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Wait);
    expectOk(machine, "stuck x on");
    std::atomic<bool> done{false};
    int waited = -1;
    std::thread waiter([&] {
        waited = xMovePos_Wait(1000, true);
        done = true;
    });
    EXPECT_TRUE(waitForRequests(machine, 2, 0x70, 1, done));
    expectOk(machine, "unplug adapter");
    // The poll under way, or the one after the wait's next sleep, ends it.
    int sleeps = 0;
    while (advanceToNextSleep(nullptr, &done))
        ++sleeps;
    EXPECT_LE(sleeps, 1);
    waiter.join();
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
    EXPECT_EQ(waited, kXWaitGaveUp);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("x wait ended: the machine bus is gone")), 1);
    // The adapter's own line is logged once the waits it ended are released.
    EXPECT_TRUE(eventually([] { return MachineTestLog::count(QStringLiteral("is gone (")) == 1; }));
    EXPECT_FALSE(machineBus().isOpen());
    const long long framesBefore = std::stoll(machine.control("frames").substr(3));

    // Meanwhile every request ends as for a closed port; none is taken for sent.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::NotSent);
    EXPECT_EQ(checkElectricStatus(), 2);

    expectOk(machine, "stuck x off");
    expectOk(machine, "set door 0");
    expectOk(machine, "plug adapter");
    // Opened again by itself: no restart, no second open by its owner.
    EXPECT_TRUE(eventually([] { return machineBus().isOpen(); }));
    EXPECT_TRUE(
        eventually([] { return MachineTestLog::count(QStringLiteral("is back, the machine bus carries on")) == 1; }));
    EXPECT_EQ(machineBus().SendMsg(request, answer, 1000, 0, 8, 0, 0), Usb2Can::Answered);
    EXPECT_EQ(answer.data[2], 0);
    // Nothing sent while it was gone reached the machine later.
    EXPECT_EQ(std::stoll(machine.control("frames").substr(3)), framesBefore + 1);
}
