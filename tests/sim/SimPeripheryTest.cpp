// The board periphery as a driver sees it: the configuration flash behind the SPI window, the motors, the
// solenoids and the ink-delivery unit, driven with raw register requests.

#include "SimDriverHarness.h"

#include "sim/SimPeriphery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// SPI window addresses: byte count in bits 10-12, chip select held with bit 13.
constexpr std::uint32_t kEnd = 0x8000, kByte = 0x8400, kWord = 0x9000, kByteHeld = 0xA400, kWordHeld = 0xB000;

SimDescription oneBoard(const std::string& extraKeys = {})
{
    std::string error;
    auto description = SimDescription::parse("[board0]\n" + extraKeys, error);
    EXPECT_TRUE(description) << error;
    return description ? *description : SimDescription{};
}

// Runs one complete status command: the command byte 0x05 goes out in the top byte of the word
// with chip select held, then one byte is read and chip select released. In the answer bit 0 means
// busy and bit 1 the write latch. Each call counts as a status read, so calling it also moves a
// running page program towards its end.
std::uint8_t status(SimDriverHarness& sim)
{
    sim.writeRegs(0, kByteHeld, {0x05000000});
    const auto value = static_cast<std::uint8_t>(sim.readReg(0, kByte));
    return value;
}

// Sets the write latch with the one-byte command 0x06. One program or erase uses the latch up, so
// this has to come before each of them, and it has no effect while the flash is busy.
void writeEnable(SimDriverHarness& sim)
{
    sim.writeRegs(0, kByte, {0x06000000});
}

// Copies straight from the flash model, past the SPI window, so looking neither disturbs a command
// in progress nor counts as a status read. The caller keeps from + count within the 2 MiB of the
// flash.
std::vector<std::uint8_t> flashBytes(SimDriverHarness& sim, std::uint32_t from, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    sim.driver().withPeriphery(0, [&](SimPeriphery& p) {
        bytes.assign(p.flash().contents().begin() + from, p.flash().contents().begin() + from + count);
    });
    return bytes;
}

} // namespace

// Motor keys are numbered from 1 while the parsed arrays start at 0, so motorStall.2 arrives in
// stallCount[1]. Stuck bits are address:mask pairs parted by spaces, in hexadecimal or decimal.
TEST(SimPeriphery, DescriptionKeys)
{
    std::string error;
    auto d = SimDescription::parse("[b]\nfpgaFlashImage = flash.bin\nsectorEraseMs = 10\nprogramPolls = 0\n"
                                   "flashProtect = true\nflashStuckBits = 0x10:0x81 0x20:1\nmotorStall.2 = 9\n"
                                   "motorCoil.1 = 0x50000\nqorStuck = vacuum|temperature\nqorErrors = 0x404\n"
                                   "qorPulseDrop = 1.5\nqorReservoirFull = yes\n",
                                   error);
    ASSERT_TRUE(d) << error;
    const auto& p = d->boards[0].periphery;
    EXPECT_EQ(p.flash.imageFile, "flash.bin");
    EXPECT_EQ(p.flash.sectorEraseMs, 10);
    EXPECT_EQ(p.flash.programPolls, 0);
    EXPECT_TRUE(p.flash.protect);
    EXPECT_EQ(p.flash.stuckBits, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0x10, 0x81}, {0x20, 1}}));
    EXPECT_EQ(p.motors.stallCount[1], 9u);
    EXPECT_EQ(p.motors.coilFaults[0], 0x50000u);
    EXPECT_TRUE(p.qor.vacuumStuck && p.qor.temperatureStuck && !p.qor.pressureStuck);
    EXPECT_EQ(p.qor.errors, 0x404u);
    EXPECT_DOUBLE_EQ(p.qor.pulseDrop, 1.5);
    EXPECT_TRUE(p.qor.reservoirFull);

    const struct {
        const char* line;
        const char* problem;
    } bad[] = {
        {"flashStuckBits = 0x200000:1", "line 2: flashStuckBits: \"0x200000:1\" is not <address below 0x200000>"},
        {"motorCoil.2 = 1", "line 2: motorCoil.2: 1 has bits outside 16-19"},
        {"qorStuck = level", "line 2: qorStuck: \"level\" is not vacuum, pressure or temperature"},
        {"qorErrors = 0x800", "line 2: qorErrors: 0x800 is outside 0..2047"},
        {"motorStall.3 = 1", "line 2: unknown board key 'motorStall.3'"},
    };
    TempDir dir;
    const std::string big = dir.file("big.bin");
    // One byte more than the flash holds. The temporary stream closes at the end of the statement,
    // so the file has its full size when the parser looks at it.
    std::ofstream(big, std::ios::binary) << std::string(0x200001, 'x');
    EXPECT_FALSE(SimDescription::parse("[b]\nfpgaFlashImage = " + big + "\n", error));
    EXPECT_EQ(error, "line 2: fpgaFlashImage: " + big + " has 2097153 bytes, more than the 2 MiB flash");
    for (const auto& b : bad) {
        EXPECT_FALSE(SimDescription::parse(std::string("[b]\n") + b.line + "\n", error)) << b.line;
        // rfind with position 0 matches only at the start, so each entry needs to give just the
        // beginning of its message.
        EXPECT_EQ(error.rfind(b.problem, 0), 0u) << error;
    }
}

TEST(SimPeriphery, FlashProgramsOnlyWithTheLatchAndWrapsInItsPage)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard("programPolls = 2\n"));
    sim.open(0);
    EXPECT_EQ(status(sim), 0);
    // Without write enable a page program does nothing.
    sim.writeRegs(0, kWordHeld, {0x02000000});
    // Releasing chip select with the last word ends the command. As the latch was never set, the
    // bytes stay at their erased value 0xFF.
    sim.writeRegs(0, kWord, {0x00000000});
    EXPECT_EQ(flashBytes(sim, 0, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    writeEnable(sim);
    EXPECT_EQ(status(sim), 2);
    // Eight bytes from 0x1FC: four at the end of the page, four wrapping to its start.
    sim.writeRegs(0, kWordHeld, {0x020001FC, 0x11223344});
    // The first word of the command is 0x02 with the 24-bit address 0x0001FC. Pages are 256 bytes,
    // so 0x11 to 0x44 fill 0x1FC to 0x1FF and the next four bytes go to 0x100 rather than 0x200.
    sim.writeRegs(0, kWord, {0x55667788});
    // The command is sent once and chip select stays held, so each read below fetches a fresh
    // status byte. With programPolls = 2 two reads show busy and the third shows 0.
    sim.writeRegs(0, kByteHeld, {0x05000000});
    EXPECT_EQ(sim.readReg(0, kByteHeld) & 1, 1u) << "busy for two status reads";
    EXPECT_EQ(sim.readReg(0, kByteHeld) & 1, 1u);
    EXPECT_EQ(sim.readReg(0, kByteHeld), 0u) << "done, the latch used up";
    // A byte count of zero moves no data; the access only releases chip select and so ends the
    // status command.
    sim.writeRegs(0, kEnd, {0});
    EXPECT_EQ(flashBytes(sim, 0x1FC, 4), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(flashBytes(sim, 0x100, 4), (std::vector<std::uint8_t>{0x55, 0x66, 0x77, 0x88}));

    // Programming only clears bits; reading streams from any address.
    writeEnable(sim);
    sim.writeRegs(0, kWordHeld, {0x020001FC});
    // Each stored byte becomes old AND new: 0x11 & 0xF0 = 0x10, 0x22 & 0xF0 = 0x20 and so on.
    sim.writeRegs(0, kWord, {0xF0F0F0F0});
    // The clock is frozen, so it is the status reads themselves that bring the program to its end.
    while (status(sim) & 1) {}
    EXPECT_EQ(flashBytes(sim, 0x1FC, 4), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40}));
    // Reading does not wrap in a page as programming does: from 0xFE it delivers two erased bytes
    // and then 0x55 0x66 from 0x100. The next access goes on with 0x77 0x88.
    sim.writeRegs(0, kWordHeld, {0x030000FE});
    std::vector<std::uint32_t> words;
    sim.readRegs(0, kWordHeld, words, 1);
    EXPECT_EQ(words[0], 0xFFFF5566u);
    EXPECT_EQ(sim.readReg(0, 0x8800), 0x7788u) << "two bytes in the low half, chip select released";
}

TEST(SimPeriphery, EraseIsBusyOnTheClock)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard("sectorEraseMs = 600\n"));
    sim.open(0);
    writeEnable(sim);
    sim.writeRegs(0, kWordHeld, {0x02010000});
    sim.writeRegs(0, kWord, {0});
    // These reads let the page program finish. Otherwise the write enable for the erase would be
    // ignored and the erase would have no latch.
    status(sim);
    status(sim);
    status(sim);
    EXPECT_EQ(flashBytes(sim, 0x10000, 1)[0], 0);
    writeEnable(sim);
    // The address lies inside the sector, not at its start, yet the byte at 0x10000 must be erased
    // too.
    sim.writeRegs(0, kWord, {0xD8010203});
    EXPECT_EQ(status(sim), 1) << "busy, the latch used up";
    writeEnable(sim);
    EXPECT_EQ(status(sim), 1) << "write enable is ignored while busy";
    // Unlike a page program, an erase ends by clock time: still busy at 599 ms, done at 600 ms.
    // The final status of 0 also shows that the write enable sent meanwhile left no latch behind.
    clock.advanceMs(599);
    EXPECT_EQ(status(sim) & 1, 1);
    clock.advanceMs(1);
    EXPECT_EQ(status(sim), 0);
    EXPECT_EQ(flashBytes(sim, 0x10000, 1)[0], 0xFF);
}

// The image file has 3 bytes; the rest of the flash reads as erased. The program writes 00 FF FF
// 00 at address 0, which clears bytes 0 and 3 and leaves 1 and 2 alone, since 0xFF clears no bits.
// The file is read after the harness is gone and then holds the whole 2 MiB, with no temporary
// file left beside it.
TEST(SimPeriphery, FlashImageLoadsAndIsSavedAfterAChange)
{
    TempDir dir;
    const std::string image = dir.file("flash.bin");
    std::ofstream(image, std::ios::binary).write("\x01\x02\x03", 3);
    {
        SimDriverHarness sim(oneBoard("fpgaFlashImage = " + image + "\n"));
        sim.open(0);
        EXPECT_EQ(flashBytes(sim, 0, 4), (std::vector<std::uint8_t>{1, 2, 3, 0xFF}));
        writeEnable(sim);
        sim.writeRegs(0, kWordHeld, {0x02000000});
        sim.writeRegs(0, kWord, {0x00FFFF00});
    }
    std::ifstream in(image, std::ios::binary);
    const std::vector<char> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), 0x200000u);
    EXPECT_EQ(saved[0], 0);
    EXPECT_EQ(saved[1], 2);
    EXPECT_EQ(saved[3], 0);
    EXPECT_FALSE(std::filesystem::exists(image + ".tmp"));
}

TEST(SimPeriphery, MotorMovesAtItsVelocityForItsTime)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard("motorStall.1 = 6\nmotorCoil.1 = 0x40000\n"));
    sim.open(0);
    // Positions are signed and count 1/256 steps, hence the casts and divisions below. Time is
    // given as a number of ticks less one, with 1041666 ticks to the second.
    sim.writeRegs(0, 0x3004C, {256 * 10});    // at 10 steps
    sim.writeRegs(0, 0x30044, {16106});       // about 1000 steps/s
    sim.writeRegs(0, 0x30048, {1041666 - 1}); // for one second
    clock.advanceMs(500);
    const auto half = static_cast<std::int32_t>(sim.readReg(0, 0x3004C));
    EXPECT_NEAR(half / 256.0, 10 + 500, 0.5);
    // Far longer than the move, so a motor that ignored its time would be thousands of steps
    // further on.
    clock.advanceMs(5000);
    EXPECT_NEAR(static_cast<std::int32_t>(sim.readReg(0, 0x3004C)) / 256.0, 10 + 1000, 0.5) << "stops at its time";
    // The low part is the stall count 6 from motorStall.1, and 0x40000 is the coil fault from
    // motorCoil.1. Writing 0 clears the count only, as the fault is a lasting condition of the
    // board.
    EXPECT_EQ(sim.readReg(0, 0x30058), 0x40006u) << "the move stalled; coil 1 open";
    sim.writeRegs(0, 0x30058, {0});
    EXPECT_EQ(sim.readReg(0, 0x30058), 0x40000u) << "a cleared count; the coil is still open";

    // The second motor's registers lie 0x20 above the first's. Its time of 0xFFFFFFFF is zero
    // ticks less one, so it must not be taken for a very long move.
    sim.writeRegs(0, 0x30064, {static_cast<std::uint32_t>(-16106)});
    sim.writeRegs(0, 0x30068, {0xFFFFFFFF}); // no time at all
    clock.advanceMs(1000);
    EXPECT_EQ(sim.readReg(0, 0x3006C), 0u);
}

TEST(SimPeriphery, SolenoidsOpenForTheirOnTime)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard());
    sim.open(0);
    sim.writeRegs(0, 0x3002C, {1041667});    // solenoid 2 for a second
    sim.writeRegs(0, 0x3001C, {0x40000001}); // solenoid 0 until the next write
    // Asks the model itself, since the result depends on the clock at the moment of asking.
    auto open = [&](int solenoid) {
        bool is = false;
        sim.driver().withPeriphery(0, [&](SimPeriphery& p) { is = p.solenoids().open(solenoid); });
        return is;
    };
    EXPECT_TRUE(open(2) && open(0));
    clock.advanceMs(1001);
    EXPECT_FALSE(open(2));
    EXPECT_TRUE(open(0));
    sim.writeRegs(0, 0x3001C, {0xFFFFFFFF});
    EXPECT_FALSE(open(0));
    // The log keeps every write in order, the closing one included. The clock is frozen, so the
    // two writes are exactly the 1001 ms of the advance apart.
    std::vector<SolenoidWrite> log;
    sim.driver().withPeriphery(0, [&](SimPeriphery& p) { log = p.solenoids().log(); });
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].solenoid, 2);
    EXPECT_EQ(log[2].onTime, 0xFFFFFFFFu);
    EXPECT_EQ(log[2].timeMs - log[0].timeMs, 1001);
}

TEST(SimPeriphery, InkUnitControlErrorsAndReadings)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard("qorErrors = 0x205\nqorReservoirFull = true\nqorPulseDrop = 1\n"
                                  "qorStuck = temperature\n"));
    sim.open(0);
    // The description sets errors 0x205; the full reservoir adds bit 12. Writing 0xC004 then sets
    // the two enable bits and clears error bit 2, which leaves 0xC000 + 0x1000 + 0x201 = 0xD201.
    EXPECT_EQ(sim.readReg(0, 0x40010), 0x1205u);
    sim.writeRegs(0, 0x40010, {0xC004});
    EXPECT_EQ(sim.readReg(0, 0x40010), 0xD201u) << "enables as written, error 2 cleared by its 1";
    sim.writeRegs(0, 0x40014, {0xC8640007});
    EXPECT_EQ(sim.readReg(0, 0x40014), 0xC8640007u);

    // Set-points and readings count 1/512 units. The readings climb from 0 at a fixed rate and
    // stop at the set-point: vacuum is at 5 after one second, and after six it would be at 30 but
    // holds at 8103, about 15.8.
    sim.writeRegs(0, 0x48110, {8103});     // vacuum, 5 inches of water per second
    sim.writeRegs(0, 0x48150, {3 * 512});  // pressure, 2 psi per second
    sim.writeRegs(0, 0x48190, {40 * 512}); // temperature: stuck at 25
    clock.advanceMs(1000);
    EXPECT_EQ(sim.readReg(0, 0x48114), 5u * 512);
    EXPECT_EQ(sim.readReg(0, 0x48154), 2u * 512);
    clock.advanceMs(5000);
    EXPECT_EQ(sim.readReg(0, 0x48114), 8103u);
    EXPECT_EQ(sim.readReg(0, 0x48154), 3u * 512);
    EXPECT_EQ(sim.readReg(0, 0x48194), 25u * 512);
    EXPECT_EQ(sim.readReg(0, 0x48110), 8103u) << "set-points read back";
    // The pressure falls at the write itself, from 3 to 2 psi by qorPulseDrop, and as the clock
    // stands still it cannot climb back before it is read.
    sim.writeRegs(0, 0x30034, {2343750}); // a pressure pulse lets 1 psi out
    EXPECT_EQ(sim.readReg(0, 0x48154), 2u * 512);
    sim.writeRegs(0, 0x30034, {0xFFFFFFFF}); // closing lets nothing out
    EXPECT_EQ(sim.readReg(0, 0x48154), 2u * 512);
    // A value set from the hardware side takes precedence over the stuck reading of 25.
    sim.driver().setReg(0, 0x48194, 30 * 512); // the hardware's own reading
    EXPECT_EQ(sim.readReg(0, 0x48194), 30u * 512);
}

TEST(SimPeriphery, RestartEndsOperationsAndKeepsTheFlashAndShafts)
{
    FrozenClock clock;
    SimDriverHarness sim(oneBoard("flashEraseStuck = true\n"));
    sim.open(0);
    writeEnable(sim);
    sim.writeRegs(0, kWordHeld, {0x02000000});
    sim.writeRegs(0, kWord, {0x12345678});
    sim.writeRegs(0, 0x3006C, {256 * 7});
    writeEnable(sim);
    // The erase goes to another sector than the word programmed at address 0, so that word must
    // survive both the erase and the restart.
    sim.writeRegs(0, kWord, {0xD8010000});
    clock.advanceMs(60000);
    EXPECT_EQ(status(sim) & 1, 1) << "the erase never ends";

    // Takes the board down and up again. What belongs to a running operation is lost, while what
    // is physical, the flash contents and the shaft position, remains.
    sim.driver().callClassInstaller(0, false);
    sim.driver().callClassInstaller(0, true);
    EXPECT_EQ(status(sim), 0) << "a power cycle ends it";
    EXPECT_EQ(flashBytes(sim, 0, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(sim.readReg(0, 0x3006C), 256u * 7) << "the shaft stays where it is";
}
