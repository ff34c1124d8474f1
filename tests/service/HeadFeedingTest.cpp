// Wax feeding passes against a scripted feeding controller: the requests each status and result answer leads to,
// and what is booked against the bottles, the usage counters and the failure events.
#include "MachineTestLog.h"
#include "ScriptedMachine.h"
#include "ServiceTestSupport.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "machine/AxisMoves.h"
#include "machine/Usb2Can.h"
#include "service/HeadFeeding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class FakeBottles : public FeedingBottles {
public:
    std::uint8_t structureInUse() const override { return str; }
    std::uint8_t supportInUse() const override { return sup; }
    bool doorClosed() const override { return door; }
    std::uint32_t restWeight(int entry) const override
    {
        // Looked at for the log as a filling's result is taken in: the wax flowed, the booking is to come.
        if (onWeightLook)
            onWeightLook();
        return weights[static_cast<std::size_t>(entry)];
    }
    bool usable(int entry) const override { return weights[static_cast<std::size_t>(entry)] != 0; }
    FillingSource fillingSource(std::uint8_t entry) const override
    {
        return {entry, QByteArray::number(entry), weights[entry], true};
    }
    void handleRestWeight(const FillingSource& source, bool filled) override
    {
        calls << QStringLiteral("book %1 %2").arg(source.entry).arg(filled ? "filled" : "failed");
    }
    void switchStrBottle() override
    {
        calls << "switch str";
        str = str == 5 ? 4 : 5;
    }
    void switchSupBottle() override
    {
        calls << "switch sup";
        sup = sup == 3 ? 2 : 3;
    }

    std::uint8_t str = 5;
    std::uint8_t sup = 3;
    bool door = true;
    std::array<std::uint32_t, 6> weights{0, 0, 1000, 1000, 1000, 1000};
    QStringList calls;
    std::function<void()> onWeightLook;
};

const QJsonObject kFull{{"Nozzle1_1", 50000}, {"Nozzle1_3", 50000}, {"Nozzle2_1", 50000},
                        {"Nozzle2_3", 50000}, {"Nozzle3_1", 50000}, {"Nozzle3_3", 50000}};

// Requests with the idle polls (3/50) left out.
std::vector<std::string> withoutPolls(const std::vector<std::string>& requests)
{
    std::vector<std::string> out;
    for (const std::string& r : requests)
        if (r.rfind("3/50-", 0) != 0)
            out.push_back(r);
    return out;
}

class HeadFeedingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordedBoards::install();
        for (int head = 1; head <= 3; ++head)
            RecordedBoards::setInkLevels(head, 50000, 50000);
        full_.replace(kFull);
        for (EventCode code : {0xFFFF04u, 0xFFFF05u})
            EventHandler::clearEvent(code);
        MachineTestLog::clear();
    }
    void TearDown() override { RecordedBoards::uninstall(); }
    float usage(const char* key) { return Singleton<UseInfoConfig>::instance()->getNumber(key); }

    // Time moves only by the code's own sleeps and by the time-outs of the requests the machine leaves unanswered:
    // how busy this computer is decides nothing.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    ScopedWorkFolder folder_;
    RecordedMessages recorded_;
    NozzleFullValues full_;
    FakeBottles bottles_;
};

struct FeedRow {
    const char* name;
    Wax wax;
    std::vector<std::uint8_t> status; // data[1..] of the status answer
    std::vector<std::uint8_t> result; // data[1..] of the result answer; empty: the result stays unanswered
    std::vector<std::string> requests;
    QStringList bottleCalls;
    int eventCount;
    bool usageGrew;
};

TEST_F(HeadFeedingTest, IslandFillingTable)
{
    const std::string status = "3/36-00-00-00-00-00-00-00";
    const std::string result = "3/ff-00-00-00-00-00-00-00";
    const std::string strFill = "3/41-00-01-00-00-00-00-00"; // bottle 2 (entry 5)
    const std::string supFill = "3/40-00-01-00-00-00-00-00"; // bottle 2 (entry 3)
    const std::vector<FeedRow> rows{
        {"structure filled",
         Wax::Structure,
         {0, 0, 0, 1},
         {0, 0, 0, 0, 0, 0},
         {status, strFill, result},
         {"book 5 filled"},
         0,
         true},
        {"structure failed twice",
         Wax::Structure,
         {0, 0, 0, 1},
         {0, 0, 0, 0, 0, 1},
         {status, strFill, result, strFill, result},
         {"book 5 failed", "book 5 failed", "switch str"},
         2,
         false},
        {"structure result unanswered",
         Wax::Structure,
         {0, 0, 0, 1},
         {},
         {status, strFill, result, result},
         {},
         0,
         false},
        {"structure result 2",
         Wax::Structure,
         {0, 0, 0, 1},
         {0, 0, 0, 0, 0, 2},
         {status, strFill, result},
         {},
         0,
         false},
        {"structure side busy", Wax::Structure, {0, 0, 1, 1}, {0, 0, 0, 0, 0, 0}, {status}, {}, 0, false},
        {"support filled",
         Wax::Support,
         {0, 1, 0, 0},
         {0, 0, 0, 0, 0, 0},
         {status, supFill, result},
         {"book 3 filled"},
         0,
         true},
        {"support failed twice",
         Wax::Support,
         {0, 1, 0, 0},
         {0, 0, 0, 1, 0, 0},
         {status, supFill, result, supFill, result},
         {"book 3 failed", "book 3 failed", "switch sup"},
         2,
         false},
        {"support result unanswered", Wax::Support, {0, 1, 0, 0}, {}, {status, supFill, result, result}, {}, 0, false},
    };
    for (const FeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        bottles_ = FakeBottles();
        const char* key = row.wax == Wax::Structure ? "UsedStructMaterialWeight" : "UsedSupportMaterialWeight";
        const float before = usage(key);
        ScriptedMachine machine;
        machine.answer(3, 0x36, row.status);
        if (row.result.empty())
            machine.silence(3, 0xFF);
        else
            machine.answer(3, 0xFF, row.result);
        HeadBoards heads(recorded_.messages(), full_);
        HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
        EXPECT_TRUE(feeding.feedingPass(row.wax));
        EXPECT_EQ(withoutPolls(machine.requests()), row.requests);
        EXPECT_EQ(bottles_.calls, row.bottleCalls);
        const EventCode event = row.wax == Wax::Structure ? 0xFFFF04 : 0xFFFF05;
        EXPECT_EQ(EventHandler::eventCount(event), row.eventCount);
        EXPECT_EQ(usage(key) > before, row.usageGrew);
        EventHandler::clearEvent(event);
    }
}

// Wax is never drawn from a bottle that cannot be booked: the bottle in use that is empty gives way to its twin,
// and with no usable bottle nothing is filled.
TEST_F(HeadFeedingTest, AnIslandIsFilledOnlyFromABottleThatCanBeBooked)
{
    const std::string status = "3/36-00-00-00-00-00-00-00";
    const std::string result = "3/ff-00-00-00-00-00-00-00";
    ScriptedMachine machine;
    machine.answer(3, 0x36, {0, 0, 0, 1});
    machine.answer(3, 0xFF, {0, 0, 0, 0, 0, 0});
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    bottles_.weights = {0, 0, 1000, 1000, 1000, 0};
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(withoutPolls(machine.requests()),
              (std::vector<std::string>{status, "3/41-01-00-00-00-00-00-00", result}));
    EXPECT_EQ(bottles_.calls, (QStringList{"switch str", "book 4 filled"}));
}

// The operator activates the other bottle while a filling's wax flows: the filling is booked to the bottle it was
// drawn from, and the choice holds from the next filling on.
TEST_F(HeadFeedingTest, ABottleChosenDuringAFillingChangesTheNextFillingOnly)
{
    const std::string status = "3/36-00-00-00-00-00-00-00";
    const std::string result = "3/ff-00-00-00-00-00-00-00";
    for (const Wax wax : {Wax::Support, Wax::Structure}) {
        SCOPED_TRACE(int(wax));
        bottles_ = FakeBottles();
        const bool support = wax == Wax::Support;
        ScriptedMachine machine;
        machine.answer(3, 0x36,
                       support ? std::vector<std::uint8_t>{0, 1, 0, 0} : std::vector<std::uint8_t>{0, 0, 0, 1});
        machine.answer(3, 0xFF, {0, 0, 0, 0, 0, 0});
        HeadBoards heads(recorded_.messages(), full_);
        HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
        bottles_.onWeightLook = [&] {
            if (support)
                bottles_.sup = 2;
            else
                bottles_.str = 4;
        };
        EXPECT_TRUE(feeding.feedingPass(wax));
        bottles_.onWeightLook = nullptr;
        clock_.advance(std::chrono::seconds(1)); // the next pass asks the status anew
        EXPECT_TRUE(feeding.feedingPass(wax));
        const std::string first = support ? "3/40-00-01-00-00-00-00-00" : "3/41-00-01-00-00-00-00-00";
        const std::string next = support ? "3/40-01-00-00-00-00-00-00" : "3/41-01-00-00-00-00-00-00";
        EXPECT_EQ(withoutPolls(machine.requests()),
                  (std::vector<std::string>{status, first, result, status, next, result}));
        EXPECT_EQ(bottles_.calls, support ? (QStringList{"book 3 filled", "book 2 filled"})
                                          : (QStringList{"book 5 filled", "book 4 filled"}));
    }
}

// No island filling called for: every head below its full level is filled in turn, each once the side is idle
// again after the one before (a controller busy with one head ignores the next).
TEST_F(HeadFeedingTest, EveryNeedyHeadIsFilledInTurn)
{
    ScriptedMachine machine;
    machine.answer(3, 0x36, {0, 0, 0, 0});
    for (int head = 1; head <= 3; ++head)
        RecordedBoards::setInkLevels(head, 20000, 20000);
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_TRUE(feeding.feedingPass(Wax::Support));
    const std::string status = "3/36-00-00-00-00-00-00-00";
    EXPECT_EQ(withoutPolls(machine.requests()),
              (std::vector<std::string>{status, "3/43-01-00-00-00-00-00-00", "3/43-00-01-00-00-00-00-00",
                                        "3/43-00-00-01-00-00-00-00", status, "3/42-01-00-00-00-00-00-00",
                                        "3/42-00-01-00-00-00-00-00", "3/42-00-00-01-00-00-00-00"}));
    EXPECT_TRUE(recorded_.shown().isEmpty());

    // Levels of 100 or less are no reading: never filled; a full head is skipped.
    RecordedBoards::setInkLevels(1, 50000, 50000);
    RecordedBoards::setInkLevels(2, 100, 0);
    RecordedBoards::setInkLevels(3, 50000, 30000);
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_TRUE(feeding.feedingPass(Wax::Support));
    const auto after = withoutPolls(machine.requests());
    EXPECT_EQ(std::vector<std::string>(after.begin() + 8, after.end()),
              (std::vector<std::string>{status, "3/43-00-00-01-00-00-00-00", status}));

    // A side that stays busy after the first filling: the pass ends after a bounded wait, the next pass goes on.
    machine.answer(3, 0x50, {1, 1});
    for (int head = 1; head <= 3; ++head)
        RecordedBoards::setInkLevels(head, 20000, 20000);
    machine.answer(3, 0x36, {0, 0, 0, 0});
    const std::size_t before = withoutPolls(machine.requests()).size();
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(withoutPolls(machine.requests()).size(), before + 1) << "the busy side is asked nothing";
}

// The support side looks for its own full level: a missing "Nozzle1_1" stops the support sweep, even when
// "Nozzle1_3" is there; the sweep writes no line for it (the start-up names the file and the level once).
TEST_F(HeadFeedingTest, EachWaxNeedsItsOwnFullLevel)
{
    ScriptedMachine machine;
    machine.answer(3, 0x36, {0, 0, 0, 0});
    QJsonObject full = kFull;
    full.remove("Nozzle1_1");
    full_.replace(full);
    RecordedBoards::setInkLevels(1, 20000, 50000);
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    EXPECT_TRUE(feeding.feedingPass(Wax::Support));
    EXPECT_EQ(withoutPolls(machine.requests()), std::vector<std::string>{"3/36-00-00-00-00-00-00-00"});
    EXPECT_TRUE(feeding.feedingPass(Wax::Support));
    EXPECT_EQ(MachineTestLog::count("Nozzle1_1"), 0);
}

TEST_F(HeadFeedingTest, NothingIsAskedWithoutWaxOrWithTheDoorOpen)
{
    ScriptedMachine machine;
    machine.answer(3, 0x36, {0, 0, 0, 1});
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    bottles_.weights[4] = bottles_.weights[5] = 0;
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    bottles_.weights[4] = 1;
    bottles_.door = false;
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_TRUE(machine.requests().empty());
}

// An unanswered status is followed at once only when it waited its time-out; a node fenced off by the bus check
// answers at once, and the pass then sleeps like any other.
TEST_F(HeadFeedingTest, UnansweredStatusSleepsUnlessItWaited)
{
    ScriptedMachine machine;
    machine.silenceNode(3);
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    EXPECT_FALSE(feeding.feedingPass(Wax::Structure));
    machineBus().setFilter(3, 1);
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    machineBus().setFilter(3, 0);
}

// A head whose level never rises however often it is filled (a sensor stuck low, a head that does not fill):
// after a few fillings the controller took, the head is given up with a fault the operator sees, long before the
// bottles are drained; a level that rises again has it fed again. Fillings the controller ignored (its side was
// busy) do not count.
TEST_F(HeadFeedingTest, AHeadWhoseLevelNeverRisesIsGivenUpWithAFault)
{
    ScriptedMachine machine;
    EventHandler::clearEvent(0xFFFF06);
    RecordedBoards::setInkLevels(2, 50000, 20000);
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    const std::string head2 = "3/43-00-01-00-00-00-00-00";
    const auto fillings = [&] {
        const auto requests = machine.requests();
        return int(std::count(requests.begin(), requests.end(), head2));
    };
    machine.answer(3, 0x36, {0, 0, 1, 0}); // structure side busy
    for (int pass = 0; pass < 10; ++pass)
        EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(fillings(), 10);
    EXPECT_TRUE(recorded_.shown().isEmpty());

    machine.answer(3, 0x36, {0, 0, 0, 0});
    for (int pass = 0; pass < 40; ++pass)
        EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(fillings(), 16);
    ASSERT_EQ(recorded_.shown().size(), 1);
    EXPECT_TRUE(recorded_.shown()[0].startsWith("00ffff06|3|200000|")) << recorded_.shown()[0].toStdString();
    EXPECT_TRUE(recorded_.shown()[0].contains("2#")) << recorded_.shown()[0].toStdString();
    EXPECT_EQ(recorded_.waits(), 0) << "the other heads of the wax go on being fed";
    EXPECT_TRUE(EventHandler::isEventActive(0xFFFF06));

    // The next head of the wax is still fed.
    RecordedBoards::setInkLevels(3, 50000, 30000);
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(machine.requests().back(), "3/43-00-00-01-00-00-00-00");

    // The level rises (the sensor mended): fed again.
    RecordedBoards::setInkLevels(2, 50000, 25000);
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(fillings(), 17);
    EventHandler::clearEvent(0xFFFF06);
}

// Head 1's structure level as the feeding pass reads it, under the machine's rules: a filling brings the level to
// full at once, every print sweep takes its use from it. Each step: the sweeps the machine took since the last pass,
// then one pass. A head that fills is read back below full whenever a sweep came between (never as a rise), yet it
// is never given up; one whose level stays put without sweeps is, after six fillings, and is fed again when its
// level rises.
TEST_F(HeadFeedingTest, GivingUpTable)
{
    struct Step {
        int sweeps;
        int takesWax; // 1: a filling brings the level to full; 0: the level stays
    };
    struct Row {
        const char* name;
        std::int32_t startLevel;
        std::vector<Step> steps;
        int shown; // faults shown
        int fillings;
    };
    const auto repeated = [](std::vector<Step> cycle, int times) {
        std::vector<Step> out;
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), cycle.begin(), cycle.end());
        return out;
    };
    std::vector<Row> rows{
        {"one sweep between fillings", 50000, repeated({{1, 1}}, 60), 0, 60},
        {"two and three sweeps between", 50000, repeated({{2, 1}, {3, 1}}, 30), 0, 60},
        {"a pass with no sweep reads it full", 50000, repeated({{1, 1}, {0, 1}}, 30), 0, 30},
        {"stuck low at rest", 20000, repeated({{0, 0}}, 20), 1, 6},
        {"falling while printing, then the job waits", 30000, repeated({{1, 0}}, 10), 0, 10},
    };
    rows.back().steps.insert(rows.back().steps.end(), 20, Step{0, 0});
    rows.back().shown = 1;
    rows.back().fillings = 15;
    // clang-format off
    const std::string fill = "3/43-01-00-00-00-00-00-00";
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventHandler::clearEvent(0xFFFF06);
        recorded_.clear();
        ScriptedMachine machine;
        machine.answer(3, 0x36, {0, 0, 0, 0});
        machine.answer(2, 0x83, {});
        HeadBoards heads(recorded_.messages(), full_);
        HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
        std::int32_t level = row.startLevel;
        std::size_t seen = 0;
        for (const Step& step : row.steps) {
            for (int sweep = 0; sweep < step.sweeps; ++sweep) {
                ASSERT_TRUE(xStartMove());
                level -= 100;
            }
            RecordedBoards::setInkLevels(1, 50000, std::uint32_t(level));
            EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
            const auto requests = machine.requests();
            const bool filled = std::find(requests.begin() + std::ptrdiff_t(seen), requests.end(), fill) !=
                                requests.end();
            seen = requests.size();
            if (filled && step.takesWax)
                level = 50000;
        }
        const auto requests = machine.requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), fill), row.fillings);
        EXPECT_EQ(recorded_.shown().size(), row.shown) << recorded_.shown().join('\n').toStdString();
        EXPECT_EQ(EventHandler::isEventActive(0xFFFF06), row.shown > 0);
    }

    // Given up at rest, then the level rises (the sensor mended): fed again, and the fault goes from the page.
    ASSERT_TRUE(EventHandler::isEventActive(0xFFFF06));
    ScriptedMachine machine;
    machine.answer(3, 0x36, {0, 0, 0, 0});
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    EventHandler::clearEvent(0xFFFF06);
    RecordedBoards::setInkLevels(1, 50000, 20000);
    for (int pass = 0; pass < 8; ++pass)
        EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_TRUE(EventHandler::isEventActive(0xFFFF06));
    RecordedBoards::setInkLevels(1, 50000, 26000);
    EXPECT_TRUE(feeding.feedingPass(Wax::Structure));
    EXPECT_EQ(machine.requests().back(), fill);
    EXPECT_FALSE(EventHandler::isEventActive(0xFFFF06));
}

TEST_F(HeadFeedingTest, TheEighthFailureTellsTheOperatorAndStartsTheCountAgain)
{
    HeadBoards heads(recorded_.messages(), full_);
    HeadFeeding feeding(bottles_, heads, full_, recorded_.messages());
    CanFrame failed;
    failed.data[0] = 0xFF;
    failed.data[6] = 1;
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(feeding.strValveFeedingResult(failed));
    EXPECT_TRUE(recorded_.shown().isEmpty());
    EXPECT_EQ(bottles_.calls.count("switch str"), 3);
    EXPECT_FALSE(feeding.strValveFeedingResult(failed));
    ASSERT_EQ(recorded_.shown().size(), 1);
    EXPECT_TRUE(recorded_.shown()[0].startsWith("00ffff04|3|200000|")) << recorded_.shown()[0].toStdString();
    EXPECT_EQ(recorded_.waits(), 0) << "told, not waited for: the feeding goes on";
    EXPECT_FALSE(EventHandler::isEventActive(0xFFFF04));
    EXPECT_EQ(MachineTestLog::count("restore  making struct ink into valve"), 1);
    EXPECT_EQ(MachineTestLog::count(" errCnt=8"), 1);
    EXPECT_FALSE(feeding.strValveFeedingResult(failed));
    EXPECT_EQ(EventHandler::eventCount(0xFFFF04), 1);
}
} // namespace
