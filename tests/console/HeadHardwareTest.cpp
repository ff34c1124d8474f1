// The head's hardware operations against simulated boards: motor moves and their register traffic, stall and
// coil reports, solenoid pulses, supply voltages, pressure sensors, raw dumps and writes, and the FPGA file
// check.

#include "ConsoleFixture.h"

#include "console/Corvane.h"
#include "console/Head.h"
#include "clock/Clock.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// In each row the two parts add up to the request, so splitting never changes where the motor
// ends. The first part goes past the target by the backlash and the second comes back, which makes
// the final run go in the direction of the backlash sign.
TEST(MotorMoveSplit, LastMoveTakesUpTheBacklash)
{
    struct Case {
        std::int32_t request, backlash, minimum, first, second;
    };
    // Worked row: request 399 with backlash 400 leaves an overshoot of -1, which is raised to the
    // minimum of 50, so the moves are -50 and then 399 + 50 = 449. The minimum applies to the
    // overshoot of a split move; a single move of 5 with minimum 50 stays 5.
    const Case cases[] = {
        {75, 80, 10, -10, 85}, // overshoot of 5 raised to the minimum first move
        {80, 80, 10, 80, 0},   // at the backlash: one move
        {120, 80, 10, 120, 0},   {-200, 80, 10, -280, 80}, {399, 400, 50, -50, 449},
        {400, 400, 50, 400, 0},  {-5, 0, 10, -5, 0},       // no backlash never splits
        {5, 0, 50, 5, 0},        {-100, -80, 10, -100, 0}, // negative backlash: the last run is negative
        {-75, -80, 10, 10, -85}, {0, 80, 10, -80, 80},     {70, 80, 10, -10, 80},
    };
    for (const Case& c : cases) {
        const MotorMoves moves = splitMotorMove(c.request, c.backlash, c.minimum);
        EXPECT_EQ(moves.first, c.first) << c.request << " backlash " << c.backlash;
        EXPECT_EQ(moves.second, c.second) << c.request << " backlash " << c.backlash;
    }
}

std::string configPath(const char* name)
{
    return std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/" + name;
}

// Board 1 carries a Brantor head, board 2 a Quarlin head.
std::string machineText()
{
    // The chain order sets the numbering: b0 is board index 0 in the simulated driver's calls and
    // tolm 1 in the console, b1 is index 1 and tolm 2. Mixing the two counts makes a test look at
    // the wrong board.
    return "chain = b0 b1\n[b0]\nheadType = 0\nheadImage = " + configPath("brantor-0.hcd") +
           "\n[b1]\nheadType = 1\nheadVersion = 0x00040600\nheadImage = " + configPath("quarlin-0.hcd") + "\n";
}

// SetUp brings up both simulated boards and maps their heads, so each test starts with two usable
// heads and an empty request log. Tests act through a head and then check the printed text, the
// logged register traffic or the simulated registers.
class HeadHardware : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-hw", machineText());
        // The heads' start-up waits pass on a fast clock.
        const double scale = wax::Clock::instance().scale();
        // The clock is one shared instance, so the old scale is saved first and put back right
        // after discovery. Left at 1000, it would speed up the timing of whatever runs next.
        wax::Clock::instance().setScale(1000.0);
        run("discoverHw");
        wax::Clock::instance().setScale(scale);
        // The arguments are print bar, head position and tolm number. brantor() and quarlin()
        // dereference the result of this mapping without a check, so they depend on both commands
        // having worked.
        run("mapTolm 1,1,1");
        run("mapTolm 1,2,2");
        // Discovery and mapping may talk to the boards too. Clearing the log here lets tests
        // compare the traffic of one operation exactly.
        driver_->clearRequestLog();
    }
    template <typename Call>
    std::string output(Call call)
    {
        // GoogleTest allows one stdout capture at a time, so calls to output() must not be nested.
        // A failed expectation inside the passed lambda also prints into the captured text.
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }
    Head& brantor() { return *corvane()->head(1, 1); }
    Head& quarlin() { return *corvane()->head(1, 2); }

    // Register writes and reads of simulated board `board`, as "W addr=value" / "R addr".
    std::vector<std::string> registerTraffic(int board)
    {
        std::vector<std::string> lines;
        char text[64];
        for (const sim::RequestRecord& r : driver_->requestLog()) {
            if (r.board != board)
                continue;
            if (r.kind == sim::RequestKind::WriteRegs) {
                // A burst write becomes one line per 32-bit word, each with its own byte address,
                // so the expected lines do not depend on how the writes were grouped. A read
                // yields a single line with its start address.
                for (std::size_t i = 0; i < r.data.size(); ++i) {
                    // Values are printed as signed numbers, so a reversed motor speed shows up as
                    // -16106 and not as a large unsigned value.
                    std::snprintf(text, sizeof text, "W %x=%d", r.address + 4 * static_cast<std::uint32_t>(i),
                                  static_cast<int>(r.data[i]));
                    lines.push_back(text);
                }
            } else if (r.kind == sim::RequestKind::ReadRegs) {
                std::snprintf(text, sizeof text, "R %x", r.address);
                lines.push_back(text);
            }
        }
        return lines;
    }
};

TEST_F(HeadHardware, StitchMoveProgramsTheMotorAndWaitsOnTheClock)
{
    // In Jump mode a sleep moves the manual clock forward instead of waiting, so the test is quick
    // and the slept time can be checked to the millisecond. The start time has to be read after
    // this clock is in place.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    const auto start = wax::Clock::instance().now();
    // The start value differs from the expected 0, so the check proves that the call returned 0
    // after waiting for the move.
    float result = -1.0f;
    const std::string text = output([&] { result = brantor().adjustStitch(100, false); });
    EXPECT_EQ(result, 0.0f);
    const std::vector<std::string> traffic = registerTraffic(0);
    // The size must be right before the lines are indexed, hence an assertion that ends the test.
    // The order counts as well: five writes set up and start the move, and the two reads follow
    // it.
    ASSERT_EQ(traffic.size(), 7u);
    EXPECT_EQ(traffic[0], "W 30040=88");
    EXPECT_EQ(traffic[1], "W 30054=170");
    EXPECT_EQ(traffic[2], "W 30058=0");
    EXPECT_EQ(traffic[3], "W 30044=16106");
    // The prefix "W 30048=" is eight characters long, so the number starts at index 8. It is
    // compared with a tolerance of one tick.
    const int moveTicks = std::stoi(traffic[4].substr(8));
    EXPECT_EQ(traffic[4].substr(0, 8), "W 30048=");
    EXPECT_NEAR(moveTicks, 1093612, 1);
    EXPECT_EQ(traffic[5], "R 3004c");
    EXPECT_EQ(traffic[6], "R 30058");
    // t = 100 / 0.09525 / 1000 s, slept as 1049 ms + 50.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(wax::Clock::instance().now() - start).count(),
              1099);
    EXPECT_EQ(text.substr(0, text.find('\n')), "move1: 100, move2: 0");
    // The step count is 100 / 0.09525 = 1049.87, and the search text stops after the first decimal
    // so that later digits do not matter.
    EXPECT_NE(text.find("1:Motor 1 posSteps: 1049.8"), std::string::npos) << text;
    EXPECT_NE(text.find("posUm: 99.99"), std::string::npos) << text;
}

// The request of 399 splits into -50 and 449, as in the table of MotorMoveSplit. With the second
// argument true, the call returns the run time of the last part so that the caller can wait for
// it.
TEST_F(HeadHardware, SplitRollMoveRunsBothPartsAndDontWaitReturnsTheLastDuration)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    float seconds = 0.0f;
    const std::string text = output([&] { seconds = brantor().adjustRoll(399, true); });
    // 449 / 0.5013 is about 895.7 steps, which at 1000 steps per second gives roughly 0.896 s. The
    // first part's time is not included, because the call has already waited for it.
    EXPECT_NEAR(seconds, 449.0f / 0.5013f / 1000.0f, 1e-4);
    EXPECT_EQ(text.substr(0, text.find('\n')), "move1: -50, move2: 449");
    // The first part was waited for and reported; the second only started.
    EXPECT_NE(text.find("1:Motor 2 posSteps: -99.7"), std::string::npos) << text;
    // Searching again from just behind the first "posSteps" must find nothing: a second report
    // would mean that the call had also waited for the last part.
    EXPECT_EQ(text.find("posSteps", text.find("posSteps") + 1), std::string::npos) << text;
    std::vector<std::string> velocities;
    // Motor 2 has its registers 0x20 above those of motor 1, so its speed is at 0x30064 where
    // motor 1 has 0x30044. The sign of the speed gives the direction, and the backward part must
    // come first.
    for (const std::string& line : registerTraffic(0))
        if (line.rfind("W 30064=", 0) == 0)
            velocities.push_back(line);
    EXPECT_EQ(velocities, (std::vector<std::string>{"W 30064=-16106", "W 30064=16106"}));
}

TEST_F(HeadHardware, StallAndCoilFaultsAreReported)
{
    // The low half of the status word holds the stall count, here 7, and the upper half holds the
    // coil faults. The value 9 there gives coil 1 short and coil 2 open; the value 6 in the second
    // case sets the other two bits and gives the opposite pair.
    driver_->setReg(0, 0x30058, 0x00090007);
    EXPECT_EQ(output([&] { brantor().checkForStall(1); }),
              "Head::checkForStall:error.......Motor stall detected, count = 7\n"
              "Head::checkForStall:error.......Motor coil 1 short-circuit detected\n"
              "Head::checkForStall:error.......Motor coil 2 open-circuit detected\n");
    driver_->setReg(0, 0x30078, 0x00060004); // four stalls are not reported
    EXPECT_EQ(output([&] { brantor().checkForStall(2); }),
              "Head::checkForStall:error.......Motor coil 1 open-circuit detected\n"
              "Head::checkForStall:error.......Motor coil 2 short-circuit detected\n");
}

TEST_F(HeadHardware, SolenoidPulseUsesItsOwnDuty)
{
    // The duty list is indexed from 0 while solenoids count from 1. Solenoid 1 uses 25 percent and
    // solenoid 2 uses 50 percent; giving the second entry its own value would expose a shared or
    // shifted index.
    corvane()->settings.solenoidPwmDutyPercent = {25, 50, 25, 25};
    EXPECT_EQ(brantor().setSolenoidOnTime(1, 0.5f), tolmSuccess);
    // The duty is scaled so that 100 percent would be 2048: 25 percent gives 512 and 50 percent
    // gives 1024. The on-time of 0.5 becomes 520833 ticks in the next register, and the pair for
    // solenoid 2 starts 8 bytes higher.
    EXPECT_EQ(driver_->writtenReg(0, 0x30020), 512u);
    EXPECT_EQ(driver_->writtenReg(0, 0x30024), 520833u);
    brantor().setSolenoidOnTime(2, 0.5f);
    EXPECT_EQ(driver_->writtenReg(0, 0x30028), 1024u);
    // The valid pulses above have logged writes, so the log is emptied to prove that the numbers 0
    // and 5 are refused before anything reaches the board.
    driver_->clearRequestLog();
    EXPECT_EQ(output([&] {
                  brantor().setSolenoidOnTime(0, 1.0f);
                  brantor().setSolenoidOnTime(5, 1.0f);
              }),
              "Head::setSolenoidOnTime:error..............bad solenoid number: 0S/B 1-4\n"
              "Head::setSolenoidOnTime:error..............bad solenoid number: 5S/B 1-4\n");
    EXPECT_TRUE(registerTraffic(0).empty());
}

TEST_F(HeadHardware, VoltagesAtNominalPassAndAMissingSupplyFails)
{
    // The argument 0 selects the head's own board, here tolm 1. The result is 0 when everything
    // passes and -1 when something fails.
    const std::string nominal = output([&] { EXPECT_EQ(brantor().dumpVoltages(0), 0); });
    EXPECT_EQ(nominal, "PrintBar 1 Head 1 tolmNum 1\n"
                       "           tolmPos12V =  12.00 volts....HW PASS   0.00% Error:  OK\n"
                       "           tolmNeg12V = -12.00 volts....HW PASS   0.00% Error:  OK\n"
                       "            tolmPos5V =   5.00 volts....HW PASS   0.00% Error:  OK\n"
                       "          tolmPos1.2V =   1.20 volts....HW PASS   0.00% Error:  OK\n"
                       "           tolmPos15V =  15.00 volts....HW PASS   0.00% Error:  OK\n"
                       "           tolmNeg15V = -15.00 volts....HW PASS   0.00% Error:  OK\n"
                       "         tolmNegWaveV = -50.00 volts....HW PASS   0.00% Error:  OK\n"
                       "         tolmPosWaveV =  50.00 volts....HW PASS   0.00% Error:  OK\n"
                       "          tolmHeaterV =  50.00 volts....HW PASS\n"
                       "       tolmHeaterLmtV =  50.00 volts....\n");
    driver_->setReg(0, 0x40000, 0x1FF08 & ~0x8000u); // +12 V supply flag off
    driver_->setReg(0, 0x482C0, 70000);              // heater limit more than 3 V below the heater supply
    driver_->setReg(0, 0x40030, 85000);              // +5 V reads 5.39 V
    // Hardware and software verdicts are separate. The +12 V line still reads 12.00 but fails on
    // its cleared flag, while the +5 V line passes on its flag yet exceeds the software limit:
    // 5.3855 V is 7.71 percent above 5 V. The heater limit of 45.68 V lies 4.32 V below the 50 V
    // supply, more than the 3 V permitted.
    const std::string failing = output([&] { EXPECT_EQ(brantor().dumpVoltages(0), -1); });
    EXPECT_NE(failing.find("           tolmPos12V =  12.00 volts.......HW FAIL\n"), std::string::npos) << failing;
    EXPECT_NE(failing.find("            tolmPos5V =   5.39 volts....HW PASS   7.71% Error:  EXCEEDS SW LIMIT\n"),
              std::string::npos)
        << failing;
    EXPECT_NE(failing.find("       tolmHeaterLmtV =  45.68 volts....  DROP EXCEEDS SW LIMIT\n"), std::string::npos)
        << failing;
    // Another board by number; the header names it as this head's when mapped.
    EXPECT_EQ(output([&] { quarlin().dumpVoltages(2); }).substr(0, 28), "PrintBar 1 Head 2 tolmNum 2\n");
}

TEST_F(HeadHardware, UnreadableVoltageShowsTheChannelBefore)
{
    sim::FaultRule rule;
    rule.board = 0;
    rule.kind = sim::RequestKind::ReadRegs;
    // Equal low and high addresses confine the fault to one register, so the other channels still
    // read normally.
    rule.addressLow = rule.addressHigh = 0x40030; // the +5 V monitor
    rule.count = -1;
    driver_->addFault(rule);
    const std::string text = output([&] { EXPECT_EQ(brantor().dumpVoltages(0), -1); });
    // The -12.00 shown is the value of the -12 V channel read before. The percentage compares
    // magnitudes: (12 - 5) / 5 = 140 percent.
    EXPECT_NE(text.find("            tolmPos5V = -12.00 volts....HW PASS 140.00% Error:  EXCEEDS SW LIMIT\n"),
              std::string::npos)
        << text;
}

TEST_F(HeadHardware, PressureReportAndResetOnABrantorHeadOnly)
{
    driver_->setHeadWord(0, 0, 0x10062, 2490);
    // Thresholds are signed 18-bit values. Masking -1000 gives 0x3FC18, and the report must extend
    // the sign to print -1000 again.
    driver_->setHeadWord(0, 0, 0x1006A, 0x3FFFF & static_cast<std::uint32_t>(-1000));
    driver_->setHeadWord(0, 0, 0x1006B, 5000);
    driver_->setHeadWord(0, 0, 0x1006C, 100);
    driver_->setHeadWord(0, 0, 0x1006D, 3000);
    driver_->setHeadWord(0, 0, 0x1008C, 7);
    driver_->setHeadWord(0, 0, 0x10072, 1234);
    // The latched word is 0x580 and has three bits set, matching the three faults reported: low
    // and high for sensor 1, and low for the next one.
    driver_->setHeadWord(0, 0, 0x0C, 0x180 | 0x400);
    const std::string text = output([&] { brantor().dispPressure(); });
    EXPECT_EQ(text.substr(0, text.find("TolmNum 1 PrintBar 1 Head 1 Sensor 2")),
              "TolmNum 1 PrintBar 1 Head 1 Sensor 1\n"
              "  Ink Pressure             = 2490 Pascals,  10.00 inH2O,  0.361 PSI\n"
              "  Ink Thresholds:      Low = -1000 Pascals, High = 5000 Pascals\n"
              "  Ink Pressure Range:  Min = 100 Pascals, Max = 3000 Pascals\n"
              "  Latched Fault Bits       = 0x00580\n"
              "  Ink Pressure Faults: Low = set, High = set\n"
              "  Ink Sensor Scaled Temp   = 1234\n");
    // Sensor 1 printed both faults as set, so this line can only come from a later sensor's block.
    // It shows that each sensor looks at its own fault bits.
    EXPECT_NE(text.find("  Ink Pressure Faults: Low = set, High = clear\n"), std::string::npos) << text;

    // The reset clears the latched faults, the recorded minimum and maximum and the word at
    // 0x1008C. The measured pressure at 0x10062 has to survive.
    brantor().resetPressure();
    EXPECT_EQ(driver_->headWord(0, 0, 0x0C), 0u);
    EXPECT_EQ(driver_->headWord(0, 0, 0x1006C), 0u);
    EXPECT_EQ(driver_->headWord(0, 0, 0x1006D), 0u);
    EXPECT_EQ(driver_->headWord(0, 0, 0x1008C), 0u);
    EXPECT_EQ(driver_->headWord(0, 0, 0x10062), 2490u);

    // The Quarlin head's words 0x0C and 0x1006C mean something else: left alone.
    driver_->setHeadWord(1, 0, 0x0C, 0x55);
    driver_->setHeadWord(1, 0, 0x1006C, 0x66);
    EXPECT_EQ(output([&] {
                  quarlin().dispPressure();
                  quarlin().resetPressure();
              }),
              "Head::dispPressure:error..............not supported for this head\n"
              "Head::resetPressure:error..............not supported for this head\n");
    EXPECT_EQ(driver_->headWord(1, 0, 0x0C), 0x55u);
    EXPECT_EQ(driver_->headWord(1, 0, 0x1006C), 0x66u);
}

TEST_F(HeadHardware, DumpsLabelBoardBytesAndHeadWords)
{
    // The arguments are start address, first value, count and step, so four words from 0x10 in
    // steps of 2 end with 0x16. Head addresses count words, which puts the fourth word at 0x103,
    // while tolm addresses count bytes and put the second word at 0x104.
    brantor().writeHead(0x100, 0x10, 4, 2);
    EXPECT_EQ(driver_->headWord(0, 0, 0x100), 0x10u);
    EXPECT_EQ(driver_->headWord(0, 0, 0x103), 0x16u);
    brantor().writeTolm(0x100, 0xFFFFFFFF, 2, 1); // wraps at 32 bits
    EXPECT_EQ(driver_->reg(0, 0x104), 0u);
    // Ten words make one full row of eight and a row of two. The row label moves by 0x20 here
    // because tolm addresses are bytes, and by 8 in the head dump below.
    EXPECT_EQ(output([&] { brantor().dumpTolm(0x100, 10, nullptr); }),
              "\n0100: ffffffff 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
              "\n0120: 00000000 00000000\n");
    EXPECT_EQ(output([&] { brantor().dumpHead(0x100, 10, nullptr); }),
              "\n0100: 00000010 00000012 00000014 00000016 00000000 00000000 00000000 00000000"
              "\n0108: 00000000 00000000\n");
    EXPECT_EQ(output([&] { brantor().dumpHead(0x10, 0, nullptr); }), "\n");
    // Dumps to a file are appended, so the exact comparison below needs a directory without an
    // older dump.txt. Each dump starts and ends with a newline, which gives the empty line between
    // the two.
    brantor().dumpHead(0x100, 2, "dump.txt");
    brantor().dumpHead(0x102, 1, "dump.txt"); // appended
    std::ifstream in("dump.txt");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, "\n0100: 00000010 00000012\n\n0102: 00000014\n");
    EXPECT_EQ(output([&] {
                  brantor().dumpTolm(-4, 1, nullptr);
                  brantor().writeHead16(-1, 0, 1, 0);
              }),
              "Head::dumpTolm:error..............bad param\nHead::writeHead16:error..............bad addrOffset\n");
    // The value is cut to its low 16 bits, 0x2345. It is read back with 1 as the second argument,
    // whereas the words from writeHead are read with 0.
    brantor().writeHead16(0x200, 0x12345, 1, 0);
    EXPECT_EQ(driver_->headWord(0, 1, 0x200), 0x2345u);
}

void writeFile(const char* name, const std::vector<std::uint8_t>& bytes)
{
    // Binary mode keeps the bytes as they are, with no newline translation on platforms that do
    // it.
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> imageWithSyncAt(std::size_t offset, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0x00);
    const std::uint8_t sync[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
    // The second condition stops at the end of the buffer, so a sync word placed near the end is
    // cut short instead of written past it.
    for (std::size_t i = 0; i < 8 && offset + i < size; ++i)
        bytes[offset + i] = sync[i];
    return bytes;
}

TEST_F(HeadHardware, FpgaFileNeedsTheSyncWordWithinItsFirstBytes)
{
    // The pair brackets the limit: a sync word starting at byte 23 is accepted and one starting at
    // byte 24 is refused. The short file has its sync word at byte 0, so its 31 bytes fail on
    // length and not on content.
    writeFile("at23.bin", imageWithSyncAt(23, 64));
    writeFile("at24.bin", imageWithSyncAt(24, 64));
    writeFile("short.bin", imageWithSyncAt(0, 31));
    EXPECT_EQ(output([&] { EXPECT_NE(quarlin().flashHeadFpgaFromFile("at24.bin", false), tolmSuccess); }),
              "Error: does not appear to be a valid FPGA binary file\n");
    EXPECT_EQ(output([&] { quarlin().flashHeadFpgaFromFile("short.bin", false); }), "Error reading FPGA binary file\n");
    EXPECT_EQ(output([&] { quarlin().flashHeadFpgaFromFile("missing.bin", false); }),
              "Error opening FPGA binary file\n");
    EXPECT_EQ(output([&] { quarlin().flashHeadFpgaFromFile(nullptr, false); }),
              "Head::flashHeadFpgaFromFile:error..........bad filename\n");
    // The accepted file goes last and is the one case that gets as far as the flash operation and
    // returns success.
    EXPECT_EQ(output([&] { EXPECT_EQ(quarlin().flashHeadFpgaFromFile("at23.bin", false), tolmSuccess); }),
              "\nProceeding with head fpga flash operation.\n");
}

TEST_F(HeadHardware, UnmappedHeadDoesNothing)
{
    // A default-constructed head has no board behind it. Seven operations are called but four
    // messages are expected: showHeadTemp, doThermalTest and dispPressure stay silent, and
    // doThermalTest signals the refusal by its -1.
    Head unmapped;
    EXPECT_EQ(output([&] {
                  EXPECT_EQ(unmapped.adjustStitch(100, false), 0.0f);
                  unmapped.setSolenoidOnTime(1, 1.0f);
                  unmapped.dumpHead(0, 1, nullptr);
                  unmapped.writeTolm(0, 0, 1, 0);
                  unmapped.showHeadTemp();
                  EXPECT_EQ(unmapped.doThermalTest(), -1);
                  unmapped.dispPressure();
              }),
              "Head::adjustStitch:error..............tolm not mapped for this head\n"
              "Head::setSolenoidOnTime:error..............tolm not mapped for this head\n"
              "Head::dumpHead:error..............tolm not mapped for this head\n"
              "Head::writeTolm:error..............tolm not mapped for this head\n");
    EXPECT_TRUE(registerTraffic(0).empty());
}

} // namespace
} // namespace tolm::console::test
