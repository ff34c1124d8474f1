// What a Quarlin head asks of its board: the norm-load sequence, the wave-table write, heater set points and
// temperatures, ink levels and the calibration image in head memory, as the simulated board logs them.

#include "HeadFixture.h"
#include "clock/Clock.h"
#include "heads/HeadAccess.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tolm::test {
namespace {

// Pins down the register and head-memory traffic that one simulated Quarlin head causes, mostly by
// comparing the driver's request log with a list of accesses in exact order. A test presets
// registers through the driver, clears the log so that only its own call is recorded, calls the
// head, then compares the log, with R and W building single-word reads and writes. Since equality
// covers order as well as content, swapping two writes in the head fails a test even when the
// registers end up the same. Failure paths are driven by fault rules on one register address, or
// by arguments the head must refuse without touching the board.
RegAccess R(std::uint32_t address, std::uint32_t value)
{
    return {false, address, {value}};
}
RegAccess W(std::uint32_t address, std::uint32_t value)
{
    return {true, address, {value}};
}

using QuarlinHardware = HeadFixture;

TEST_F(QuarlinHardware, NormLoadShiftsTheValuesInAndPutsEveryRegisterBack)
{
    // These values all differ from what the load writes in between, so a register left unrestored
    // shows up. G has bit 1 set and D has bits 0 and 1 set, the bits the load clears first: 0x13
    // becomes 0x11 and 0x7 becomes 0x4.
    const std::uint32_t A = 100, B = 3, G = 0x13, D = 0x7, E = 0x5;
    driver->setReg(0, 0x20038, A);
    driver->setReg(0, 0x20030, B);
    driver->setReg(0, 0x90000, G);
    driver->setReg(0, 0xB0000, D);
    driver->setReg(0, 0x20000, E);
    std::vector<std::int8_t> norms(880);
    std::vector<std::uint32_t> words(880);
    // The pattern runs through each signed 8-bit value, -128 to 127, and then repeats. The
    // expected words are the same values sign-extended to 32 bits, so -128 must arrive as
    // 0xFFFFFF80 and not as 0x80.
    for (std::size_t j = 0; j < norms.size(); ++j) {
        norms[j] = static_cast<std::int8_t>(static_cast<int>(j % 256) - 128);
        words[j] = static_cast<std::uint32_t>(static_cast<int>(j % 256) - 128);
    }
    driver->clearRequestLog();

    ASSERT_EQ(head().loadNormValues(880, norms.data()), tolmSuccess);

    // Each register is read before it is first changed, because the value read is what goes back
    // at the end. All 880 norms travel in one block write to 0xC0000.
    std::vector<RegAccess> expected{R(0x20038, A),          R(0x20030, B),       W(0x20038, 0), W(0x20030, 0),
                                    R(0x90000, G),          W(0x90000, G & ~2u), R(0xB0000, D), W(0xB0000, D & ~3u),
                                    {true, 0xC0000, words}, W(0x80004, 128),     W(0x90000, 0), W(0x90000, 0x4013),
                                    R(0x20000, E),          W(0x20000, 0),       W(0xB0000, 2)};
    // Six strobes follow the block write: each even value goes to 0xB0004 and must be followed by
    // its own write of 128 to 0x20000.
    for (std::uint32_t v : {2u, 4u, 6u, 8u, 10u, 12u}) {
        expected.push_back(W(0xB0004, v));
        expected.push_back(W(0x20000, 128));
    }
    // The registers go back roughly in reverse, so 0x20038, the first one saved, is the last one
    // restored. 0x90000 passes through 0 before it gets G again.
    for (const RegAccess& a : {W(0xB0004, 0), W(0x20000, E), W(0xB0000, D), W(0x90000, 0), W(0x90000, G), R(0xB0000, D),
                               W(0x20030, B), W(0x20038, A)})
        expected.push_back(a);
    EXPECT_EQ(registerAccesses(), expected);
}

TEST_F(QuarlinHardware, NormLoadWithTheWrongCountTouchesNothing)
{
    // The buffer really holds 880 values and only the count passed is wrong, so the refusal comes
    // from the count check.
    std::vector<std::int8_t> norms(880);
    std::string out = captureStdout([&] { EXPECT_EQ(head().loadNormValues(879, norms.data()), tolmFailure); });
    EXPECT_EQ(out, "Error load norm values: the number of values is wrong for this head\n");
    // The log is not cleared here, so this also relies on the fixture handing over a head with no
    // register accesses logged.
    EXPECT_TRUE(registerAccesses().empty());
}

TEST_F(QuarlinHardware, NormLoadReportsAFailedNormWriteButStillRestores)
{
    // 9 is chosen to be non-zero: the load itself writes 0 to this register, so a final write of 9
    // can only be the restore.
    driver->setReg(0, 0x20038, 9);
    driver->clearRequestLog();
    driver->addFault({.board = 0, .kind = sim::RequestKind::WriteRegs, .addressLow = 0xC0000, .addressHigh = 0xC0000});
    std::vector<std::int8_t> norms(880, 1);
    TolmStatus status = tolmSuccess;
    captureStdout([&] { status = head().loadNormValues(880, norms.data()); });
    EXPECT_NE(status, tolmSuccess);
    auto accesses = registerAccesses();
    ASSERT_FALSE(accesses.empty());
    // Restoring 0x20038 is the last step of a good load, so finding it last shows that the
    // sequence ran to its end despite the failed block write.
    EXPECT_EQ(accesses.back(), W(0x20038, 9));
}

TEST_F(QuarlinHardware, WaveTableIsWrittenWithWaveFiringHeldOff)
{
    using namespace wavegen;
    driver->setReg(0, 0x90000, 0x13);
    driver->clearRequestLog();
    // The clock words sit at 4 and 8, each with three words ahead of it to carry serial bits, and
    // word 0 lies outside both groups.
    std::vector<std::uint32_t> table{0, 0, 0, 0, kClock | kConnect | kActive, 0, 0, 0, kClock | kNorm, kEndWord};
    ASSERT_EQ(head().sendWave(table), tolmSuccess);
    // Only bits 16 and 17 of the three words before a clock change, and their pattern depends on
    // the flags of that clock word. The clock at 4 with connect and active gives 0x30000 three
    // times; the clock at 8 with norm gives 0x20000, 0, 0x30000. Word 0, the clock words and the
    // end word stay as they were.
    const std::vector<std::uint32_t> marked{0,       0x30000, 0x30000, 0x30000,        kClock | kConnect | kActive,
                                            0x20000, 0,       0x30000, kClock | kNorm, kEndWord};
    const std::vector<RegAccess> expected{R(0x90000, 0x13),
                                          W(0x90000, 0x11),
                                          {true, 0x98000, marked},
                                          W(0x90000, 0x13)};
    EXPECT_EQ(registerAccesses(), expected);
}

TEST_F(QuarlinHardware, ConvertedWaveformGoesToTheWaveTable)
{
    // A 20 V pulse: the table written holds the converted words with their serial bits and the end word.
    WaveShape shape{{{1e-6F, 20.0F, 0, 0, 255}, {3e-6F, 20.0F, 0, 0, 255}, {4e-6F, 0.0F, 0, 0, 255}}, {}};
    std::vector<std::uint32_t> words(8192);
    std::int32_t count = 0;
    // The buffer is sized for the largest table, and convertWave reports how many words it used.
    // The tail has to be cut off before sending, or the end word would not be the last word
    // written.
    ASSERT_EQ(convertWave(shape, WaveEncoding{}, words, count), 0);
    words.resize(static_cast<std::size_t>(count));
    ASSERT_EQ(head().sendWave(words), tolmSuccess);
    auto accesses = registerAccesses();
    // The four accesses are the read of 0x90000, the write that holds firing off, the table and
    // the restore, which puts the table at index 2.
    ASSERT_EQ(accesses.size(), 4u);
    EXPECT_EQ(accesses[2].address, 0x98000u);
    ASSERT_EQ(accesses[2].data.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(accesses[2].data.back(), wavegen::kEndWord);
    // 20 V at 2 us (instruction 133): code 102.
    EXPECT_EQ(accesses[2].data[133] & 0xFF, 102u);
    int clocks = 0;
    for (std::uint32_t w : accesses[2].data)
        clocks += (w & wavegen::kClock) ? 1 : 0;
    EXPECT_GE(clocks, 233);
}

TEST_F(QuarlinHardware, EmptyOrBadlyClockedTablesNeverReachTheBoard)
{
    // Clock words 4 and 5 touch, leaving no words between them for the second clock's serial bits.
    std::vector<std::uint32_t> adjacent{0, 0, 0, 0, wavegen::kClock, wavegen::kClock};
    captureStdout([&] {
        EXPECT_EQ(head().sendWave({}), tolmFailure);
        EXPECT_EQ(head().sendWave(adjacent), tolmFailure);
    });
    EXPECT_TRUE(registerAccesses().empty());
}

TEST_F(QuarlinHardware, HeaterSetPointsAreWrittenAsDegreesTimes512)
{
    struct Case {
        int heater;
        float degrees;
        std::uint32_t reg;
        std::uint32_t word;
    };
    // The half cases are exact in binary: 0.0009765625 is 1/1024, and 512/1024 is 0.5. Truncation
    // or rounding to even would give 20480 and 0 instead of 20481 and -1. The negative word keeps
    // its full 32-bit sign.
    const Case cases[] = {
        {1, 40.0F, 0x48210, 20480},
        {1, 40.0009765625F, 0x48210, 20481},      // 20480.5: halves go away from zero
        {0, -0.0009765625F, 0x48290, 0xFFFFFFFF}, // -0.5 -> -1
        {2, 45.0F, 0x48250, 23040},
    };
    for (const Case& c : cases) {
        driver->clearRequestLog();
        EXPECT_EQ(head().setThermalSetPoint(c.heater, c.degrees), tolmSuccess);
        // The write of 11 to 0x40000 tells the processor of the change, so it has to come after
        // the set point itself.
        EXPECT_EQ(registerAccesses(), (std::vector<RegAccess>{W(c.reg, c.word), W(0x40000, 11)})) << c.degrees;
    }
    driver->clearRequestLog();
    // Heaters run from 0 to 2. An index on either side is refused before any access, and the
    // caller's temperature keeps its old value of 7.
    EXPECT_EQ(head().setThermalSetPoint(3, 40.0F), tolmFailure);
    float t = 7.0F;
    EXPECT_EQ(head().getHeaterTemp(3, &t), tolmFailure);
    EXPECT_EQ(head().getHeaterTemp(-1, &t), tolmFailure);
    EXPECT_EQ(t, 7.0F);
    EXPECT_TRUE(registerAccesses().empty());
}

TEST_F(QuarlinHardware, AFailedSetPointWriteIsReportedAndTheProcessorStillTold)
{
    sim::FaultRule rule;
    rule.board = 0;
    rule.kind = sim::RequestKind::WriteRegs;
    rule.addressLow = rule.addressHigh = 0x48210;
    driver->addFault(rule);
    driver->clearRequestLog();
    std::string out;
    TolmStatus status = tolmSuccess;
    out = captureStdout([&] { status = head().setThermalSetPoint(1, 40.0F); });
    EXPECT_EQ(status, tolmDrvrFail) << out;
    const auto accesses = registerAccesses();
    ASSERT_FALSE(accesses.empty());
    // Only the last access is compared, so the test does not depend on how the failed write itself
    // is logged.
    EXPECT_EQ(accesses.back(), W(0x40000, 11));
}

TEST_F(QuarlinHardware, SetPointReadBackUsesEachHeatersOwnRegister)
{
    ASSERT_EQ(head().setThermalSetPoint(0, 60.0F), tolmSuccess);
    ASSERT_EQ(head().setThermalSetPoint(1, 65.0F), tolmSuccess);
    ASSERT_EQ(head().setThermalSetPoint(2, 70.5F), tolmSuccess);
    // Three different set points are stored before any is read, so two heaters sharing a register
    // would return the wrong value. 70.5 is exact in 512ths (36096).
    float degrees[3] = {};
    for (int h = 0; h < 3; ++h)
        ASSERT_EQ(head().getHeaterSetpoint(h, &degrees[h]), tolmSuccess);
    EXPECT_FLOAT_EQ(degrees[0], 60.0F);
    EXPECT_FLOAT_EQ(degrees[1], 65.0F);
    EXPECT_FLOAT_EQ(degrees[2], 70.5F);
}

TEST_F(QuarlinHardware, TemperaturesAreEighteenBitWordsIn512thsOfADegree)
{
    struct Case {
        std::uint32_t word;
        float degrees;
    };
    // Bit 17 is the sign: 0x3FE00 is 261632 - 262144 = -512, or -1 degree, and 0x20000 is the most
    // negative word, -131072 / 512 = -256. 0x00C80 is 3200 / 512 = 6.25.
    for (const Case& c : {Case{0x3FE00, -1.0F}, Case{0x20000, -256.0F}, Case{0x00C80, 6.25F}}) {
        driver->setReg(0, 0x48214, c.word);
        float t = 0;
        ASSERT_EQ(head().getHeaterTemp(1, &t), tolmSuccess);
        EXPECT_FLOAT_EQ(t, c.degrees) << std::hex << c.word;
    }
}

TEST_F(QuarlinHardware, AnalogOutputsRoundTrip)
{
    const float values[6] = {40.0F, 2.0F, 50.5F, 4.0F, 0.0F, 1.0F};
    driver->clearRequestLog();
    ASSERT_EQ(head().setTempAnalogOutputs(values), tolmSuccess);
    // The values come in pairs of offset and scale for heaters 0, 1 and 2, but all three offsets
    // are written before the scales. An offset is degrees times 512 (50.5 gives 25856); a scale is
    // stored inversely, so 1, 2 and 4 give 204722, 102361 and 51180.
    const std::vector<RegAccess> expected{W(0x482A8, 20480),  W(0x48228, 25856), W(0x48268, 0),
                                          W(0x482AC, 102361), W(0x4822C, 51180), W(0x4826C, 204722)};
    EXPECT_EQ(registerAccesses(), expected);
    float back[6] = {};
    ASSERT_EQ(head().getTempAnalogOutputs(back), tolmSuccess);
    EXPECT_FLOAT_EQ(back[0], 40.0F);
    EXPECT_FLOAT_EQ(back[1], 2.0F);
    EXPECT_FLOAT_EQ(back[2], 50.5F);
    // Rounding to a whole register word costs a little here: 204722 / 51180 is 4.00004, so this
    // scale cannot be compared as exactly as the others.
    EXPECT_NEAR(back[3], 4.0F, 1e-4);

    // A zero scale has no register value; nothing is written.
    const float zeroScale[6] = {40.0F, 2.0F, 50.0F, 0.0F, 0.0F, 1.0F};
    driver->clearRequestLog();
    captureStdout([&] { EXPECT_EQ(head().setTempAnalogOutputs(zeroScale), tolmFailure); });
    // One bad scale refuses the whole set: the valid offsets and scales are not written either.
    EXPECT_TRUE(registerAccesses().empty());
    // A register holding 0 would mean dividing by zero on the way back, so it reads as a scale of
    // 0.
    driver->setReg(0, 0x4822C, 0);
    ASSERT_EQ(head().getTempAnalogOutputs(back), tolmSuccess);
    EXPECT_EQ(back[3], 0.0F);
}

TEST_F(QuarlinHardware, CalibrationImageBytesAreTheLowBytesFromWord2048)
{
    // The 0xAB in the upper byte must be dropped on reading; only 0x10 to 0x13 may reach the
    // buffer.
    for (std::uint32_t w = 0; w < 4; ++w)
        driver->setHeadWord(0, 0x88000, 2048 + w, 0xAB00 | (0x10 + w));
    std::uint8_t bytes[4] = {};
    ASSERT_EQ(head().readHeadHcd(bytes, 0, 4), tolmSuccess);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13}));

    const std::uint8_t data[3] = {0xFE, 0x01, 0x80};
    std::string out = captureStdout([&] { EXPECT_EQ(head().writeHeadHcd(data, 10, 3), tolmSuccess); });
    EXPECT_EQ(out, "CQuarlin::writeHeadHcd.................. 10 3\n");
    // Byte offset 10 lands in word 2048 + 10 = 2058, one byte to a word, with nothing in the upper
    // bits.
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(driver->headWord(0, 0x88000, 2058 + i), data[i]);
}

TEST_F(QuarlinHardware, HardwareUpdateOverrideLoadsNothing)
{
    tolmSetOverrides(false, false, true, false, false);
    EXPECT_EQ(head().loadHcdToHead(), tolmFailure);
    EXPECT_TRUE(registerAccesses().empty());
}

TEST_F(QuarlinHardware, LoadsThatAreNoHardwareOnThisFamilyAnswerZeroWithoutAccess)
{
    EXPECT_EQ(head().flashFpga("x", 1), tolmSuccess);
    EXPECT_EQ(head().verifyFpga("x", 0), tolmSuccess);
    EXPECT_EQ(head().copyHeadFlashSector(12, 24), tolmSuccess);
    EXPECT_EQ(head().loadHcdYNormVals(0), tolmSuccess);
    EXPECT_EQ(head().applyHcdWaveCal(), tolmSuccess);
    // The whole request log is checked here, not just register accesses, so head-memory requests
    // are ruled out too.
    EXPECT_TRUE(driver->requestLog().empty());
}

} // namespace
} // namespace tolm::test
