// The board signal processor's readings: heater temperatures following set points on the clock, ink levels,
// scripted ADC readings and the supply status.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

constexpr std::uint32_t kSetPoint1 = 0x48210, kTemperature0 = 0x48294, kTemperature1 = 0x48214;

std::uint32_t degrees(double value)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 512)) & 0x3FFFF;
}

} // namespace

TEST(SimSignalProcessor, HeaterTemperatureMovesTowardsItsSetPointOnTheClock)
{
    FrozenClock clock;
    SimDriverHarness sim; // heaters at 25 degrees, 1 degree per second
    sim.open(0);
    sim.writeRegs(0, kSetPoint1, {45 * 512});
    sim.writeRegs(0, 0x40000, {11});
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(25));
    clock.advanceMs(10000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(35));
    clock.advanceMs(60000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(45)) << "settles on the set point";
    EXPECT_EQ(sim.readReg(0, kTemperature0), degrees(25)) << "the other heaters keep theirs";
    EXPECT_EQ(sim.readReg(0, kSetPoint1), 45u * 512) << "set points read back";
    EXPECT_EQ(sim.readReg(0, 0x40000), 0x1FF08u) << "0x40000 reads the supply status, not the command";
    EXPECT_EQ(sim.driver().writtenReg(0, 0x40000), 11u);

    sim.writeRegs(0, kSetPoint1, {30 * 512});
    clock.advanceMs(5000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(40));
    sim.writeRegs(0, kSetPoint1, {0}); // below the surroundings: the heater is idle
    clock.advanceMs(60000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(25));
}

TEST(SimSignalProcessor, WithoutHeaterSupplyTheHeadStaysAtItsSurroundings)
{
    FrozenClock clock;
    auto description = SimDescription::defaultMachine();
    description.boards[0].supplyStatus = 0;
    SimDriverHarness sim(description);
    sim.open(0);
    sim.writeRegs(0, kSetPoint1, {45 * 512});
    clock.advanceMs(10000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(25));
    sim.driver().setReg(0, 0x40000, 0x8); // the supply comes on
    clock.advanceMs(10000);
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(35));
}

TEST(SimSignalProcessor, ReadingsComeFromTheDescription)
{
    FrozenClock clock;
    std::string error;
    const auto description = SimDescription::parse("[b0]\n"
                                                   "temperatures = -1 20.5 30\n"
                                                   "heatingRate = 0.5\n"
                                                   "inkLevels = 11 22 33 0x44\n"
                                                   "adc = 30000 31000\n"
                                                   "supplyStatus = 0x9\n"
                                                   "reg.0x48254 = 0x20000\n",
                                                   error);
    ASSERT_TRUE(description) << error;
    SimDriverHarness sim(*description);
    sim.open(0);
    EXPECT_EQ(sim.readReg(0, kTemperature0), 0x3FE00u); // -1 degree in 18 bits
    EXPECT_EQ(sim.readReg(0, kTemperature1), degrees(20.5));
    EXPECT_EQ(sim.driver().heaterTemperature(0, 2), -256.0) << "a power-on register value sets the reading";
    std::vector<std::uint32_t> levels;
    sim.readRegs(0, 0x48300, levels, 1);
    EXPECT_EQ(levels[0], 11u);
    EXPECT_EQ(sim.readReg(0, 0x483C0), 0x44u);
    sim.writeRegs(0, 0x48340, {0});
    EXPECT_EQ(sim.readReg(0, 0x48340), 22u) << "the host cannot write a measurement";
    EXPECT_EQ(sim.readReg(0, 0x40020), 30000u);
    EXPECT_EQ(sim.readReg(0, 0x40020), 31000u);
    EXPECT_EQ(sim.readReg(0, 0x40020), 31000u) << "the last reading repeats";
    EXPECT_EQ(sim.readReg(0, 0x40000), 0x9u);

    sim.writeRegs(0, kSetPoint1, {degrees(30.5)});
    clock.advanceMs(4000);
    EXPECT_EQ(sim.driver().heaterTemperature(0, 1), 22.5);
}

TEST(SimSignalProcessor, ConverterReadsTheDriveAmplifierOnceItSettles)
{
    FrozenClock clock;
    std::string error;
    const auto description = SimDescription::parse("[b0]\ndriveGainVpp = 1.5\nadcCountsPerVolt = 10000\n", error);
    ASSERT_TRUE(description) << error;
    SimDriverHarness sim(*description);
    sim.open(0);
    // 1000 instructions at VPP code 51 (10 V programmed, 15 V out), then the end word.
    std::vector<std::uint32_t> table(1000, 51);
    table.push_back(0x0040FFFF);
    sim.writeRegs(0, 0x98000, table);
    const std::uint32_t zeroVolts = 16367; // round(10000 x (1.8 - 1.8 x 4.99 / 54.99))
    EXPECT_EQ(sim.readReg(0, 0x40020), zeroVolts) << "nothing fires";
    // Autofire at 10 kHz from the generator with the dummy jets on.
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20034, {10307922});
    sim.writeRegs(0, 0x20038, {0xFFFFFFFF});
    sim.writeRegs(0, 0x90000, {0xC01F});
    sim.writeRegs(0, 0xB0000, {6});
    sim.writeRegs(0, 0x20030, {1});
    clock.advanceMs(99);
    EXPECT_EQ(sim.readReg(0, 0x40020), zeroVolts) << "still settling";
    clock.advanceMs(1);
    // 10 kHz x 15 us x 15 V = 2.25 V: round(10000 x (1.8 + 0.45 x 4.99 / 54.99)) = 18408.
    EXPECT_EQ(sim.readReg(0, 0x40020), 18408u);
    sim.writeRegs(0, 0x98000, {51 << 8, 0x0040FFFF});
    EXPECT_EQ(sim.readReg(0, 0x40020), zeroVolts) << "a new table settles anew";
    sim.writeRegs(0, 0xB0000, {2});
    clock.advanceMs(200);
    EXPECT_EQ(sim.readReg(0, 0x40020), zeroVolts) << "the dummy jets are off";
}

// With the machine simulator's link file, levels 1 and 3 of board k follow head k's support and structure levels
// there; the other two keep the description's. A missing or foreign file leaves the description's levels.
TEST(SimSignalProcessor, LinkedLevelsFollowTheMachine)
{
    FrozenClock clock;
    const std::string link = ::testing::TempDir() + "sim-board-link-" + std::to_string(::getpid());
    std::string error;
    const auto description = SimDescription::parse("machineLink = " + link +
                                                       "\n[b0]\ninkLevels = 11 22 33 44\n"
                                                       "[b1]\ninkLevels = 11 22 33 44\n",
                                                   error);
    ASSERT_TRUE(description) << error;
    SimDriverHarness sim(*description);
    sim.open(0);
    sim.open(1);
    EXPECT_EQ(sim.readReg(1, 0x48300), 11u) << "no file yet";

    auto put32 = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    std::vector<std::uint8_t> bytes(48, 0);
    put32(bytes, 0, 0x4B4E4C42);
    put32(bytes, 4, 1);
    put32(bytes, 8, 2);
    for (std::uint32_t i = 0; i < 6; ++i)
        put32(bytes, 24 + 4 * i, 1000 * (i + 1)); // head 1: 1000 2000, head 2: 3000 4000, head 3: 5000 6000
    {
        std::ofstream out(link, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(sim.readReg(0, 0x48300), 1000u);
    EXPECT_EQ(sim.readReg(0, 0x48380), 2000u);
    EXPECT_EQ(sim.readReg(1, 0x48300), 3000u);
    EXPECT_EQ(sim.readReg(1, 0x48380), 4000u);
    EXPECT_EQ(sim.readReg(1, 0x48340), 22u);
    EXPECT_EQ(sim.readReg(1, 0x483C0), 44u);

    put32(bytes, 8, 3); // being written: the reading falls back to the description
    put32(bytes, 28, 7777);
    {
        std::fstream out(link, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(sim.readReg(0, 0x48380), 33u);
    put32(bytes, 8, 4);
    {
        std::fstream out(link, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(sim.readReg(0, 0x48380), 7777u);

    // The four level words read in a row come from one record; a word read after anything else is read anew.
    EXPECT_EQ(sim.readReg(0, 0x48300), 1000u);
    put32(bytes, 8, 6);
    put32(bytes, 28, 8888);
    {
        std::fstream out(link, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    sim.readReg(0, 0x48294);
    EXPECT_EQ(sim.readReg(0, 0x48380), 8888u) << "a level read after another register is not the earlier record's";
    std::remove(link.c_str());
}

// With encoderBoard, that board's encoder input follows X in the link file: every change, either way, reaches its
// dot counter as counts, one millisecond of clock time at a time.
TEST(SimSignalProcessor, EncoderBoardFollowsTheMachinesX)
{
    FrozenClock clock;
    const std::string link = ::testing::TempDir() + "sim-encoder-link-" + std::to_string(::getpid());
    auto writeX = [&](std::uint32_t sequence, std::int64_t x) {
        std::vector<std::uint8_t> bytes(48, 0);
        auto put32 = [&](std::size_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        put32(0, 0x4B4E4C42);
        put32(4, 1);
        put32(8, sequence);
        put32(16, static_cast<std::uint32_t>(x));
        put32(20, static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) >> 32));
        std::ofstream out(link, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    writeX(2, 1000);
    std::string error;
    EXPECT_FALSE(SimDescription::parse("machineLink = " + link + "\nencoderBoard = nobody\n[b0]\n", error));
    EXPECT_NE(error.find("encoderBoard: no board named 'nobody'"), std::string::npos) << error;
    EXPECT_FALSE(SimDescription::parse("encoderBoard = b0\n[b0]\n", error));
    const auto description = SimDescription::parse("machineLink = " + link + "\nencoderBoard = b1\n[b0]\n[b1]\n",
                                                   error);
    ASSERT_TRUE(description) << error;
    SimDriverHarness sim(*description);
    sim.open(0);
    sim.open(1);
    sim.writeRegs(1, 0x2002C, {5000});
    // Advances the clock a millisecond at a time until board 1's counter reads `want`; a minute of real time is
    // only a net for a follower that never catches up, however slowly a loaded machine runs its thread.
    auto counterReaches = [&](std::uint32_t want) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (sim.readReg(1, 0x2002C) == want)
                return true;
            clock.advanceMs(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return sim.readReg(1, 0x2002C) == want;
    };
    // X at 1000 when the boards came up is where the count starts.
    writeX(4, 1600);
    EXPECT_TRUE(counterReaches(5600)) << sim.readReg(1, 0x2002C);
    writeX(6, 1400);
    EXPECT_TRUE(counterReaches(5400)) << "back towards home: " << sim.readReg(1, 0x2002C);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 0u) << "only the named board follows X";
    std::remove(link.c_str());
}
