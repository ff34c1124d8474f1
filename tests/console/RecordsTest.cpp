// The console's background work against simulated boards: record formats, the thermal cycle's states, ink
// dosing, the jetstack recording, and discoverHw while every thread runs.

#include "ConsoleFixture.h"

#include "clock/Clock.h"
#include "console/Corvane.h"
#include "console/HeadRecords.h"
#include "console/InkLoad.h"
#include "console/JetstackRecord.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "sim/SimPeriphery.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// Board 1 (sim board 0) a Quarlin head with ink sensing, board 2 (sim board 1) a Brantor head with pressure
// sensors and a jetstack counter.
std::string machine()
{
    // The ink levels sit on both sides of the default full threshold of 101492 counts: sensors 1
    // and 4 below it, sensor 2 exactly on it, sensor 3 one count above. The dosing test depends on
    // these four numbers, and the pressure, ink and jetstack tests compare against other values
    // set here.
    const std::string configs = std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/";
    return "chain = q b\n"
           "[q]\nheadType = 1\nheadImage = " +
           configs +
           "quarlin-0.hcd\n"
           "inkLevels = 100000 101492 101493 50000\ninkFillRate = 1000\nheatingRate = 10\n"
           "reg.0x481D4 = 0x2000\n"
           "[b]\nheadType = 0\nheadImage = " +
           configs +
           "brantor-0.hcd\nstrictFlash = true\n"
           "headPressures = 2490 100\njetstackSampleMs = 100\n";
}

// A file that does not exist yet gives an empty list, not an error, so a test can poll with this
// while a recording thread is still creating the file.
std::vector<std::string> linesOf(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "Www Mmm dd hh:mm:ss yyyy": the 24-character local time.
bool isStartLine(const std::string& line)
{
    static const std::string days = "MonTueWedThuFriSatSun";
    // The bounds check lets a position be tested without looking at the length first.
    auto digit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    // The length is tested first, which keeps the substr and the fixed indexes after it in range.
    // Position 8 may be a blank because a day of the month below 10 is padded with a space.
    return line.size() == 24 && days.find(line.substr(0, 3)) % 3 == 0 && line[3] == ' ' && line[7] == ' ' &&
           (line[8] == ' ' || digit(8)) && digit(9) && line[10] == ' ' && digit(11) && digit(12) && line[13] == ':' &&
           digit(14) && digit(15) && line[16] == ':' && digit(17) && digit(18) && line[19] == ' ' && digit(20) &&
           digit(21) && digit(22) && digit(23);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps the range to the text's length, so a text shorter than the prefix gives false
    // and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Fixture with both heads mapped: tolm 1 is print bar 1, head 1 (the Quarlin), and tolm 2 is print
// bar 1, head 2 (the Brantor). Simulator calls count boards from 0, so tolm 2 is board 1 there.
// Record thread bodies are called directly on the test's thread where the exact output matters,
// and started through console commands where stopping them matters.
class Records : public ConsoleFixture {
protected:
    void SetUp() override
    {
        // The inner block ends the jumping clock before the test body runs, so each test can
        // install its own manual clock or scale the running one.
        startConsole("console-records", machine());
        {
            // The Brantor head's start-up calibrations wait seconds of clock time: the sleeps move the clock.
            wax::ManualClock jumping(wax::Clock::ManualSleeps::Jump);
            run("discoverHw");
            run("mapTolm 1,1,1");
            run("mapTolm 1,2,2");
        }
    }
    void TearDown() override
    {
        // These two threads are stopped ahead of the base class's TearDown, so neither is still
        // working while the console is taken down.
        stopJetstackRecord(true);
        stopInkLoadThread();
        ConsoleFixture::TearDown();
    }

    // Runs one sample of a record thread on this thread: the stop flag is up before it starts.
    std::string oneSample(Head& head, RecordBlock& block, void (*body)(Head&), const char* file)
    {
        // The block is filled in by hand, with running set before the body is entered. With stop
        // already set, the body still writes its start line and one sample, then returns. It
        // clears running and gives up the file name itself, so the same block can be filled again
        // for another sample.
        block.intervalSeconds = 1.0f;
        block.fileName = recordName(file);
        block.running.store(1);
        block.stop.store(1);
        testing::internal::CaptureStdout();
        body(head);
        return testing::internal::GetCapturedStdout();
    }

    // Returns the raw on-time words written to solenoid 1, in the order they were written; board
    // is the simulator's index from 0. Other solenoids are left out, so the caller can check the
    // exact sequence.
    std::vector<std::uint32_t> solenoidOneWrites(int board)
    {
        std::vector<std::uint32_t> values;
        driver_->withPeriphery(board, [&](sim::SimPeriphery& periphery) {
            for (const sim::SolenoidWrite& w : periphery.solenoids().log())
                if (w.solenoid == 1)
                    values.push_back(w.onTime);
        });
        return values;
    }
};

TEST_F(Records, EachRecordWritesItsStartLineAndSampleFormat)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    Head& quarlin = *corvane()->head(1, 1);
    Head& brantor = *corvane()->head(1, 2);

    // The second pressure sensor cannot be read.
    sim::FaultRule fault;
    // Low and high address are the same, so only the second sensor's word fails. The sample line
    // must still be written: 2490 from the first sensor, and -99999 in the second place instead of
    // the configured 100.
    fault.board = 1;
    fault.kind = sim::RequestKind::ReadHead;
    fault.addressLow = 0x10082;
    fault.addressHigh = 0x10082;
    fault.count = -1;
    driver_->addFault(fault);
    std::string out = oneSample(brantor, brantor.records.pressure, &pressureRecordThread, "p.txt");
    driver_->clearFaults();
    EXPECT_NE(out.find("pressureRecordThread(tolmNum:2) interval: 1.0S, file: p.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pressureRecordThread(tolmNum:2) Done\n"), std::string::npos);
    std::vector<std::string> lines = linesOf(dir_ / "p.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(isStartLine(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "0, 0, 2490 -99999");
    EXPECT_FALSE(brantor.records.pressure.running.load());
    EXPECT_FALSE(brantor.records.pressure.fileName);

    // The Quarlin head has no pressure sensors, and the null file name must be printed as
    // "(null)". Both cases must end with a message.
    out = oneSample(quarlin, quarlin.records.pressure, &pressureRecordThread, nullptr);
    EXPECT_NE(out.find("file: (null)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Head pressure Levels NOT supported\n"), std::string::npos);

    out = oneSample(quarlin, quarlin.records.temperature, &temperatureRecordThread, "t.txt");
    lines = linesOf(dir_ / "t.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0, 0, 25.00, 25.00, 25.00, 16.00, enabled");
    driver_->setReg(0, 0x40000, 0); // heater supply off
    oneSample(quarlin, quarlin.records.temperature, &temperatureRecordThread, "t.txt");
    lines = linesOf(dir_ / "t.txt");
    ASSERT_EQ(lines.size(), 4u); // appended after a new start line
    EXPECT_TRUE(isStartLine(lines[2]));
    EXPECT_EQ(lines[3], "0, 0, 25.00, 25.00, 25.00, 16.00, disabled");

    out = oneSample(quarlin, quarlin.records.ink, &inkRecordThread, "i.txt");
    EXPECT_NE(out.find("inkRecordThread(tolmNum:1)\n"), std::string::npos);
    lines = linesOf(dir_ / "i.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0, 0, 100000 , 101492 , 101493 , 50000");
    out = oneSample(brantor, brantor.records.ink, &inkRecordThread, "i2.txt");
    EXPECT_NE(out.find("    Head Ink Levels NOT supported\n"), std::string::npos);
}

TEST_F(Records, ARecordFileHasOneWriterAtATime)
{
    // With Wait, a sleeping thread stays asleep until the test advances the clock, so the ink
    // recording keeps its file open for as long as the test needs.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Wait);
    Head& quarlin = *corvane()->head(1, 1);
    // An ink recording holds the file (it waits for the clock between samples).
    RecordBlock& ink = quarlin.records.ink;
    ink.intervalSeconds = 1000.0f;
    ink.fileName = recordName("held.txt");
    ink.stop.store(0);
    ink.running.store(1);
    std::thread inkThread(inkRecordThread, std::ref(quarlin));
    // Two lines mean the start line and the first sample are written, so the file is certainly
    // held by the ink recording before the second one tries to open it.
    while (linesOf(dir_ / "held.txt").size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string refused = oneSample(quarlin, quarlin.records.temperature, &temperatureRecordThread, "held.txt");
    // The stop flag goes up before the clock moves. The 1000000 ms advance covers the whole 1000 s
    // interval, so the thread wakes to find the flag set. In the other order it could take another
    // sample and sleep again with nobody advancing the clock, and join would hang.
    ink.stop.store(1);
    clock.advanceMs(1000000);
    inkThread.join();
    EXPECT_NE(refused.find("Error creating file: held.txt\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("temperatureRecordThread(tolmNum:1) interval"), std::string::npos);
    // A refused recording must clear running as well, or the block would look busy for good.
    EXPECT_FALSE(quarlin.records.temperature.running.load());
    for (const std::string& line : linesOf(dir_ / "held.txt"))
        EXPECT_EQ(line.find(", enabled"), std::string::npos); // nothing of the refused recording
}

TEST_F(Records, StopCommandsByHeadAndByPrintBar)
{
    wax::Clock& clock = wax::Clock::instance();
    // The clock instance is shared, so its scale is saved here and put back at the end. At 1000
    // times real speed the one-second intervals below take about a millisecond.
    const double scale = clock.scale();
    clock.setScale(1000.0);
    Head& quarlin = *corvane()->head(1, 1);
    Head& brantor = *corvane()->head(1, 2);
    run("recordTemperature 1,1,1,t1.txt");
    run("recordTemperature 1,2,1,t2.txt");
    run("recordPressure 1,2,1,p2.txt");
    EXPECT_TRUE(quarlin.records.temperature.running.load());
    run("recordTemperatureStop 1,1");
    // Checked directly after the command, with no waiting: the stop command may return only once
    // the recording has ended. The other head's temperature recording has to survive it.
    EXPECT_FALSE(quarlin.records.temperature.running.load());
    EXPECT_TRUE(brantor.records.temperature.running.load());
    run("recordTemperatureStop 1"); // print bar only: every mapped head
    EXPECT_FALSE(brantor.records.temperature.running.load());
    EXPECT_TRUE(brantor.records.pressure.running.load());
    run("recordPressureStop");
    EXPECT_FALSE(brantor.records.pressure.running.load());
    // A recording started again appends after a new start line.
    run("recordTemperature 1,1,1,t1.txt");
    run("recordTemperatureStop");
    int startLines = 0;
    for (const std::string& line : linesOf(dir_ / "t1.txt"))
        startLines += isStartLine(line) ? 1 : 0;
    EXPECT_EQ(startLines, 2);
    clock.setScale(scale);
}

TEST_F(Records, ShortIntervalsStillWaitBetweenSamples)
{
    // The interval is cut down to whole seconds, so 1.9 gives 1000 ms. Anything below one second
    // would become 0 and leave the recording loop without a pause, so the shortest sleep takes its
    // place.
    EXPECT_EQ(recordSleepMs(0.5f), kShortestRecordSleepMs);
    EXPECT_EQ(recordSleepMs(0.0001f), kShortestRecordSleepMs);
    EXPECT_EQ(recordSleepMs(1.9f), 1000);
    EXPECT_EQ(recordSleepMs(3.0f), 3000);
}

TEST_F(Records, ThermalCycleRunsItsStatesAndEndsWithEverythingOff)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    Head& quarlin = *corvane()->head(1, 1);
    // The refused command must leave the thermal block idle, because the test fills that same
    // block by hand next.
    EXPECT_EQ(run("doThermalCycle 1,1,70,2,30,1,1"),
              "Head::doThermalCycle:error.....temperature exceeds max allowed: 70\n");
    EXPECT_FALSE(quarlin.records.thermal.running.load());

    ThermalCycleBlock& t = quarlin.records.thermal;
    t.onTempDegC = 40.0f;
    t.offTempDegC = 30.0f;
    t.onDwellSec = 2;
    t.offDwellSec = 1;
    t.numCycles = 1;
    t.logIntervalSec = 1;
    t.logFilename = recordName("tc.txt");
    t.running.store(1);
    t.stop.store(0);
    // The request log is emptied so that the set points counted below come from this run alone.
    driver_->clearRequestLog();
    testing::internal::CaptureStdout();
    // Runs the whole cycle on this thread. Unlike in oneSample, stop is down, so the call returns
    // only after the last state; the jumping clock makes the dwells pass at once.
    thermalCycleThread(quarlin);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("thermalCycleThread(tolmNum:1) onTemp: 40.00, onDwell: 2, offTemp: 30.00, offDwell: 1, "
                       "numCycles: 1, logFile: tc.txt, logInterval: 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("thermalCycleThread(tolmNum:1) Done\n"), std::string::npos);
    EXPECT_FALSE(t.running.load());
    // The count ends one past numCycles, since it has moved on to the following cycle by the time
    // the thread finds there is none left to run.
    EXPECT_EQ(t.cycleCount.load(), 2);

    // Cool-down (solenoid held open), cold dwell (closed), heat, hot dwell, cool-down again, cold dwell, end.
    const std::vector<std::uint32_t> solenoid = solenoidOneWrites(0);
    ASSERT_EQ(solenoid.size(), 5u);
    EXPECT_EQ(solenoid[0], 0x40000001u);
    EXPECT_EQ(solenoid[1], 0u);
    EXPECT_EQ(solenoid[2], 0x40000001u);
    EXPECT_EQ(solenoid[3], 0u);
    // Two closing writes in a row: one for the second cold dwell, one from the final switching off
    // of everything.
    EXPECT_EQ(solenoid[4], 0u);
    // Heater 0's set point: off, the hot phase, off when cooling, on again as the cycle after the last would
    // begin, off at the end.
    std::vector<double> setPoints;
    // The set point is an 18-bit signed number in 1/512 degree steps. Shifting left by 14 puts its
    // sign bit at bit 31, and dividing by 16384 undoes the shift with the sign kept. For example
    // 0x5000 is 20480, and 20480 / 512 = 40.0; 0x3FE00 becomes -512, which is -1.0. Requests
    // without data are skipped before data[0] is read.
    for (const sim::RequestRecord& r : driver_->requestLog())
        if (r.kind == sim::RequestKind::WriteRegs && r.address == 0x48290 && !r.data.empty())
            setPoints.push_back(static_cast<std::int32_t>(r.data[0] << 14) / 16384.0 / 512.0);
    std::string shown;
    for (double v : setPoints)
        shown += std::to_string(v) + " ";
    ASSERT_EQ(setPoints.size(), 5u) << shown;
    EXPECT_EQ(setPoints[0], 0.0);
    EXPECT_NEAR(setPoints[1], 40.0, 0.1);
    EXPECT_EQ(setPoints[2], 0.0);
    EXPECT_NEAR(setPoints[3], 40.0, 0.1);
    EXPECT_EQ(setPoints[4], 0.0);

    // The log: the cycle number, elapsed seconds, three heaters and solenoid 1's two registers.
    const std::vector<std::string> lines = linesOf(dir_ / "tc.txt");
    ASSERT_GT(lines.size(), 3u);
    EXPECT_TRUE(isStartLine(lines[0]));
    EXPECT_TRUE(startsWith(lines[1], "0, 0, 25.00, 25.00, 25.00,0x") && lines[1].find(" ,0x") != std::string::npos)
        << lines[1];
    // The last sample still belongs to cycle 1, although the counter itself ends at 2.
    EXPECT_EQ(lines.back().substr(0, 3), "1, ");
}

TEST_F(Records, DosingOpensTheSolenoidsOfSensorsBelowTheThreshold)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    // Both results fit one factor of about 1033.52 counts per unit: 98.2 gives 101492 and -50
    // gives -51676. The sign is carried through because it selects the direction of the comparison
    // below.
    EXPECT_EQ(inkFullThresholdCounts(98.2f), 101492);
    EXPECT_EQ(inkFullThresholdCounts(-50.0f), -51676);
    // The threshold comes first, then the level. With a threshold of zero or more, a level below
    // it needs ink. A negative threshold turns the test round: its magnitude is the limit, and a
    // level above it needs ink, so 51677 is dosed against -51676 while 51676 is not. Being exactly
    // on the limit never asks for a dose.
    EXPECT_FALSE(inkSensorNeedsDose(0, 5));
    EXPECT_TRUE(inkSensorNeedsDose(-51676, 51677));
    EXPECT_FALSE(inkSensorNeedsDose(-51676, 51676));

    Head& quarlin = *corvane()->head(1, 1);
    // Only the Quarlin head is enabled, and a single round is run on this thread, so the output is
    // exactly that round's doses. Sensors 1 and 4 are below 101492; sensor 2, exactly on it, gets
    // nothing.
    quarlin.inkLoadEnabled.store(1);
    testing::internal::CaptureStdout();
    inkLoadRound(*corvane());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Activate tolm 1 solenoid 1 for 0.50 seconds.\n"
                                                      "Activate tolm 1 solenoid 4 for 0.50 seconds.\n");
    // Ink flows while the solenoids are open: 1000 counts a second for half a second.
    // (The pulse is a whole number of 0.96 us ticks: a hair under half a second.)
    clock.advanceMs(2000);
    // The clock moved 2 s but the levels may gain only the 500 counts of the half-second pulse,
    // which shows that the solenoids closed again by themselves.
    u32 levels[4] = {};
    ASSERT_EQ(tolmGetHeadInkLevels(1, &levels[0], &levels[1], &levels[2], &levels[3]), tolmSuccess);
    EXPECT_NEAR(levels[0], 100500, 1);
    EXPECT_EQ(levels[1], 101492u);
    EXPECT_NEAR(levels[3], 50500, 1);

    char level1[80], level4[80];
    // These two lines are built from the levels just read, because those may be one count off the
    // round figure.
    std::snprintf(level1, sizeof level1, "    Head Ink Level 1 = %6u : NOT FULL\n", levels[0]);
    std::snprintf(level4, sizeof level4, "    Head Ink Level 4 = %6u : NOT FULL\n", levels[3]);
    // Sensor 2 at 101492 is shown as NOT FULL although the round above did not dose it: the
    // display needs a level above the threshold, while dosing needs one below it.
    EXPECT_EQ(run("ilShow"),
              "PrintBar 1 Head 1 tolmNum 1: Ink load is ENABLED (fullThresh = 101492) (doseInteval = "
              "2.00 S) (doseDuration = 0.50 S)\n" +
                  std::string(level1) +
                  "    Head Ink Level 2 = 101492 : NOT FULL\n"
                  "    Head Ink Level 3 = 101493 : FULL\n" +
                  level4 +
                  "PrintBar 1 Head 2 tolmNum 2: Ink load is DISABLED (fullThresh = 101492) (doseInteval = "
                  "2.00 S) (doseDuration = 0.50 S)\n"
                  "    Head Ink Levels NOT supported\n");
    run("ilDisable 1");
    EXPECT_EQ(quarlin.inkLoadEnabled.load(), 0);
}

TEST_F(Records, JetstackLinesFollowTheHeadsSampleCounter)
{
    // The raw word is an 18-bit signed number, and the result is 50 + raw * 100 / 262144. So
    // 0x10000 (65536) gives 50 + 25 = 75, 0x3FFFF (-1) gives 49.999619, and 0x20000 (-131072)
    // gives 0.
    EXPECT_EQ(std::to_string(jetstackPercent(0x10000)).substr(0, 9), "75.000000");
    char text[4][32];
    const std::uint32_t raws[4] = {0x10000, 0, 0x3FFFF, 0x20000};
    for (int i = 0; i < 4; ++i)
        std::snprintf(text[i], sizeof text[i], "%f", jetstackPercent(raws[i]));
    EXPECT_STREQ(text[0], "75.000000");
    EXPECT_STREQ(text[1], "50.000000");
    EXPECT_STREQ(text[2], "49.999619");
    EXPECT_STREQ(text[3], "0.000000");

    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    // These two words are the raw LJS and RJS values expected in the log, 65536 and 262143.
    driver_->setHeadWord(1, port::kHeadSpace32, 0x1004F, 0x10000);
    driver_->setHeadWord(1, port::kHeadSpace32, 0x100CF, 0x3FFFF);
    // The capture stays open across the command and the wait, because the thread prints its Done
    // line after the command has returned.
    testing::internal::CaptureStdout();
    corvane()->executeCmdLine("recordJetstack 1,2,1,js.txt", false);
    while (jetstackRecordRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "jetstackRecordThread()\njetstackRecordThread() Done\n");
    const std::vector<std::string> lines = linesOf(dir_ / "js.txt");
    // One second of 100 ms samples, polled every 50 ms: counters 1, 2, ... each once.
    ASSERT_GE(lines.size(), 9u);
    // Each sample is seen by about two polls, so the number leading each line must rise by exactly
    // one: a repeated sample or a skipped one would break the match.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), std::to_string(i + 1));
    EXPECT_TRUE(startsWith(lines[0], "1 , LJS, 65536 , 75.000000 , ") &&
                lines[0].find(" , RJS, 262143 , 49.999619 , ") != std::string::npos)
        << lines[0];
}

TEST_F(Records, DiscoverHwWhileEveryThreadRunsLeavesNoThreadBehind)
{
    // Linux lists one entry per live thread of the process in this directory.
    auto threads = [] { return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}); };
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(1000.0);
    // The baseline is taken with the heads released and the boards closed. The end of the test
    // returns to the same state before it counts again, so threads that belong to open boards do
    // not disturb the comparison.
    corvane()->resetHeads();
    tolmCloseAllBoards();
    const auto before = threads();
    run("discoverHw");
    // The mapping is part of each start because discoverHw re-creates the heads, and the commands
    // after it need mapped ones.
    auto startEverything = [&] {
        run("mapTolm 1,1,1");
        run("mapTolm 1,2,2");
        run("recordTemperature 1,1,1,t.txt");
        run("recordInk 1,1,1,i.txt");
        run("recordPressure 1,2,1,p.txt");
        run("doThermalCycle 1,1,40,1,30,1,100,tc.txt");
        run("recordJetstack 1,2,100,js.txt");
        run("ilEnable 1,1");
        run("ilSetDoseInterval 0.2");
    };
    for (int round = 0; round < 50; ++round) {
        startEverything();
        run("thermalCycleShow");
        // In rounds 0, 5, 10 and so on, some recordings are already stopped when discoverHw comes,
        // so it meets a mix of running and finished threads.
        if (round % 5 == 0) {
            // The stop commands by head and by print bar, while everything else runs on.
            run("recordInkStop 1,1");
            run("recordPressureStop 1");
            run("thermalCycleStop");
        }
        // Called with recordings, thermal cycle, jetstack and ink loading still active. It has to
        // bring them to an end itself before the heads and boards they use go away.
        run("discoverHw");
    }
    startEverything();
    // The last start is taken down by hand instead of by discoverHw. The two console-wide threads
    // go first, then the heads, then the boards, so that users stop before what they use is
    // closed.
    stopJetstackRecord(true);
    stopInkLoadThread();
    corvane()->resetHeads();
    tolmCloseAllBoards();
    clock.setScale(scale);
    EXPECT_EQ(threads(), before);
    // Puts back the 2 s dose interval, which the dosing test expects to see in the output of
    // ilShow.
    run("ilSetDoseInterval 2");
}

} // namespace
} // namespace tolm::console::test
