// Brantor waveform formatting, read back as the hardware reads it: the board's wave generator turns each
// word's low half into drive levels every 15 ns, the head sequences on the words' clock bits.

#include "BrantorFixture.h"
#include "heads/BrantorWaveFormat.h"
#include "heads/ProvisionMask.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tolm::test {
namespace {

using namespace brantorwave;

constexpr float us(double microseconds)
{
    return static_cast<float>(microseconds * 1e-6);
}

// A VPP trapezoid: up to `volts` in 1 us, held 2 us, down in 1 us.
WaveShape trapezoid(float volts)
{
    WaveShape shape;
    shape.segments = {{us(1.0), volts, 0, 0, 255}, {us(3.0), volts, 0, 0, 255}, {us(4.0), 0.0F, 0, 0, 255}};
    return shape;
}

// The drive level the knots ask for at time t (us), VPP rail.
double knotLevel(const WaveShape& shape, double t)
{
    double t0 = 0, v0 = 0;
    for (const WaveSegment& seg : shape.segments) {
        const double t1 = static_cast<double>(seg.time) * 1e6;
        if (t <= t1)
            return v0 + (t - t0) * (static_cast<double>(seg.volts) - v0) / (t1 - t0);
        t0 = t1;
        v0 = seg.volts;
    }
    return 0;
}

int clocksOf(const std::vector<std::uint32_t>& out, std::int32_t count)
{
    int clocks = 0;
    for (std::int32_t j = 0; j + 1 < count; ++j)
        clocks += (out[static_cast<std::size_t>(j)] & kClock) ? 1 : 0;
    return clocks;
}

struct Formatted {
    BrantorFormatted result;
    std::vector<std::uint32_t> words;
    std::string output;
};

Formatted format(const WaveShape& shape, BrantorFormatting how = {})
{
    Formatted f;
    f.words.assign(static_cast<std::size_t>(how.capacity) + 1, 0xDEADBEEF);
    f.output = captureStdout([&] { f.result = formatBrantorWave(shape, how, f.words); });
    return f;
}

TEST(BrantorWaveFormat, DriveLevelsFollowTheKnotsAndTheHeadGetsItsClocks)
{
    const WaveShape shape = trapezoid(30.0F);
    const Formatted f = format(shape, {1.0, 1.0, 4096, false});
    ASSERT_EQ(f.result.status, 0);
    const std::int32_t count = f.result.count;
    ASSERT_GT(count, 267);
    for (std::int32_t j = 0; j < 267; ++j) {
        const std::uint32_t word = f.words[static_cast<std::size_t>(j)];
        const double volts = (word & 0xFF) / 5.1;
        EXPECT_NEAR(volts, knotLevel(shape, j * 0.015), 1.0 / 5.1) << "word " << j;
        EXPECT_EQ((word >> 8) & 0xFF, 0u);
    }
    EXPECT_EQ(f.words[static_cast<std::size_t>(count - 1)], kEndWord);
    if (count % 2 == 1) {
        EXPECT_EQ(f.words[static_cast<std::size_t>(count)], 0u);
    }
    EXPECT_EQ(clocksOf(f.words, count), kTargetClocks);
    EXPECT_EQ(f.result.clocks, kTargetClocks);
    // The short pulse is brought to its clocks with fill clocks, one line printed for each.
    int fills = 0;
    for (std::int32_t j = 0; j + 1 < count; ++j)
        fills += f.words[static_cast<std::size_t>(j)] == kFillClock ? 1 : 0;
    EXPECT_GT(fills, 0);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = f.output.find("+15nS", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(fills));
}

TEST(BrantorWaveFormat, OldHeadDataGetsElevenExtraClocksAfterThePulse)
{
    const Formatted recent = format(trapezoid(20.0F), {1.0, 1.0, 4096, false});
    const Formatted old = format(trapezoid(20.0F), {1.0, 1.0, 4096, true});
    // The pulse ends where its drive words end; the old data's clocks follow right there.
    std::size_t end = 0;
    while (recent.words[end] != kFillClock && recent.words[end] != kEndWord)
        ++end;
    for (std::size_t j = 0; j < end; ++j)
        ASSERT_EQ(old.words[j] & 0xFFFF, recent.words[j] & 0xFFFF) << j;
    for (std::size_t j = end; j < end + 11; ++j)
        EXPECT_EQ(old.words[j], kOldDataClock) << j;
    EXPECT_NE(old.words[end + 11], kOldDataClock);
    EXPECT_EQ(clocksOf(old.words, old.result.count), kTargetClocks);
}

TEST(BrantorWaveFormat, ANormRegionStartingEarlyMarksTheInstructionsBackToItsFirstDisconnect)
{
    WaveShape shape;
    shape.segments = {{us(1.0), 20.0F, 0, 0, 255}, {us(2.0), 20.0F, 0, 0, 0}, {us(3.0), 0.0F, 0, 0, 255}};
    shape.normSegments = {{-30.0, {100.0}}};
    const Formatted f = format(shape);
    ASSERT_EQ(f.result.status, 0);
    // The region starts at 1 us; word 67 (1.005 us) is the first inside it, and the disconnect 30 ns before
    // the start reaches back two instructions and one more.
    EXPECT_EQ(f.words[63] & kNorm, 0u);
    for (std::size_t j = 64; j <= 67; ++j)
        EXPECT_NE(f.words[j] & kNorm, 0u) << j;
    EXPECT_EQ(f.words[64] & (kClock | kRequired), kClock | kRequired);
    EXPECT_EQ(f.words[66] & kClock, 0u);
    EXPECT_EQ(f.words[67] & kClock, 0u);
}

// A region whose first disconnect lies 1.5 us before its start, the disconnects 10 ns apart: reaching back, the
// walk passes all 64 of the region's disconnects before it comes to the region's start. Past the last one the
// instructions keep the plain clock the walk gives every instruction past the table.
TEST(BrantorWaveFormat, ReachingBackPastTheLastDisconnectOfARegionGivesPlainClocks)
{
    WaveShape shape;
    shape.segments = {{us(2.0), 20.0F, 0, 0, 255}, {us(3.0), 20.0F, 0, 0, 0}, {us(4.0), 0.0F, 0, 0, 255}};
    shape.normSegments = {{-1500.0, {10.0}}};
    const Formatted f = format(shape);
    ASSERT_EQ(f.result.status, 0);
    // Word 134 (2.01 us) is the first inside the region; the disconnect 1.5 us before the start reaches back 100
    // instructions and one more, to word 33. Word 33 opens the region, words 34 to 97 pass its 64 disconnects.
    constexpr std::size_t kOpens = 33, kLastDisconnect = 97, kFirstInside = 134;
    EXPECT_EQ(f.words[kOpens - 1] & kNorm, 0u);
    for (std::size_t j = kOpens; j <= kFirstInside; ++j) {
        EXPECT_NE(f.words[j] & kNorm, 0u) << j;
        EXPECT_NE(f.words[j] & kClock, 0u) << j;
        EXPECT_EQ((f.words[j] & kRequired) != 0, j <= kLastDisconnect) << j;
    }
    EXPECT_EQ(clocksOf(f.words, f.result.count), f.result.clocks);
    EXPECT_EQ(f.result.clocks, kTargetClocks);
}

TEST(BrantorWaveFormat, ANormRegionWithoutDelaysIsRefused)
{
    WaveShape shape = trapezoid(20.0F);
    shape.segments[1].normRegion = 0;
    const Formatted f = format(shape);
    EXPECT_EQ(f.result.status, -1);
    EXPECT_EQ(f.output, "CBrantor::formatWaveformForHW():error: ...........normSeg 0 delays invalid.\n");
}

TEST(BrantorWaveFormat, APulseLongerThanTheTableIsToldApart)
{
    WaveShape shape;
    shape.segments = {{us(1.0), 20.0F, 0, 0, 255}, {us(40.0), 20.0F, 0, 0, 255}, {us(41.0), 0.0F, 0, 0, 255}};
    const Formatted f = format(shape, {1.0, 1.0, 2048, false});
    EXPECT_EQ(f.result.status, 0);
    EXPECT_TRUE(f.result.tooLong);
    EXPECT_EQ(f.result.count, 2048);
    EXPECT_FALSE(format(trapezoid(20.0F), {1.0, 1.0, 2048, false}).result.tooLong);
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

using BrantorWaveLoad = BrantorFixture;

int headClocks(const std::vector<std::uint32_t>& memory)
{
    int clocks = 0;
    for (std::uint32_t word : memory)
        clocks += ((word >> 3) & 1) + ((word >> 12) & 1); // clock line of each 9-bit entry
    return clocks;
}

// The head's waveform memory and the board's wave table after a load: clocks the head sees, end words.
std::pair<int, long> loadedTables(BrantorFixture& fixture, sim::SimBoardDriver& driver, CBrantor& head)
{
    driver.clearRequestLog();
    EXPECT_EQ(head.loadHcdWaveformData(0), tolmSuccess);
    int clocks = 0;
    std::size_t memoryWords = 0;
    long ends = -1;
    for (const auto& r : driver.requestLog()) {
        // The write arrives in pieces of the board's chunk size.
        if (r.kind == sim::RequestKind::WriteHead && r.address >= 0x30000 && r.address < 0x30800) {
            memoryWords += r.data.size();
            clocks += headClocks(r.data);
        }
        if (r.kind == sim::RequestKind::WriteRegs && r.address == 0x98000) {
            EXPECT_EQ(r.data.size(), 4096u);
            ends = std::count(r.data.begin(), r.data.end(), 0xFFFFu);
        }
    }
    (void)fixture;
    EXPECT_EQ(memoryWords, 2048u);
    return {clocks, ends};
}

TEST_F(BrantorWaveLoad, AGreyScaleHeadHoldsBothWaveformsInOneList)
{
    start();
    ASSERT_EQ(head().isGrayscaleMode(), 0);
    EXPECT_EQ(loadedTables(*this, *driver, head()), (std::pair<int, long>{brantorwave::kTargetClocks, 1}));
    std::string out = captureStdout([&] { head().setGrayscaleMode(1); });
    ASSERT_EQ(head().isGrayscaleMode(), 1);
    // Two end words: one behind each waveform's drive levels.
    EXPECT_EQ(loadedTables(*this, *driver, head()), (std::pair<int, long>{2 * brantorwave::kTargetClocks, 2}));
}

TEST_F(BrantorWaveLoad, TheSkipBitLeavesTheTablesAlone)
{
    start();
    provisionMask() = SKIP_WAVEFORM_LOAD;
    std::string out = captureStdout([&] { EXPECT_EQ(head().loadHcdWaveformData(0), tolmSuccess); });
    provisionMask() = 0;
    EXPECT_EQ(out, "CBrantor::loadHcdWaveformData()............skipping operation.\n");
    EXPECT_TRUE(headRequests(sim::RequestKind::WriteHead).empty());
}

} // namespace
} // namespace tolm::test
