// Register semantics of the simulated boards, driven with raw register requests.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// A configuration that fails to load is reported with its error and replaced by a default
// description, so the test goes on without dereferencing an empty optional.
SimDescription loadConfig(const std::string& name)
{
    std::string error;
    auto description = SimDescription::load(configPath(name), error);
    EXPECT_TRUE(description) << error;
    return description ? *description : SimDescription{};
}

} // namespace

TEST(SimRegisters, PlainRegistersReadBackWhatWasWrittenAndPowerOnValuesOtherwise)
{
    auto description = SimDescription::defaultMachine();
    description.boards[0].powerOnRegisters[0x40000] = 0x55;
    SimDriverHarness sim(description);
    sim.open(0);

    EXPECT_EQ(sim.readReg(0, 0x20004), 0u);    // never written
    EXPECT_EQ(sim.readReg(0, 0x40000), 0x55u); // override from the description
    // The three words go to 0x20018, 0x2001C and 0x20020. The read below starts one register
    // earlier and ends one later, so the zeros at both ends show that the write did not spill
    // over.
    ASSERT_EQ(sim.writeRegs(0, 0x20018, {7, 8, 9}).systemError, 0u);
    std::vector<std::uint32_t> values;
    const Done done = sim.readRegs(0, 0x20014, values, 5);
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 20u);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 7, 8, 9, 0}));

    // The log decodes both requests, with the words moved.
    const auto writes = sim.logOf(RequestKind::WriteRegs);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].code, port::IOCTL_TOLM_WRITE_REGS);
    EXPECT_EQ(writes[0].address, 0x20018u);
    EXPECT_EQ(writes[0].byteCount, 12u);
    EXPECT_EQ(writes[0].data, (std::vector<std::uint32_t>{7, 8, 9}));
    const auto reads = sim.logOf(RequestKind::ReadRegs);
    // The two single reads at the start went through the driver as requests too, so the five-word
    // read is the third record.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[2].address, 0x20014u);
    EXPECT_EQ(reads[2].data, values);
    EXPECT_EQ(reads[2].systemError, 0u);
    EXPECT_EQ(reads[2].board, 0);
}

TEST(SimRegisters, VersionWordsComeFromTheDescriptionAndIgnoreWrites)
{
    SimDriverHarness sim(loadConfig("mixed.sim"));
    sim.open(0);
    sim.open(2);
    // The write succeeds although the words cannot change, so a host writing over them sees no
    // error; only the values read back show that it had no effect.
    ASSERT_EQ(sim.writeRegs(0, 0x0, {0, 0, 0}).systemError, 0u);
    std::vector<std::uint32_t> words;
    sim.readRegs(0, 0x0, words, 3);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x00010203, 0x7E42329E, 0x11223344}));
    EXPECT_EQ(sim.readReg(0, 0x80010), 0x00040600u);
    EXPECT_EQ(sim.readReg(2, 0x8), 1u);
    EXPECT_EQ(sim.readReg(2, 0x80014), 0x7E410A40u);
    EXPECT_EQ(sim.driver().writtenReg(0, 0x8), 0u); // the write was taken, and kept apart
}

TEST(SimRegisters, ChainInputFollowsBit23OfTheUpstreamBoard)
{
    // Cabled 2 -> 0 -> 1, discovered 0, 1, 2: the walk of the chain numbering, step by step.
    SimDriverHarness sim(loadConfig("scrambled.sim"));
    // Every board is opened because its registers can be reached only through a handle.
    for (int b = 0; b < 3; ++b)
        sim.open(b);
    // Bit 24 of 0x20000 is the chain input, which the board upstream controls.
    auto input = [&](int b) { return (sim.readReg(b, 0x20000) >> 24) & 1; };
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(input(b), 0u) << "board " << b << " before any board drives";
    // 0xC00000 sets bits 22 and 23. Only bit 23 drives the board downstream; 0x400000, written
    // later, leaves bit 22 set and stops driving.
    for (int b = 0; b < 3; ++b)
        sim.writeRegs(b, 0x20000, {0xC00000});
    EXPECT_EQ(input(0), 1u);
    EXPECT_EQ(input(1), 1u);
    EXPECT_EQ(input(2), 0u); // the chain's head
    // Board 2 feeds board 0, so only that input falls. Board 1 still reads 1 because it follows
    // board 0's own bit 23, not what board 0 receives.
    sim.writeRegs(2, 0x20000, {0x400000});
    EXPECT_EQ(input(0), 0u);
    EXPECT_EQ(input(1), 1u);
    sim.writeRegs(0, 0x20000, {0x400000});
    EXPECT_EQ(input(1), 0u);
    // Bit 24 never reads back what the host wrote there.
    sim.writeRegs(1, 0x20000, {0x1000000});
    // Board 0 no longer drives, so board 1 reads 0 even though it has just written a 1 to this
    // bit.
    EXPECT_EQ(sim.readReg(1, 0x20000), 0u);
}

TEST(SimRegisters, PhantomUpstreamAlwaysDrivesTheChainInput)
{
    SimDriverHarness sim(loadConfig("broken-chain.sim"));
    sim.open(2);
    // No board has written anything and only this one is open, so the set input can only come from
    // the described upstream.
    EXPECT_EQ(sim.readReg(2, 0x20000), 1u << 24);
    sim.writeRegs(2, 0x20000, {0x400000});
    // Bit 22 as written plus the input bit 24: 0x400000 + 0x1000000.
    EXPECT_EQ(sim.readReg(2, 0x20000), 0x1400000u);
}

TEST(SimRegisters, HeadBusyBitCountsStatusReadsAfterEachHeadWrite)
{
    auto description = SimDescription::defaultMachine();
    description.boards[0].busyReadsAfterWrite = 2;
    SimDriverHarness sim(description);
    sim.open(0);
    // Address 0x80004 takes a control value on writing and gives the status on reading, so the two
    // are kept apart and writtenReg is the way to see the former.
    ASSERT_EQ(sim.writeRegs(0, 0x80004, {0x80}).systemError, 0u);
    EXPECT_EQ(sim.readReg(0, 0x80004), 0u); // the written control value is not the status
    EXPECT_EQ(sim.driver().writtenReg(0, 0x80004), 0x80u);

    // With busyReadsAfterWrite = 2, a head write makes the next two status reads return the busy
    // bit, value 2, and the third return 0.
    sim.writeHead(0, port::kHeadSpace32, 100, {1, 2});
    sim.writeHead(0, port::kHeadSpace32, 100, {}); // the zero-length prelude does not restart the count
    EXPECT_EQ(sim.readReg(0, 0x80004), 2u);
    EXPECT_EQ(sim.driver().reg(0, 0x80004), 2u); // peeking does not count
    EXPECT_EQ(sim.readReg(0, 0x80004), 2u);
    EXPECT_EQ(sim.readReg(0, 0x80004), 0u);
    // A status read inside a longer request counts too.
    sim.writeHead(0, port::kHeadSpace32, 100, {3});
    std::vector<std::uint32_t> words;
    // The status register is the second of the three words read, so this request uses up one of
    // the two busy reads and leaves one for the single reads after it.
    sim.readRegs(0, 0x80000, words, 3);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(sim.readReg(0, 0x80004), 2u);
    EXPECT_EQ(sim.readReg(0, 0x80004), 0u);
}

TEST(SimRegisters, WaveAmpFaultBitIsTheHardwaresOnRead)
{
    SimDriverHarness sim;
    sim.open(0);
    // Bit 10, 0x400, is missing when read back although it was written as 1: 0xFFFFFFFE becomes
    // 0xFFFFFBFE. Only setWaveAmpFault can make it read as 1, and then it does so without another
    // write.
    sim.writeRegs(0, 0x90000, {0xFFFFFFFE});
    EXPECT_EQ(sim.readReg(0, 0x90000), 0xFFFFFBFEu);
    sim.writeRegs(0, 0x90000, {0xC01F});
    EXPECT_EQ(sim.readReg(0, 0x90000), 0xC01Fu & ~0x400u);
    sim.driver().setWaveAmpFault(0, true);
    EXPECT_EQ(sim.readReg(0, 0x90000), 0xC01Fu | 0x400u);
}

TEST(SimRegisters, DotCounterIsWritableAndDrivenByTheEncoder)
{
    SimDriverHarness sim;
    sim.open(0);
    // The written value is the starting point and the encoder adds to it: 1000 + 250 = 1250, and
    // then 1250 - 1251 = -1, which is 0xFFFFFFFF.
    sim.writeRegs(0, 0x2002C, {1000});
    sim.driver().advanceEncoder(0, 250);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 1250u);
    sim.driver().advanceEncoder(0, -1251);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 0xFFFFFFFFu); // a u32 counter wraps
}

TEST(SimRegisters, InterruptStatusIsTheSourceLevels)
{
    SimDriverHarness sim;
    sim.open(1);
    // The masks are left alone here, as the status shows the levels whether or not a source is
    // selected for interrupts. Sources 4 and 24 give 0x10 + 0x1000000.
    sim.driver().setSourceLevel(1, 4, true);
    sim.driver().setSourceLevel(1, 24, true);
    sim.writeRegs(1, 0x1000C, {0}); // status is read-only
    EXPECT_EQ(sim.readReg(1, 0x1000C), 0x1000010u);
    sim.driver().setSourceLevel(1, 4, false);
    EXPECT_EQ(sim.readReg(1, 0x1000C), 0x1000000u);
}

TEST(SimRegisters, FifoCountGrowsWithImageDataAndEmptiesOnCancel)
{
    auto description = SimDescription::defaultMachine();
    description.boards[0].fifoEntryBytes = 1024;
    SimDriverHarness sim(description);
    sim.open(0);
    std::vector<std::uint8_t> data(5000, 0xA5);
    const Done done = SimDriverHarness::finish(sim.driver().writeImageData(sim.handle(0), data.data(), 5000));
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 5000u);
    // Only whole entries count: 5000 / 1024 is 4, with 904 bytes over.
    EXPECT_EQ(sim.readReg(0, 0xA0008) & 0x3FF, 4u);
    // 2 MiB more brings the sum to 2052 entries. The count must stop at 1023; a plain cut to ten
    // bits would wrap round to 4.
    std::vector<std::uint8_t> big(2u << 20);
    SimDriverHarness::finish(
        sim.driver().writeImageData(sim.handle(0), big.data(), static_cast<std::uint32_t>(big.size())));
    EXPECT_EQ(sim.readReg(0, 0xA0008), 1023u); // ten bits at most
    SimDriverHarness::finish(
        sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_CANCEL_IMAGE_XFER, nullptr, 0, nullptr, 0));
    EXPECT_EQ(sim.readReg(0, 0xA0008), 0u);
    // Cancelling empties the FIFO but does not take anything off the total of bytes received.
    EXPECT_EQ(sim.driver().imageBytesReceived(0), 5000u + big.size());
}

TEST(SimRegisters, RestartResetsRegistersAndKeepsHeadMemory)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.writeRegs(0, 0x20030, {1});
    sim.writeHead(0, port::kHeadSpace32, 2048, {46});
    sim.setIrqMask(0, 0x10, 0x10);
    sim.driver().setSourceLevel(0, 6, true);
    // The board is closed before it is restarted and opened afresh afterwards, so the reads below
    // use a new handle.
    sim.driver().close(sim.handle(0));

    // The pair with false takes the board down and the pair with true brings it back. Registers
    // and interrupt masks then return to their power-on values.
    ASSERT_EQ(sim.driver().setClassInstallParams(0, false), 0u);
    ASSERT_EQ(sim.driver().callClassInstaller(0, false), 0u);
    ASSERT_EQ(sim.driver().setClassInstallParams(0, true), 0u);
    ASSERT_EQ(sim.driver().callClassInstaller(0, true), 0u);

    sim.open(0);
    EXPECT_EQ(sim.readReg(0, 0x20030), 0u);
    EXPECT_EQ(sim.readReg(0, 0x0), 0x00010203u);
    EXPECT_EQ(sim.driver().irqMask(0, true), 0u);
    EXPECT_EQ(sim.readReg(0, 0x1000C), 0x40u); // the outside world's levels stay
    // Head memory is not part of the register reset, so the word written before the restart is
    // still there.
    std::vector<std::uint32_t> words;
    sim.readHead(0, port::kHeadSpace32, 2048, words, 1);
    EXPECT_EQ(words[0], 46u);
}
