// Both wave-generator encoders, held to the exact tables and messages they give for a spread of waveforms: ramps
// on either rail, steps, connect changes, norm regions starting before, at and after their first disconnect,
// calibration factors, short tables, old Brantor head data, faults, and seeded random shapes. Each result is
// kept as a digest of every word of the output buffer (pre-filled, so words left alone count too), the counts and
// everything printed, so a change of a single bit anywhere names its case.

#include "SimBoardsFixture.h"
#include "heads/BrantorWaveFormat.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tolm::test {
namespace {

// Runs each wave shape through both encoders and boils everything that comes back down to one
// 64-bit number per encoder, which is compared with a stored one. cases() pairs shapes with
// settings and expected values; quarlinDigest and brantorDigest each pre-fill a table, run their
// encoder with its printing captured, and feed status, counts, table and text to a Digest in a
// fixed order. That order, the fill value and the table sizes are all part of the stored numbers,
// so changing one of them changes the expected values even where the encoders behave as before. A
// mismatch tells that something differs, not what.
class Digest {
public:
    // Each byte is mixed in by exclusive-or and then multiplied modulo 2^64, the FNV-1a step. The
    // multiplication makes the result depend on byte order as well as on byte values.
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
    void add(std::int64_t number) { add(&number, sizeof number); }
    void add(const std::string& text)
    {
        // The length goes in before the characters, so that where one item ends and the next
        // begins counts too: "ab" then "c" differs from "a" then "bc".
        add(static_cast<std::int64_t>(text.size()));
        add(text.data(), text.size());
    }
    void add(const std::vector<std::uint32_t>& words)
    {
        add(static_cast<std::int64_t>(words.size()));
        for (std::uint32_t word : words) {
            // Words are split with the lowest byte first by shifting, so 0x0040FFFF goes in as FF
            // FF 40 00 whatever the byte order of the machine.
            const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                            static_cast<unsigned char>(word >> 16),
                                            static_cast<unsigned char>(word >> 24)};
            add(bytes, 4);
        }
    }
    std::uint64_t value() const { return value_; }

private:
    // The usual 64-bit FNV-1a starting value; another start would change every stored digest.
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// Standard output and standard error of one call, in that order.
template <class F>
std::string captureBoth(F&& call)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    call();
    // Text still waiting in the stdio buffers is pushed out before the captures end, so that it
    // counts for this call and not for a later one.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The bar keeps the two streams apart: the same text moved from standard output to standard
    // error gives another digest.
    return out + "|" + ::testing::internal::GetCapturedStderr();
}

// The serial control marks are written into the same buffer the conversion filled, so the digest
// sees the table only after marking, not as convertWave left it.
std::uint64_t quarlinDigest(const WaveShape& shape, const WaveEncoding& encoding)
{
    // The count starts at -7 and the words at a fill pattern, so an encoder that stops setting the
    // count, or clears more or less of the table, gives a different digest.
    std::vector<std::uint32_t> words(8192, 0xDEADBEEF);
    std::int32_t count = -7;
    int result = 0;
    int marked = 0;
    const std::string printed = captureBoth([&] {
        result = convertWave(shape, encoding, words, count);
        // Marking needs a count that is a real length, so it runs after a successful conversion
        // only; otherwise marked stays 0 and goes into the digest as such.
        if (result == 0)
            marked = markSerialControl({words.data(), static_cast<std::size_t>(count)}, encoding.minClocks);
    });
    Digest digest;
    digest.add(result);
    digest.add(count);
    digest.add(marked);
    digest.add(words);
    digest.add(printed);
    return digest.value();
}

std::uint64_t brantorDigest(const WaveShape& shape, const BrantorFormatting& how)
{
    // One word more than the encoder is told it may use: with a capacity of 4096 the buffer has
    // 4097 words, and a write to the last one shows in the digest.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(how.capacity) + 1, 0xDEADBEEF);
    BrantorFormatted made;
    const std::string printed = captureBoth([&] { made = formatBrantorWave(shape, how, words); });
    Digest digest;
    digest.add(made.status);
    digest.add(made.count);
    digest.add(made.clocks);
    digest.add(made.tooLong ? 1 : 0);
    digest.add(words);
    digest.add(printed);
    return digest.value();
}

// Takes microseconds and stores seconds, multiplying in double before the one rounding to float.
// Drive and connect are 0 for the VPP rail and 1 for VSS; region 255 means no norm region.
WaveSegment knot(double us, float volts, std::uint8_t drive = 0, std::uint8_t connect = 0, std::uint8_t region = 255)
{
    return {static_cast<float>(us * 1e-6), volts, drive, connect, region};
}

// A seeded shape: knots 0.03-1.5 us apart on either rail, levels up to 28 V (so that most stay within the rails),
// now and then a norm region. Only the generator's raw numbers are used, so every standard library gives the same
// shape.
WaveShape randomShape(std::uint32_t seed)
{
    std::mt19937 random(seed);
    // Gives 0 to n - 1 and uses up one raw number per call. The shape therefore depends on the
    // number and order of the calls: one draw added, dropped or moved changes what follows it and
    // with it the stored digests.
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    WaveShape shape;
    // 2 to 11 knots.
    const std::uint32_t knots = 2 + below(10);
    double t = 0;
    std::uint32_t regionsUsed = 0;
    for (std::uint32_t k = 0; k < knots; ++k) {
        // Steps of 0.030 to 1.499 us, never 0, so the times keep rising.
        t += 0.03 + below(1470) / 1000.0;
        const bool last = k + 1 == knots;
        // The last knot is at 0 V so that the pulse ends at rest, and it draws no random number
        // for its level; the others get 0.00 to 27.99 V.
        const float volts = last ? 0.0F : static_cast<float>(below(2800)) / 100.0F;
        const auto drive = static_cast<std::uint8_t>(below(2));
        const auto connect = static_cast<std::uint8_t>(below(6) == 0 ? 1 : 0);
        // Regions take their delays in the order they are first used.
        const std::uint32_t choices = std::min(regionsUsed + 1, 2u);
        // The first region used must be 0, as choices is then 1; after that either 0 or 1 may come
        // up, so region 1 cannot appear before region 0. The last knot never gets a region and
        // skips both draws. The value 255 cannot equal regionsUsed, which stops at 2.
        const auto region = static_cast<std::uint8_t>(!last && below(4) == 0 ? below(choices) : 255);
        if (region == regionsUsed)
            ++regionsUsed;
        shape.segments.push_back(knot(t, volts, drive, connect, region));
    }
    // Both regions get delays whether or not a knot names them, so no random shape lacks them. The
    // first value runs from -100 to 299, followed by none to four steps of 15 to 314 each.
    for (int r = 0; r < 2; ++r) {
        NormDelays delays{static_cast<double>(below(400)) - 100.0, {}};
        const std::uint32_t steps = below(5);
        for (std::uint32_t s = 0; s < steps; ++s)
            delays.delays.push_back(15.0 + below(300));
        shape.normSegments.push_back(delays);
    }
    return shape;
}

// One shape for both encoders, with separate settings and a separate expected digest for each.
struct Case {
    std::string name;
    WaveShape shape;
    WaveEncoding quarlin;
    BrantorFormatting brantor;
    std::uint64_t quarlinExpected;
    std::uint64_t brantorExpected;
};

std::vector<Case> cases()
{
    const WaveEncoding q;
    const BrantorFormatting b;
    const WaveShape trapezoid{{knot(1.0, 30.0F), knot(3.0, 30.0F), knot(4.0, 0.0F)}, {}};
    const WaveShape bipolar{{knot(0.5, 20.0F, 0, 0), knot(1.0, 20.0F, 0, 0), knot(1.5, 25.0F, 1, 1),
                             knot(2.5, 25.0F, 1, 1), knot(3.0, 0.0F, 1, 0), knot(3.5, 0.0F, 0, 0)},
                            {}};
    // This shape and the next two have the same knots and differ only in their delays: the first
    // value is 120, -30 or 0, which puts the start of the region after, before or at its first
    // disconnect.
    const WaveShape normLate{{knot(1.0, 20.0F), knot(2.0, 20.0F, 0, 0, 0), knot(3.0, 0.0F)}, {{120.0, {45.0}}}};
    const WaveShape normEarly{{knot(1.0, 20.0F), knot(2.0, 20.0F, 0, 0, 0), knot(3.0, 0.0F)}, {{-30.0, {100.0}}}};
    const WaveShape normAtStart{{knot(1.0, 20.0F), knot(2.0, 20.0F, 0, 0, 0), knot(3.0, 0.0F)}, {{0.0, {30.0}}}};
    const WaveShape twoRegions{{knot(0.5, 15.0F), knot(1.5, 15.0F, 0, 0, 0), knot(2.0, 10.0F),
                                knot(3.5, 10.0F, 0, 1, 1), knot(4.0, 0.0F)},
                               {{60.0, {30.0, 45.0, 60.0}}, {15.0, {}}}};
    const WaveShape manySteps{{knot(0.2, 10.0F), knot(4.0, 12.0F, 0, 0, 0), knot(4.5, 0.0F)}, {{20.0, {35.0}}}};
    const WaveShape sameTime{{knot(1.0, 20.0F), knot(1.0, 10.0F), knot(2.0, 0.0F)}, {}};
    // The third knot has a time of -999 us and is followed by one at 40 V, so the digest shows
    // whether anything past the mark gets into the table.
    const WaveShape endMark{{knot(1.0, 20.0F), knot(2.0, 0.0F), {-999e-6F, 5.0F, 0, 0, 255}, knot(3.0, 40.0F)}, {}};
    // The ramp climbs 50 V per us and so passes 50 V at 1.0 us, just before its knot.
    const WaveShape excessVpp{{knot(1.01, 50.5F), knot(2.0, 0.0F)}, {}};
    const WaveShape excessVss{{knot(1.0, 55.0F, 1), knot(2.0, 0.0F, 1)}, {}};
    // VSS knots carry magnitudes, so -1 V here is a level above 0. This case and the negative VPP
    // one below share one Brantor digest: that encoder ends both with the same status, words and
    // text.
    const WaveShape positiveVss{{knot(1.0, -1.0F, 1), knot(2.0, 0.0F, 1)}, {}};
    const WaveShape negativeVpp{{knot(1.0, -2.0F), knot(2.0, 0.0F)}, {}};
    const WaveShape wideSwing{{knot(1.0, 35.0F), knot(1.2, 30.0F, 1, 1), knot(2.0, 0.0F, 1, 0)}, {}};
    const WaveShape missingDelays{{knot(1.0, 10.0F, 0, 0, 0), knot(2.0, 0.0F)}, {}};
    const WaveShape longPulse{{knot(1.0, 20.0F), knot(40.0, 20.0F), knot(41.0, 0.0F)}, {}};
    // At 15 ns per Quarlin instruction 131 us needs about 8733 instructions, more than the 8192
    // words of the table; the 41 us pulse above needs about 2733 and fits.
    const WaveShape tooLong{{knot(130.0, 10.0F), knot(131.0, 0.0F)}, {}};
    const WaveShape activeToEnd{{knot(1.0, 20.0F), knot(1.5, 20.0F)}, {}};

    // Each row gives name, shape, Quarlin settings, Brantor settings, then the two digests in that
    // order. Where only the Brantor settings change, as with the old head data, the Quarlin digest
    // stays that of the plain trapezoid.
    std::vector<Case> list = {
        {"empty", {}, q, b, 0xE0342A0665C3D269ULL, 0xD198AA7887841888ULL},
        {"trapezoid", trapezoid, q, b, 0x8D8B56995C2FD30DULL, 0x5FC3CE8866083B79ULL},
        {"trapezoid calibrated",
         trapezoid,
         {0.93F, 1.07F, 8192, 233},
         {0.93, 1.07, 4096, false},
         0x63D4795A823ACB38ULL,
         0x510231D148A81150ULL},
        {"trapezoid old head data", trapezoid, q, {1.0, 1.0, 4096, true}, 0x8D8B56995C2FD30DULL, 0x9DD134F6F07B5578ULL},
        {"trapezoid small table",
         trapezoid,
         {1.0F, 1.0F, 400, 233},
         {1.0, 1.0, 400, false},
         0x117CBA56101B2173ULL,
         0x15B8544C785C3E7BULL},
        {"trapezoid fewer clocks",
         trapezoid,
         {1.0F, 1.0F, 8192, 120},
         {1.0, 1.0, 2048, true},
         0x2935DB3BE3043424ULL,
         0x768616FA672A27B0ULL},
        {"bipolar with connect changes", bipolar, q, b, 0xAECE9AFAD79ECECBULL, 0x2B306504EC930CB0ULL},
        {"norm region after its start", normLate, q, b, 0x9F3711D749773ADCULL, 0xC8462898B886C87AULL},
        {"norm region before its start", normEarly, q, b, 0xE2E4CEA072C85865ULL, 0xB45E73945783E0E5ULL},
        {"norm region at its start", normAtStart, q, b, 0x8AA977771576AF25ULL, 0x9C92C6A40534F8FBULL},
        {"two norm regions", twoRegions, q, b, 0x57E9CFC6F29E5768ULL, 0x312679732C83B52EULL},
        {"every norm step", manySteps, q, b, 0x9E14AF3F3943CC72ULL, 0x5F1E58ED7CF7DF8EULL},
        {"knots at one time", sameTime, q, b, 0xFFAED75571694683ULL, 0x4DBEC9E91BE32F20ULL},
        {"end mark", endMark, q, b, 0x0BCB503903B7105BULL, 0x566FD3BB86700F6BULL},
        {"excess vpp", excessVpp, q, b, 0xDF60AA318E74D13DULL, 0x25D8E7410D4EC128ULL},
        {"excess vss", excessVss, q, b, 0xF14EAAF8E17E622FULL, 0x6C0F3643867057A5ULL},
        {"positive vss", positiveVss, q, b, 0x4098A20EB827A256ULL, 0xA62E80BD9F0701ADULL},
        {"negative vpp", negativeVpp, q, b, 0x19CDE5F1A21F2164ULL, 0xA62E80BD9F0701ADULL},
        {"excess vpp-vss", wideSwing, q, b, 0x07B26259142E85E4ULL, 0xAB34A867E0F83BF0ULL},
        {"region without delays", missingDelays, q, b, 0xC9BF10CAAC81E9A1ULL, 0x213DE729E7124A53ULL},
        {"pulse past a 2048 table",
         longPulse,
         q,
         {1.0, 1.0, 2048, false},
         0x662ED7C1595E9A01ULL,
         0xF3F8BD86F7BFF9AEULL},
        {"too long", tooLong, q, b, 0x48BDA17BDB3DE7A5ULL, 0x702A82DD0D7BD32EULL},
        {"active at its end", activeToEnd, q, b, 0x08657D420E596654ULL, 0xFFD47A8C9E0AA02CULL},
    };
    // Seeds 1, 2, ... in turn.
    const std::uint64_t randomExpected[][2] = {
        {0x4119BE216BF68246ULL, 0x7429D3E80BCE746CULL}, {0x399F7C160F8B5BB6ULL, 0xC26F17709EFF7370ULL},
        {0x06E0F94364DDCB93ULL, 0xD7ADD51977C1AF1BULL}, {0xD0C9B6EF257FCBC2ULL, 0x08D9AA62BE51E7E3ULL},
        {0xE939D63183EDF8EBULL, 0x7F96DB1B5C1BF8DBULL}, {0x9B98D6389354FE0EULL, 0xE0CDDA9EA05FB17FULL},
        {0x50E047F7322F1928ULL, 0xBFEA9C729B3CA222ULL}, {0xD59DCAEEBD4CF662ULL, 0xDC84868A0F141CDFULL},
        {0x9938535DE46EB46BULL, 0x7D186B66E67B584FULL}, {0x6A602ADE77D2E670ULL, 0x0D1F41FADB7A1E47ULL},
        {0xB15A1E9C160B2813ULL, 0x6FFD2483D751623EULL}, {0x7669B920A26BB925ULL, 0x982E889FCF448661ULL},
        {0x9962FC48186D10E9ULL, 0x88B45F67B7E2E6DAULL}, {0xDF5C9C8C1C7F487BULL, 0x158FEA2065D4C95EULL},
        {0x9BAB7288370B16A8ULL, 0x4D7EB51C01C31306ULL}, {0x26C2288B7D807B6BULL, 0x0082D97E339FA8D6ULL},
        {0x1BDE8929C3903175ULL, 0xF990659F3140CFEFULL}, {0xFD9B1334B296F1B2ULL, 0xE95935757728C480ULL},
        {0xA464A8E1ACD8E9BAULL, 0x84EE2B70FBB2B86FULL}, {0xCE644B31199E870CULL, 0x9294CEDEB23978CAULL},
        {0xEB2810E15A35BBBCULL, 0xC253F2358680BDFFULL}, {0xAA06384C8856075CULL, 0x3CF5AE114F3F0B32ULL},
        {0xBB44A58988AA943FULL, 0x1310100941F665CDULL}, {0x37446699523C883AULL, 0xBC24081EB473B5D2ULL},
    };
    std::uint32_t seed = 0;
    // A row's position is its seed, so new rows belong at the end; one put in the middle would
    // pair the rows after it with the wrong shapes.
    for (const auto& expected : randomExpected) {
        ++seed;
        list.push_back({"random " + std::to_string(seed), randomShape(seed), q, b, expected[0], expected[1]});
    }
    return list;
}

TEST(WaveEncoderOutputs, EveryCaseGivesItsKnownTableAndMessages)
{
    // The checks do not stop the loop, so one run lists every case that changed, each with the
    // digest it now gives in hexadecimal.
    for (const Case& c : cases()) {
        const std::uint64_t quarlin = quarlinDigest(c.shape, c.quarlin);
        const std::uint64_t brantor = brantorDigest(c.shape, c.brantor);
        EXPECT_EQ(quarlin, c.quarlinExpected) << c.name << " (Quarlin): 0x" << std::hex << quarlin;
        EXPECT_EQ(brantor, c.brantorExpected) << c.name << " (Brantor): 0x" << std::hex << brantor;
    }
}

} // namespace
} // namespace tolm::test
