// Every command function: the requests it puts on the bus and the result it makes of the answers.
#include "MachineTestLog.h"
#include "ScriptedMachine.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "machine/BusSilence.h"
#include "machine/AxisMoves.h"
#include "machine/FanControl.h"
#include "machine/MachineCommands.h"
#include "machine/MachineHooks.h"
#include "machine/MachineParameters.h"
#include "machine/Usb2Can.h"
#include "machine/WaxFeeding.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {
using Bytes = std::vector<std::uint8_t>;

// One scripted reply, keyed by node and command. The command byte is not part of data, so the
// first element lands in data[1].
struct Answer {
    std::uint32_t node;
    std::uint8_t command;
    // Multi-byte numbers go low byte first from data[4]: {0, 0, 0, 0x41, 0x1F} is position 0x1F41,
    // which getYPos reads as 8001.
    Bytes data; // data[1..7]
};

// One table case. Answers and silences are set up on a new machine, then the call runs, and both
// its result and its complete request list are compared.
struct Row {
    const char* name;
    std::vector<Answer> answers;
    // Node and command pairs that get no reply. A repeated string in the requests of such a row is
    // a retry, so these rows pin the retry counts: setXSpeed goes out four times, pressInk once.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> silent;
    // Deferred, so building the table puts nothing on the bus. Each lambda runs only once its
    // row's machine exists.
    std::function<QString()> call;
    // Node, slash, then the eight data bytes in hex with the command first.
    // "2/8e-00-00-00-90-01-00-00" is node 2, command 0x8E and 0x0190 = 400, low byte first.
    std::vector<std::string> requests;
    // Text, so that functions returning bool, int, float or nothing fit one table; a void call
    // yields an empty string.
    QString result;
};

// The overload follows the function's return type, so the table also tells bool results from
// codes: a finished xMovePos gives "false", a finished xMovePos_Wait gives "0".
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(int value)
{
    return QString::number(value);
}
QString text(float value)
{
    // QString::number keeps six significant digits by default. 145000 just fits; a seven-digit
    // position would come out in exponent form.
    return QString::number(static_cast<double>(value));
}

// Joins value and flag so that a real 0 differs from no answer, which reads "0 false". The callers
// start the flag at the opposite of what they expect, so the function has to write it.
QString withAnswered(int value, bool answered)
{
    return QStringLiteral("%1 %2").arg(value).arg(text(answered));
}

// Motion status with Y/Z and X stopped: confirmed by a second poll.
const std::string kStatus = "2/70-00-00-00-00-00-00-00";
// An answered getXPos sends this twice, a silent one three times. xStartMove sends the same pair
// before its sweep, to have a position to compare with if the echo is lost.
const std::string kXPos = "2/82-00-00-00-00-00-00-00";
// Asked before a feed command goes out; a head or bottle number out of range is refused before
// even this. An answer of 1 in data[2] blocks the str calls, while supNozzleFeedingWax still
// feeds.
const std::string kFeedStatus = "3/50-00-00-00-00-00-00-00";

// The tables below keep one case to a row, as written.
// clang-format off
const QJsonObject kAir{{"PosPressure", 0x1234}, {"Nozzle1Str1", 0x0102}, {"Nozzle1Str2", -2},
                       {"Nozzle1Str3", 3}, {"Nozzle1Sup1", 0x0A0B}, {"Nozzle1Sup2", 0}, {"Nozzle1Sup3", 2.5},
                       {"NegPumpSpeed1", 1}, {"NegPumpSpeed2", 2}, {"NegPumpSpeed3", 3}, {"NegPumpSpeed4", 4},
                       {"NegPumpSpeed5", 5}, {"NegPumpSpeed6", 0x106}, {"SupValve", 7}, {"StrValve", 8},
                       {"NegSorce", 0x1234}, {"NegSorceOffset", 9}};

// Row order matters for the ink box door: the silent case expects the true that the row before it
// read, because the last answer outlives a single machine. In the axis rows 0 from xIsStop or
// yzIsStop means stopped, and 6 means the status was not answered.
std::vector<Row> rows()
{
    // Byte orders differ between requests: in setAirPressurePara 0x1234 goes out as 12-34 in 5/46
    // but as 34-12 in 5/73, and -2 becomes fe-ff. Values that do not fit are cut or dropped: 0x106
    // is sent as 06, the fractional 2.5 as 0, and a PressTime of 256 sends no 5/70 request while 5
    // does. That call returns 0 even though its 5/44 request stays unanswered.
    return {
        // Status queries.
        {"checkElectricStatus on", {{2, 0x72, {0, 1}}}, {}, [] { return text(checkElectricStatus()); },
         {"2/72-00-00-00-00-00-00-00"}, "1"},
        {"checkElectricStatus silent, asked again", {}, {{2, 0x72}}, [] { return text(checkElectricStatus()); },
         {"2/72-00-00-00-00-00-00-00", "2/72-00-00-00-00-00-00-00"}, "2"},
        {"checkInkBoxDoor closed", {{5, 0x33, {0, 1}}}, {}, [] { return text(checkInkBoxDoor()); },
         {"5/33-00-00-00-00-00-00-00"}, "true"},
        {"checkInkBoxDoor silent keeps the door as it last answered", {{5, 0x33, {0, 1}}}, {{5, 0x33}},
         [] { return text(checkInkBoxDoor()); }, {"5/33-00-00-00-00-00-00-00", "5/33-00-00-00-00-00-00-00"}, "true"},
        {"checkPlatform", {{2, 0x71, {0, 0x03, 0x05}}}, {}, [] { return text(int(checkPlatform())); },
         {"2/71-00-00-00-00-00-00-00"}, "1"},
        {"getLevelSpeed", {{2, 0x90, {0, 0, 0, 150}}}, {}, [] { bool ok = false; int v = getLevelSpeed(&ok); return withAnswered(v, ok); },
         {"2/90-00-00-00-00-00-00-00", "2/90-00-00-00-00-00-00-00"}, "150 true"},
        {"getXPos negative", {{2, 0x82, {0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}}}, {}, [] { bool ok = false; int v = getXPos(&ok); return withAnswered(v, ok); },
         {"2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00"}, "-5 true"},
        {"getXPos dead bus, the counted read asked again", {}, {{2, 0x82}}, [] { bool ok = true; int v = getXPos(&ok); return withAnswered(v, ok); },
         {"2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00", "2/82-00-00-00-00-00-00-00"}, "0 false"},
        {"getYPos", {{2, 0x81, {0, 0, 0, 0x41, 0x1F}}}, {}, [] { return text(getYPos(false)); },
         {"2/81-00-00-00-00-00-00-00", "2/81-00-00-00-00-00-00-00"}, "8001"},
        {"getZPos", {{2, 0x84, {0, 0, 0, 0x68, 0x36, 0x02}}}, {}, [] { return text(getZPos()); },
         {"2/84-00-00-00-00-00-00-00"}, "145000"},
        {"getZPos silent, asked again", {}, {{2, 0x84}}, [] { return text(getZPos()); },
         {"2/84-00-00-00-00-00-00-00", "2/84-00-00-00-00-00-00-00"}, "0"},
        // Switches and set-points.
        {"ctlFrontDoor", {}, {}, [] { ctlFrontDoor(1); return QString(); }, {"5/42-00-00-00-01-00-00-00"}, ""},
        {"setElectricStatus", {}, {}, [] { return text(setElectricStatus(1)); }, {"2/87-01-00-00-00-00-00-00"}, "false"},
        {"setFanStatus", {}, {}, [] { return text(setFanStatus(1, 2, 3, 4)); }, {"6/46-00-01-02-03-04-00-00"}, "true"},
        {"setFanStatus silent", {}, {{6, 0x46}}, [] { return text(setFanStatus(1, 2, 3, 4)); },
         {"6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00", "6/46-00-01-02-03-04-00-00"}, "false"},
        {"setLevelStatus", {}, {}, [] { return text(setLevelStatus(-100)); }, {"2/8f-00-00-00-9c-ff-ff-ff"}, "true"},
        {"setRGB", {}, {}, [] { return text(setRGB(242)); }, {"5/43-00-f2-00-00-00-00-00"}, "true"},
        {"setStackTemp", {}, {}, [] { setStackTemp(120); return QString(); }, {"5/40-00-78-78-00-00-00-00"}, ""},
        {"setXSpeed", {}, {}, [] { return text(setXSpeed(400)); }, {"2/8e-00-00-00-90-01-00-00"}, "true"},
        {"setXSpeed silent", {}, {{2, 0x8E}}, [] { return text(setXSpeed(400)); },
         {"2/8e-00-00-00-90-01-00-00", "2/8e-00-00-00-90-01-00-00", "2/8e-00-00-00-90-01-00-00", "2/8e-00-00-00-90-01-00-00"}, "false"},
        {"pressInk", {}, {}, [] { return text(pressInk()); }, {"5/6a-00-3f-00-00-00-00-00"}, "true"},
        {"pressInk silent", {}, {{5, 0x6A}}, [] { return text(pressInk()); }, {"5/6a-00-3f-00-00-00-00-00"}, "false"},
        {"pressOneHd", {}, {}, [] { return text(pressOneHd(0x58)); }, {"5/58-00-00-00-00-00-00-00"}, "true"},
        // Wax feeding.
        {"strNozzleFeedingWax", {}, {}, [] { strNozzleFeedingWax(2); return QString(); },
         {kFeedStatus, "3/43-00-01-00-00-00-00-00"}, ""},
        {"strNozzleFeedingWax busy", {{3, 0x50, {0, 1}}}, {}, [] { strNozzleFeedingWax(2); return QString(); },
         {kFeedStatus}, ""},
        {"supNozzleFeedingWax", {{3, 0x50, {0, 1}}}, {}, [] { supNozzleFeedingWax(3); return QString(); },
         {kFeedStatus, "3/42-00-00-01-00-00-00-00"}, ""},
        {"supNozzleFeedingWax head 8 refused", {}, {}, [] { supNozzleFeedingWax(8); return QString(); }, {}, ""},
        {"strNozzleFeedingWax head 0 refused", {}, {}, [] { strNozzleFeedingWax(0); return QString(); }, {}, ""},
        {"strValveFeedingWax", {}, {}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus, "3/41-01-00-00-00-00-00-00"}, "false"},
        {"strValveFeedingWax busy", {{3, 0x50, {0, 1}}}, {}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus}, "true"},
        {"strValveFeedingWax silent valve", {}, {{3, 0x41}}, [] { return text(strValveFeedingWax(1, false)); },
         {kFeedStatus, "3/41-01-00-00-00-00-00-00"}, "true"},
        {"supValveFeedingWax", {}, {}, [] { return text(supValveFeedingWax(2, false)); },
         {kFeedStatus, "3/40-00-01-00-00-00-00-00", kFeedStatus}, "false"},
        {"supValveFeedingWax bottle 255 refused", {}, {}, [] { return text(supValveFeedingWax(255, true)); }, {}, "true"},
        // Parameter sets.
        {"setAirPressurePara", {}, {{5, 0x44}}, [] { return text(setAirPressurePara(kAir)); },
         {"5/46-12-34-00-00-00-00-00", "5/44-00-02-01-fe-ff-03-00", "5/44-00-02-01-fe-ff-03-00", "5/44-00-02-01-fe-ff-03-00", "5/44-00-02-01-fe-ff-03-00", "5/45-00-0b-0a-00-00-00-00", "5/48-01-02-03-04-05-06-00", "3/46-07-08-00-00-00-00-00", "5/73-00-34-12-09-00-00-00"}, "0"},
        {"setInkFeedingPara without press time", {}, {},
         [] { return text(setInkFeedingPara({{"SupFeedingTime", 10}, {"StrFeedingTime", 11}, {"SupValveInhaleTime", 12},
                                              {"StrValveInhaleTime", 13}, {"PressTime", 256}})); },
         {"3/44-0a-00-00-00-00-00-00", "3/45-0b-00-00-00-00-00-00", "3/fe-0c-0d-00-00-00-00-00"}, "0"},
        {"setInkFeedingPara with press time", {}, {}, [] { return text(setInkFeedingPara({{"PressTime", 5}})); },
         {"3/44-00-00-00-00-00-00-00", "3/45-00-00-00-00-00-00-00", "3/fe-00-00-00-00-00-00-00",
          "5/70-00-00-00-00-00-00-05"}, "0"},
        // Axes (waits against a machine whose axes have stopped).
        {"xIsStop", {{2, 0x70, {1, 0, 1}}}, {}, [] { return text(xIsStop()); }, {kStatus}, "1"},
        {"yzIsStop", {{2, 0x70, {0, 0, 1}}}, {}, [] { return text(yzIsStop()); }, {kStatus}, "0"},
        {"xIsStop silent, asked again", {}, {{2, 0x70}}, [] { return text(xIsStop()); }, {kStatus, kStatus}, "6"},
        {"xStartMove", {}, {}, [] { return text(xStartMove()); }, {kXPos, kXPos, "2/83-00-00-00-00-00-00-00"}, "true"},
        // Echo lost: X stands still where it stood, so the sweep did not take and goes out once more.
        {"xStartMove silent", {}, {{2, 0x83}}, [] { return text(xStartMove()); },
         {kXPos, kXPos, "2/83-00-00-00-00-00-00-00", kStatus, kXPos, kXPos, "2/83-00-00-00-00-00-00-00"}, "false"},
        // Echo lost while X is under way: the sweep took and is not sent again.
        {"xStartMove echo lost, X moving", {{2, 0x70, {0, 0, 1}}}, {{2, 0x83}}, [] { return text(xStartMove()); },
         {kXPos, kXPos, "2/83-00-00-00-00-00-00-00", kStatus}, "true"},
        {"xMovePos", {}, {}, [] { return text(xMovePos(1000, true)); },
         {"2/86-00-00-00-e8-03-00-00", kStatus, kStatus}, "false"},
        {"xMovePos silent", {}, {{2, 0x86}}, [] { return text(xMovePos(1000, false)); },
         {"2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00", "2/86-00-00-00-e8-03-00-00"}, "true"},
        {"xMoveZero no wait", {}, {}, [] { return text(xMoveZero(false)); },
         {"2/8e-00-00-00-90-01-00-00", "2/85-00-00-00-00-00-00-00"}, "1"},
        {"xMoveZero silent", {}, {{2, 0x85}}, [] { return text(xMoveZero(true)); },
         {"2/8e-00-00-00-90-01-00-00", "2/85-00-00-00-00-00-00-00", "2/85-00-00-00-00-00-00-00", "2/85-00-00-00-00-00-00-00", "2/85-00-00-00-00-00-00-00"}, "6"},
        {"xMoveZero_Wait no wait", {}, {}, [] { return text(xMoveZero_Wait(false)); },
         {"2/8e-00-00-00-90-01-00-00", "2/85-00-00-00-00-00-00-00"}, "0"},
        {"xMovePos_Wait", {}, {}, [] { return text(xMovePos_Wait(-2, true)); },
         {"2/86-00-00-00-fe-ff-ff-ff", kStatus, kStatus}, "0"},
        {"xMovePos_Wait silent", {}, {{2, 0x86}}, [] { return text(xMovePos_Wait(7, true)); },
         {"2/86-00-00-00-07-00-00-00", "2/86-00-00-00-07-00-00-00", "2/86-00-00-00-07-00-00-00", "2/86-00-00-00-07-00-00-00"}, "3"},
        {"yMovePos truncates", {}, {}, [] { return text(yMovePos(8000.9f, false)); }, {"2/60-00-00-00-40-1f-00-00"}, "0"},
        {"yMovePos negative truncates toward zero", {}, {}, [] { return text(yMovePos(-1.9f, true)); },
         {"2/60-00-00-00-ff-ff-ff-ff", kStatus, kStatus}, "0"},
        {"yMovePos silent", {}, {{2, 0x60}}, [] { return text(yMovePos(1, true)); }, {"2/60-00-00-00-01-00-00-00", "2/60-00-00-00-01-00-00-00", "2/60-00-00-00-01-00-00-00", "2/60-00-00-00-01-00-00-00"}, "6"},
        {"yMoveZero", {}, {}, [] { return text(yMoveZero()); },
         {"2/62-00-00-00-00-00-00-00", kStatus, kStatus, "2/80-00-00-00-00-00-00-00"}, "0"},
        {"yMoveZero silent second", {}, {{2, 0x80}}, [] { return text(yMoveZero()); },
         {"2/62-00-00-00-00-00-00-00", kStatus, kStatus, "2/80-00-00-00-00-00-00-00", "2/80-00-00-00-00-00-00-00", "2/80-00-00-00-00-00-00-00", "2/80-00-00-00-00-00-00-00"}, "6"},
        {"zMovePos", {}, {}, [] { return text(zMovePos(145000.9f, true)); },
         {kStatus, "2/65-00-00-00-68-36-02-00", kStatus, kStatus}, "false"},
        {"zMovePos zero", {}, {}, [] { return text(zMovePos(0.0f, true)); }, {kStatus}, "false"},
        {"zMovePos while Y moves", {{2, 0x70, {1}}}, {}, [] { return text(zMovePos(10, true)); }, {kStatus}, "true"},
        {"zMovePos silent", {}, {{2, 0x65}}, [] { return text(zMovePos(10, false)); },
         {kStatus, "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00"}, "true"},
        {"zMovePos_Wait while Y moves", {{2, 0x70, {1}}}, {}, [] { return text(zMovePos_Wait(10, true)); }, {kStatus}, "1"},
        {"zMovePos_Wait silent", {}, {{2, 0x65}}, [] { return text(zMovePos_Wait(10, true)); },
         {kStatus, "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00", "2/65-00-00-00-0a-00-00-00"}, "6"},
        {"zMoveZero", {}, {}, [] { return text(zMoveZero(false)); }, {"2/63-00-00-00-00-00-00-00"}, "0"},
        {"zMoveZero silent", {}, {{2, 0x63}}, [] { return text(zMoveZero(true)); }, {"2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00", "2/63-00-00-00-00-00-00-00"}, "6"},
    };
}
// clang-format on

class MachineCommandsTest : public ::testing::Test {
protected:
    // Runs once per test, not per table row, so what the shared bus objects learn in one row is
    // still there in the next.
    void SetUp() override
    {
        // A node an earlier test's machine left silent is not this machine's: the bus hears it answer again.
        for (std::uint32_t node = 2; node <= 8; ++node)
            BusSilence::instance().answered(node);
        // Cleared after the loop, so a line logged by the loop itself would not count against the
        // test either.
        MachineTestLog::clear();
    }
    // Manual time: sleeps move it, answered exchanges end on their answer, silent ones on the peer's advance.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
};
} // namespace

// Walks the table with a new machine for each row; the only state carried between rows is what the
// process itself keeps.
TEST_F(MachineCommandsTest, EveryCommandSendsItsRequestsAndReadsItsAnswer)
{
    for (const Row& row : rows()) {
        // All rows share the same two checks below, so without the row's name a failure would not
        // tell which command broke.
        SCOPED_TRACE(row.name);
        // Built inside the loop so that neither scripted answers nor recorded requests leak into
        // the next row.
        ScriptedMachine machine;
        for (const Answer& a : row.answers)
            machine.answer(a.node, a.command, a.data);
        // Set after the answers because a row may list one pair in both, as the silent door row
        // does with 5/33; its two expected requests are those of a silent node.
        for (const auto& [node, command] : row.silent)
            machine.silence(node, command);
        // The call has to come before requests() is read, since it is what fills that list. Both
        // sides become std::string so that a mismatch prints as readable text.
        EXPECT_EQ(row.call().toStdString(), row.result.toStdString());
        // Compares the whole list in order, so one retry too many, a missing poll or a swapped
        // pair fails the row.
        EXPECT_EQ(machine.requests(), row.requests);
    }
}

// The failed value depends on the function: setters return false, moves with a bool result return
// true, and moves with a code return a nonzero number.
TEST_F(MachineCommandsTest, DeadBusGivesFailuresWithoutTouchingTheWire)
{
    // The port is closed: nothing can go out and every function reports its failed value.
    machineBus().close();
    // Starts as true so that the check below passes only if getXPos writes the flag itself.
    bool answered = true;
    EXPECT_EQ(getXPos(&answered), 0);
    EXPECT_FALSE(answered);
    // 2 stands apart from the 1 of a supply that is on, so a caller can tell no answer from a real
    // state.
    EXPECT_EQ(checkElectricStatus(), 2);
    EXPECT_FALSE(setRGB(1));
    EXPECT_TRUE(xMovePos(5, true));
    // The same code as for a machine that leaves the homing command unanswered; the caller cannot
    // tell the two apart by it.
    EXPECT_EQ(xMoveZero(true), 6);
    EXPECT_TRUE(zMovePos(5, true)); // refused: the status poll was not answered
}

// setTopFan takes a zero argument as "leave this byte alone" and sends the last nonzero value
// given for that position, so a zero cannot be used to bring a byte down to 0.
TEST_F(MachineCommandsTest, TopFanKeepsTheBytesOfArgumentsThatAreZero)
{
    ScriptedMachine machine;
    // The kept bytes are the process's: every byte is given first, so no earlier test's fans show through.
    EXPECT_TRUE(setTopFan(1, 0xAA, 0xAA, 0xFF, 0xFF));
    // All five arguments are zero, so the request repeats the first one byte for byte.
    EXPECT_TRUE(setTopFan(0, 0, 0, 0, 0));
    // Only the first and fifth bytes change, to 07 and 10; the three between them keep aa, aa and
    // ff.
    EXPECT_TRUE(setTopFan(7, 0, 0, 0, 0x10));
    EXPECT_EQ(machine.requests(), (std::vector<std::string>{"5/41-00-01-aa-aa-ff-ff-00", "5/41-00-01-aa-aa-ff-ff-00",
                                                            "5/41-00-07-aa-aa-ff-10-00"}));
}

// getYPos(true) compares the position read with the target of the last yMovePos and passes a line
// to the writer when they differ.
TEST_F(MachineCommandsTest, YRecordIsWrittenOnlyWhenThePositionMissesTheTarget)
{
    QStringList records;
    // The writer holds a reference to the local list, so it has to be taken out again before the
    // list goes away.
    setYRecordWriter([&records](const QString& line) { records.append(line); });
    ScriptedMachine machine;
    machine.answer(2, 0x81, {0, 0, 0, 0x40, 0x1F}); // 8000
    ASSERT_EQ(yMovePos(8000.0f, false), 0);
    // Position and target are both 8000, so no line is written.
    EXPECT_EQ(getYPos(true), 8000);
    // The bus gets the truncated 8000, but the target kept for the comparison is still 8000.5.
    ASSERT_EQ(yMovePos(8000.5f, false), 0);
    // The machine again reports 8000, which now misses 8000.5 by half a count and gives the one
    // expected line.
    EXPECT_EQ(getYPos(true), 8000);
    // The mismatch still stands, but with false the position is read without recording it.
    EXPECT_EQ(getYPos(false), 8000);
    setYRecordWriter(nullptr);
    // One line for three readings: position first, then target, with the line break already part
    // of the text handed to the writer.
    EXPECT_EQ(records, QStringList{QStringLiteral("8000,8000.5\n")});
}

// The handler is to run once for each support valve feed the machine confirms, and for nothing
// else.
TEST_F(MachineCommandsTest, SupportValveFeedTellsTheDotBudget)
{
    int fed = 0;
    setSupportWaxFedHandler([&fed] { ++fed; });
    ScriptedMachine machine;
    // false means the feed succeeded; this is the one call that may raise the count.
    EXPECT_FALSE(supValveFeedingWax(1, true));
    // The other valve succeeds as well but must leave the count alone.
    EXPECT_FALSE(strValveFeedingWax(1, true));
    // Silences the feed command only. The status query 0x50 before it is still answered, so the
    // failure comes from the feed itself.
    machine.silence(3, 0x40);
    EXPECT_TRUE(supValveFeedingWax(1, true));
    setSupportWaxFedHandler(nullptr);
    // A count of 2 would mean that the str valve or the unanswered feed had been reported too.
    EXPECT_EQ(fed, 1);
}

// Covers the path from curve to fan in three steps: fanRpmByTemp picks a speed by threshold, the
// configuration object rather than the file supplies the curves, and adjustFans turns two
// temperature readings into two fan requests.
TEST_F(MachineCommandsTest, FansFollowTheirCurvesAndASilentNodeMeansCold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // The configuration path is relative, so the working directory has to move before the file is
    // written and before the curves are asked for.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // QFile does not create missing folders, so opening the file below would fail without this.
    QDir().mkdir(QStringLiteral("config"));
    QFile fan(QStringLiteral("config/Fan.json"));
    ASSERT_TRUE(fan.open(QIODevice::WriteOnly));
    // Speeds are spaced so that each step of each curve is recognisable. The last two also test
    // the conversion: for base 10 they are 12.7, which must come out as 12, and 267, which must
    // come out as 267 - 256 = 11.
    auto curve = [](int base) {
        // Each arg call fills the lowest marker still open, so the calls have to stay in marker
        // order.
        return QStringLiteral(R"({"top2Temp": 80, "top2Rpm": %1, "top1Temp": 70, "top1Rpm": %2, "norTemp": 60,
            "norRpm": %3, "low1Temp": 50, "low1Rpm": %4, "low2Rpm": %5})")
            .arg(base + 5)
            .arg(base + 4)
            .arg(base + 3)
            .arg(base + 2.7)
            .arg(base + 1 + 256);
    };
    fan.write(QStringLiteral(R"({"Nozzle1Fan": %1, "Nozzle2Fan": %2, "Nozzle3Fan": %3, "TopFan": %4})")
                  .arg(curve(10), curve(20), curve(30), curve(40))
                  .toUtf8());
    // Closing flushes the text to disk; until then a reader could find the file empty or cut
    // short.
    fan.close();

    // Thresholds are "at least"; values are truncated to their low byte.
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 80), 15);
    // One degree below the 80 threshold falls to the 70 step.
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 79), 14);
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 60), 13);
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 50), 12);
    // Below the lowest threshold there is no further temperature to compare, and low2Rpm applies.
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 49), 11);
    // An unknown curve name gives speed 0, not an error.
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("NoSuchFan"), 49), 0);

    // The curves are those of the configuration object: a change written through it is followed, the file is not
    // read behind its back.
    QJsonObject changed = Singleton<FanConfig>::instance()->getValue(QStringLiteral("Nozzle1Fan")).toObject();
    // Changes only this copy; fanRpmByTemp sees the new speed once setValue has stored it.
    changed.insert(QStringLiteral("top2Rpm"), 99);
    ASSERT_TRUE(Singleton<FanConfig>::instance()->setValue(QStringLiteral("Nozzle1Fan"), changed));
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 80), 99);
    // Storing one curve leaves the others as they were: 20 + 5 = 25.
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle2Fan"), 80), 25);
    ASSERT_TRUE(fan.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With the curves gone from the file, the 99 expected next can only come from the
    // configuration object.
    fan.write("{}");
    fan.close();
    EXPECT_EQ(fanRpmByTemp(QStringLiteral("Nozzle1Fan"), 80), 99);
    // Puts the first curve's top speed back to 15, which the request bytes expected further down
    // rely on as 0f.
    changed.insert(QStringLiteral("top2Rpm"), 15);
    ASSERT_TRUE(Singleton<FanConfig>::instance()->setValue(QStringLiteral("Nozzle1Fan"), changed));

    {
        ScriptedMachine machine;
        // The temperatures start at data[2]: 85 gives the first fan 15 (0f), 65 gives the second
        // 23 (17), and 10 gives the third 287, cut to 31 (1f). The fourth fan repeats the first.
        machine.answer(6, 0x42, {0, 85, 65, 10});
        // 72 lands in data[5]; it reaches the 70 step of the TopFan curve but not the 80 one, so
        // the speed is 44, sent as 2c.
        machine.answer(5, 0x32, {0, 0, 0, 0, 72});
        adjustFans();
        // The order is part of the check: each temperature is read before the fans that depend on
        // it are set.
        EXPECT_EQ(machine.requests(),
                  (std::vector<std::string>{"6/42-00-00-00-00-00-00-00", "6/46-00-0f-17-1f-0f-00-00",
                                            "5/32-00-00-00-00-00-00-00", "5/41-00-2c-aa-aa-ff-ff-00"}));
    }
    {
        ScriptedMachine machine;
        machine.silenceNode(6);
        // Silences the reading alone. A 5/41 request would still be answered, so its absence below
        // comes from adjustFans and not from the machine.
        machine.silence(5, 0x32);
        // The unanswered nozzle temperatures count as 0, so each curve gives its low2 speed: 11,
        // 21 and 31, sent as 0b, 15 and 1f.
        adjustFans();
        // Node 6 silent: every nozzle fan cold (the reading and the setting asked twice), the fourth like the
        // first; no top-fan request once its reading went unanswered twice.
        EXPECT_EQ(machine.requests(),
                  (std::vector<std::string>{"6/42-00-00-00-00-00-00-00", "6/42-00-00-00-00-00-00-00",
                                            "6/46-00-0b-15-1f-0b-00-00", "6/46-00-0b-15-1f-0b-00-00",
                                            "5/32-00-00-00-00-00-00-00", "5/32-00-00-00-00-00-00-00"}));
    }
    // Has to happen before dir is destroyed and deletes its folder, and so that later tests
    // resolve relative paths from the usual place.
    QDir::setCurrent(previous);
}
