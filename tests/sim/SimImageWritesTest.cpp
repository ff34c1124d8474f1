// Image writes as the boards take them: DMA gating, the bounded FIFO and its count, pacing by printed dots or a
// byte rate, writes that never finish, cancel, and the capture of what was taken.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <numeric>
#include <random>
#include <thread>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

constexpr std::uint32_t kUnderrun = 1u << 24;
constexpr std::uint32_t kPageActive = 1u << 4;

struct ImageBoard {
    explicit ImageBoard(ImageWriteMode mode, std::uint32_t fifoEntries = 1023, std::uint32_t entryBytes = 1024)
        : sim(describe(mode, fifoEntries, entryBytes))
    {
        sim.open(0);
    }
    SimDescription describe(ImageWriteMode mode, std::uint32_t fifoEntries, std::uint32_t entryBytes)
    {
        auto description = SimDescription::defaultMachine();
        auto& board = description.boards[0];
        board.imageWrites = mode;
        board.fifoEntries = fifoEntries;
        board.fifoEntryBytes = entryBytes;
        board.bytesPerDot = 100;
        board.imageByteRate = 1000;
        board.captureFile = dir.file("board0.bin");
        board.passCountFile = dir.file("passes");
        return description;
    }
    // The board keeps each written buffer, as a writer must until its write has completed or is gone.
    port::IoResult write(std::vector<std::uint8_t> data)
    {
        const std::vector<std::uint8_t>& kept = written.emplace_back(std::move(data));
        return sim.driver().writeImageData(sim.handle(0), kept.data(), static_cast<std::uint32_t>(kept.size()));
    }
    void setDma(bool on) { sim.writeRegs(0, 0xB0000, {on ? 0x21u : 0x0u}); }
    std::uint32_t fifoCount() { return sim.readReg(0, 0xA0008) & 0x3FF; }
    std::uint32_t levels() { return sim.readReg(0, 0x1000C); }
    Done cancel()
    {
        return SimDriverHarness::finish(
            sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_CANCEL_IMAGE_XFER, nullptr, 0, nullptr, 0));
    }
    std::string captured() const
    {
        std::ifstream in(dir.file("board0.bin"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::list<std::vector<std::uint8_t>> written; // outlives the simulator, which may still read it
    TempDir dir;                                  // before the simulator, which writes the capture into it
    SimDriverHarness sim;
};

std::vector<std::uint8_t> pattern(std::size_t bytes, std::uint8_t first)
{
    std::vector<std::uint8_t> data(bytes);
    std::iota(data.begin(), data.end(), first);
    return data;
}

std::string text(const std::vector<std::uint8_t>& data)
{
    return {data.begin(), data.end()};
}

bool stillPending(port::IoResult& result)
{
    return result.pending && !result.pending->wait(0);
}

} // namespace

TEST(SimImageWrites, DmaModeTakesDataOnlyWhileTheImageDmaIsOn)
{
    ImageBoard board(ImageWriteMode::Dma);
    const auto first = pattern(3000, 1);
    auto held = board.write(first);
    ASSERT_EQ(held.systemError, port::kErrorIoPending);
    EXPECT_TRUE(stillPending(held));
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 0u);
    EXPECT_EQ(board.fifoCount(), 0u);

    board.setDma(true);
    const Done done = SimDriverHarness::finish(std::move(held));
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 3000u);
    EXPECT_EQ(board.fifoCount(), 2u); // whole entries of 1024 bytes

    board.setDma(false);
    auto second = board.write(pattern(500, 9));
    EXPECT_TRUE(stillPending(second));
    EXPECT_EQ(board.cancel().systemError, 0u);
    EXPECT_EQ(SimDriverHarness::finish(std::move(second)).systemError, port::kErrorOperationAborted);
    EXPECT_EQ(board.fifoCount(), 0u);
    EXPECT_EQ(board.captured(), text(first));
}

// A pass is what follows the head data DMA turned on: its writes count once, however many, and a turn-on that no
// data follows (a pass stopped before its first bytes) counts none. Data waiting for the DMA counts when it is taken.
TEST(SimImageWrites, PassesAreCountedByTheDmaTurnedOnThatDataFollows)
{
    ImageBoard immediate(ImageWriteMode::Immediate);
    const auto passes = [](ImageBoard& board) { return board.sim.driver().imagePassesReceived(0); };
    immediate.setDma(true);
    EXPECT_EQ(SimDriverHarness::finish(immediate.write(pattern(100, 1))).systemError, 0u);
    EXPECT_EQ(SimDriverHarness::finish(immediate.write(pattern(200, 2))).systemError, 0u);
    EXPECT_EQ(passes(immediate), 1u) << "two writes of one pass";
    immediate.setDma(false);
    immediate.setDma(true);
    EXPECT_EQ(passes(immediate), 1u) << "no data after the turn-on";
    immediate.setDma(true);
    EXPECT_EQ(SimDriverHarness::finish(immediate.write(pattern(50, 3))).systemError, 0u);
    EXPECT_EQ(passes(immediate), 2u);

    ImageBoard dma(ImageWriteMode::Dma);
    auto held = dma.write(pattern(3000, 4));
    EXPECT_EQ(passes(dma), 0u) << "nothing taken before the DMA is on";
    dma.setDma(true);
    EXPECT_EQ(SimDriverHarness::finish(std::move(held)).bytes, 3000u);
    EXPECT_EQ(passes(dma), 1u);
    std::ifstream written(dma.dir.file("passes"));
    std::uint64_t filed = 0;
    EXPECT_TRUE(written >> filed);
    EXPECT_EQ(filed, 1u) << "the count as written for another process";
}

TEST(SimImageWrites, FiringModeFifoFillsToItsSizeAndPrintedDotsEmptyIt)
{
    ImageBoard board(ImageWriteMode::Firing, 2, 1000); // 2000 bytes of FIFO, 100 bytes per dot
    auto& sim = board.sim;
    sim.setIrqMask(0, kUnderrun, 0);
    sim.writeRegs(0, 0x20000, {0x1}); // encoder dots
    sim.writeRegs(0, 0x20024, {1});   // page from the first dot, no page length
    board.setDma(true);

    const auto a = pattern(2500, 0);
    auto writeA = board.write(a);
    EXPECT_TRUE(stillPending(writeA));
    EXPECT_EQ(board.fifoCount(), 2u);
    EXPECT_EQ(sim.driver().imageBytesReceived(0), 2000u);

    sim.driver().advanceEncoder(0, 1);  // the page starts
    sim.driver().advanceEncoder(0, 10); // 1000 bytes printed make room for the rest
    EXPECT_EQ(SimDriverHarness::finish(std::move(writeA), 0).bytes, 2500u);
    EXPECT_EQ(board.fifoCount(), 1u);
    sim.driver().advanceEncoder(0, 15); // exactly what is left
    EXPECT_EQ(board.fifoCount(), 0u);
    EXPECT_EQ(board.levels() & kUnderrun, 0u);

    sim.driver().advanceEncoder(0, 1); // a dot with nothing to print
    EXPECT_EQ(board.levels() & kUnderrun, kUnderrun);
    const auto b = pattern(300, 77);
    EXPECT_EQ(SimDriverHarness::finish(board.write(b), 0).systemError, 0u);
    EXPECT_EQ(board.levels() & kUnderrun, 0u) << "data in the FIFO ends the under-run";

    std::uint32_t fired = 0;
    const Done notify = SimDriverHarness::finish(sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_IRQ_NOTIFY,
                                                                            &kUnderrun, 4, &fired, 4),
                                                 0);
    EXPECT_EQ(notify.systemError, 0u);
    EXPECT_EQ(fired, kUnderrun);
    EXPECT_EQ(board.captured(), text(a) + text(b));
}

TEST(SimImageWrites, NoUnderrunWithoutDmaOrOutsideThePage)
{
    ImageBoard board(ImageWriteMode::Firing);
    auto& sim = board.sim;
    sim.writeRegs(0, 0x20000, {0x1});
    sim.writeRegs(0, 0x20020, {0x2000000});
    sim.writeRegs(0, 0x20024, {5, 3}); // page on dots 6..8
    board.setDma(true);
    sim.driver().advanceEncoder(0, 5);
    EXPECT_EQ(board.levels() & (kUnderrun | kPageActive), kPageActive);
    board.setDma(false);
    sim.driver().advanceEncoder(0, 1);
    EXPECT_EQ(board.levels() & kUnderrun, 0u);
    board.setDma(true);
    sim.driver().advanceEncoder(0, 1);
    EXPECT_EQ(board.levels() & kUnderrun, kUnderrun);
    board.setDma(false);
    EXPECT_EQ(board.levels() & kUnderrun, 0u) << "DMA off ends the under-run";
}

TEST(SimImageWrites, RateModeEmptiesTheFifoAtItsByteRateAndWakesAWaiter)
{
    FrozenClock clock;
    ImageBoard board(ImageWriteMode::Rate, 1, 1024); // 1024 bytes of FIFO, 1000 bytes per second
    board.setDma(true);
    auto result = board.write(pattern(3072, 5));
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 1024u);
    clock.advanceMs(1000);
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 2024u);
    EXPECT_TRUE(stillPending(result));

    Done done;
    std::thread waiter([&] { done = SimDriverHarness::finish(std::move(result)); });
    clock.advanceMs(1048);
    waiter.join();
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 3072u);
    EXPECT_EQ(board.captured(), text(pattern(3072, 5)));
}

TEST(SimImageWrites, NeverModeHoldsWritesUntilCancelOrClose)
{
    ImageBoard board(ImageWriteMode::Never);
    board.setDma(true);
    auto first = board.write(pattern(100, 0));
    auto second = board.write(pattern(100, 0));
    EXPECT_TRUE(stillPending(first));
    EXPECT_EQ(board.sim.driver().pendingRequests(0), 2);
    EXPECT_EQ(board.cancel().systemError, 0u);
    EXPECT_EQ(SimDriverHarness::finish(std::move(first)).systemError, port::kErrorOperationAborted);
    EXPECT_EQ(SimDriverHarness::finish(std::move(second)).systemError, port::kErrorOperationAborted);

    auto third = board.write(pattern(100, 0));
    board.sim.driver().close(board.sim.handle(0));
    EXPECT_EQ(SimDriverHarness::finish(std::move(third)).systemError, port::kErrorOperationAborted);
    board.sim.open(0);
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 0u);
    EXPECT_EQ(board.captured(), "");
}

TEST(SimImageWrites, CancelMidWriteKeepsWhatWasTakenAndEmptiesTheFifo)
{
    ImageBoard board(ImageWriteMode::Firing, 1, 1000);
    board.setDma(true);
    const auto data = pattern(4000, 3);
    auto result = board.write(data);
    EXPECT_EQ(board.fifoCount(), 1u);
    EXPECT_EQ(board.cancel().systemError, 0u);
    EXPECT_EQ(SimDriverHarness::finish(std::move(result)).systemError, port::kErrorOperationAborted);
    EXPECT_EQ(board.fifoCount(), 0u);
    EXPECT_EQ(board.captured(), text({data.begin(), data.begin() + 1000}));

    // The next transfer starts from an empty FIFO.
    EXPECT_EQ(SimDriverHarness::finish(board.write(pattern(500, 0)), 0).systemError, 0u);
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 1500u);
}

TEST(SimImageWrites, AWriteItsOwnerGaveUpOnIsNeverRead)
{
    ImageBoard board(ImageWriteMode::Dma);
    {
        auto data = std::make_unique<std::vector<std::uint8_t>>(pattern(64, 0));
        auto result = board.write(*data);
        EXPECT_TRUE(stillPending(result));
    } // the pending request and then the buffer are gone
    board.setDma(true);
    EXPECT_EQ(board.sim.driver().imageBytesReceived(0), 0u);
    EXPECT_EQ(board.sim.driver().pendingRequests(0), 0);
    EXPECT_EQ(board.captured(), "");
}

// The drops of what a board takes, per jet group: each stream word is one jet slot, the slots take their groups in
// turn from the description, and the host's turning the image DMA on starts the stream at the first slot again.
// Counted against a slot-by-slot reading of the same stream, with the stream written in pieces that split words.
TEST(SimImageWrites, TheDropsOfTheDataTakenAreCountedPerJetGroup)
{
    struct Case {
        std::vector<std::uint8_t> groups;
        int bits;
        ImageWriteMode mode;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 1, ImageWriteMode::Immediate}, // two slots of each wax in turn
        {{0, 0, 1, 1}, 1, ImageWriteMode::Dma},
        {{0, 1, 2}, 1, ImageWriteMode::Immediate},          // an odd cycle: no two slots counted together
        {{1, 1, 0, 0, 3, 3}, 2, ImageWriteMode::Immediate}, // two-bit drop levels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups.size() << " slots, " << c.bits << " bits");
        auto description = SimDescription::defaultMachine();
        description.boards[0].imageWrites = c.mode;
        description.boards[0].dotGroups = c.groups;
        description.boards[0].dotBits = c.bits;
        SimDriverHarness sim(description);
        sim.open(0);

        std::mt19937 random(7);
        std::array<std::uint64_t, 4> expected{};
        std::list<std::vector<std::uint8_t>> kept;
        // Two streams of whole words; the first ends in the middle of the slot cycle.
        for (const std::size_t words : {std::size_t(1001), std::size_t(2560)}) {
            sim.writeRegs(0, 0xB0000, {0x21});
            std::vector<std::uint8_t> stream(words * 4);
            for (auto& byte : stream)
                byte = static_cast<std::uint8_t>(random() & (random() & 1 ? 0xFF : 0x11));
            for (std::size_t w = 0; w < words; ++w) {
                std::uint32_t word = 0;
                std::memcpy(&word, stream.data() + 4 * w, 4);
                const std::uint32_t mask = c.bits == 2 ? 3u : 1u;
                for (int pixel = 0; pixel < 32 / c.bits; ++pixel)
                    if ((word >> (pixel * c.bits)) & mask)
                        ++expected[c.groups[w % c.groups.size()]];
            }
            // Pieces of 1, 7, 13 and 4099 bytes in turn: words split across writes.
            for (std::size_t at = 0, piece = 0; at < stream.size(); ++piece) {
                const std::size_t sizes[] = {1, 7, 13, 4099};
                const std::size_t n = std::min(sizes[piece % 4], stream.size() - at);
                const auto& data = kept.emplace_back(stream.begin() + std::ptrdiff_t(at),
                                                     stream.begin() + std::ptrdiff_t(at + n));
                const Done done = SimDriverHarness::finish(sim.driver().writeImageData(sim.handle(0), data.data(),
                                                                                       static_cast<std::uint32_t>(n)),
                                                           0);
                ASSERT_EQ(done.systemError, 0u);
                at += n;
            }
        }
        EXPECT_EQ(sim.driver().groupDrops(0), expected);
        EXPECT_EQ(sim.driver().groupDrops(1), (std::array<std::uint64_t, 4>{}));
    }
}
