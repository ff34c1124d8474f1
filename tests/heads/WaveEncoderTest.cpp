// The wave-generator table of Quarlin-kind heads, checked against tables worked out by hand from the
// instruction format: 15 ns per instruction, VPP code = level x 5.1, the fill clocks, the tail, the control
// lines three instructions late and the end word.

#include "SimBoardsFixture.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolm::test {
namespace {

constexpr std::uint32_t C = 0x40800000; // clock + required
constexpr std::uint32_t kEnd = 0x0040FFFF;

struct Converted {
    int result = 0;
    std::int32_t count = 0;
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(8192, 0xDEADBEEF);
    std::string output;
};

Converted convert(const WaveShape& shape, WaveEncoding encoding = {})
{
    Converted c;
    c.output = captureStdout([&] { c.result = convertWave(shape, encoding, c.words, c.count); });
    return c;
}

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

WaveSegment knot(double us, float volts, std::uint8_t drive = 0, std::uint8_t region = 255)
{
    return {static_cast<float>(us * 1e-6), volts, drive, drive, region};
}

TEST(WaveEncoder, EmptyWaveformIsTheFillClocksTheTailAndTheEndWord)
{
    // No instructions: one clock, then 0/clock pairs up to 231 clocks, the two-word spacer before clock 232,
    // clock 233, the tail (two more clocks), three zeros; every word lands three places later; no clock can be
    // trimmed because all are required.
    std::vector<std::uint32_t> made{C};
    for (int clock = 2; clock <= 231; ++clock) {
        made.push_back(0);
        made.push_back(C);
    }
    for (std::uint32_t w : {0u, 0u, 0u, C, 0u, C, 0u, 0u, 0u, C, 0u, C, 0u, 0u, 0u})
        made.push_back(w);
    std::vector<std::uint32_t> expected(made.size() + 1, 0);
    for (std::size_t j = 3; j < made.size(); ++j)
        expected[j] = made[j - 3];
    expected.back() = kEnd;

    Converted c = convert({});
    ASSERT_EQ(c.result, 0) << c.output;
    ASSERT_EQ(c.count, 477);
    EXPECT_EQ(std::vector<std::uint32_t>(c.words.begin(), c.words.begin() + c.count), expected);
    EXPECT_EQ(c.words[477], 0u) << "the rest of the table is cleared";
}

TEST(WaveEncoder, VppRampCodesFollowTheKnots)
{
    // 0 V to 45 V over 2 us on the VPP rail, then back to 0 at 3 us.
    WaveShape shape{{knot(2.0, 45.0F), knot(3.0, 0.0F)}, {}};
    Converted c = convert(shape);
    ASSERT_EQ(c.result, 0) << c.output;
    for (int i = 0; i <= 133; ++i) {
        const double t = i * 1.5e-8;
        EXPECT_EQ(c.words[static_cast<std::size_t>(i)] & 0xFF, static_cast<std::uint32_t>(t / 2e-6 * 45 * 5.1 + 0.5))
            << "instruction " << i;
    }
    // Half way down the second segment: 22.5 V.
    EXPECT_EQ(c.words[167] & 0xFF, static_cast<std::uint32_t>(((3e-6 - 167 * 1.5e-8) / 1e-6 * 45) * 5.1 + 0.5));
    EXPECT_EQ(c.words[static_cast<std::size_t>(c.count - 1)], kEnd);
}

TEST(WaveEncoder, VssKnotsCarryTheirMagnitude)
{
    // A VSS knot of 30 is a level of -30 V: code 153 in bits 8-15 once the ramp reaches it.
    WaveShape shape{{knot(1.0, 30.0F, 1), knot(2.0, 30.0F, 1), knot(3.0, 0.0F, 1)}, {}};
    Converted c = convert(shape);
    ASSERT_EQ(c.result, 0) << c.output;
    EXPECT_EQ((c.words[100] >> 8) & 0xFF, 153u);
    EXPECT_EQ(c.words[100] & 0xFF, 0u) << "no VPP drive";
}

TEST(WaveEncoder, LevelsOutsideTheRailsFailWithTheirMessage)
{
    struct Case {
        const char* name;
        WaveShape shape;
        const char* message;
    };
    const Case cases[] = {
        {"vpp above 50", {{knot(1.0, 50.5F), knot(2.0, 0.0F)}, {}}, "Waveform error - excess VPP:  "},
        {"vss knot negative", {{knot(1.0, -1.0F, 1), knot(2.0, 0.0F, 1)}, {}}, "Waveform error - positive VSS:  "},
        {"vss below -50", {{knot(1.0, 55.0F, 1), knot(2.0, 0.0F, 1)}, {}}, "Waveform error - excess VSS:  "},
        {"too long", {{knot(130.0, 10.0F), knot(131.0, 0.0F)}, {}}, "###  Waveform is too long.  ###"},
    };
    for (const Case& k : cases) {
        Converted c = convert(k.shape);
        EXPECT_EQ(c.result, -1) << k.name;
        EXPECT_EQ(c.count, 0) << k.name;
        EXPECT_NE(c.output.find(k.message), std::string::npos) << k.name << ": " << c.output;
        EXPECT_EQ(countOf(c.output, "###"), 2u) << k.name << ": one message only";
    }
}

TEST(WaveEncoder, ExcessVppIsReportedAtTheFirstInstructionAboveFiftyVolts)
{
    // 0 to 50.5 V over 1.01 us: the level first exceeds 50 V at instruction 67 (1.005 us, 50.25 V).
    WaveShape shape{{knot(1.01, 50.5F), knot(2.0, 0.0F)}, {}};
    Converted c = convert(shape);
    EXPECT_EQ(c.result, -1);
    EXPECT_NE(c.output.find("excess VPP:  50.25 at time 1.005."), std::string::npos) << c.output;
}

TEST(WaveEncoder, NormRegionWithoutDelaysFails)
{
    WaveShape shape{{knot(1.0, 10.0F, 0, 0), knot(2.0, 0.0F)}, {}};
    Converted c = convert(shape);
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.count, 0);
}

TEST(WaveEncoder, SerialControlBitsMarkTheThreeInstructionsBeforeEachClock)
{
    using namespace wavegen;
    std::vector<std::uint32_t> table{0, 0, 0, 0, kClock | kConnect | kActive, 0, 0, 0, kClock | kNorm, kEndWord};
    ASSERT_EQ(markSerialControl(table, 233), 0);
    const std::vector<std::uint32_t> expected{0,       0x30000, 0x30000, 0x30000,        kClock | kConnect | kActive,
                                              0x20000, 0,       0x30000, kClock | kNorm, kEndWord};
    EXPECT_EQ(table, expected);

    // The last two clocks of the family's count leave the "more clocks follow" bit off.
    std::vector<std::uint32_t> last{0, 0, 0, 0, kClock};
    ASSERT_EQ(markSerialControl(last, 3), 0);
    EXPECT_EQ(last[1], kSerialBit1) << "clock 1 of 3";
    last = {0, 0, 0, 0, kClock};
    ASSERT_EQ(markSerialControl(last, 2), 0);
    EXPECT_EQ(last[1], 0u) << "clock 1 of 2";
}

TEST(WaveEncoder, BadlyPlacedClocksCannotBeSent)
{
    using namespace wavegen;
    std::vector<std::uint32_t> early{0, kClock, 0, 0, kClock};
    std::string out = captureStdout([&] { EXPECT_EQ(markSerialControl(early, 233), -1); });
    EXPECT_NE(out.find("clock within first 3 waveform instructions"), std::string::npos);
    std::vector<std::uint32_t> adjacent{0, 0, 0, 0, kClock, kClock};
    out = captureStdout([&] { EXPECT_EQ(markSerialControl(adjacent, 233), -1); });
    EXPECT_NE(out.find("clocks on adjacent instructions"), std::string::npos);
}

} // namespace
} // namespace tolm::test
