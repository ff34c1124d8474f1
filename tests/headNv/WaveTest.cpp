// Waveforms through the image codec: both formats and every body and drift kind, the source chain, the stored
// forms of norm segments and drift plots, widths, sizes and the waveform's own import.
#include "TestSupport.h"
#include "WaveTestSupport.h"

#include "headNv/codec/NvBitPacking.h"

#include <gmock/gmock.h>

#include <vector>

namespace tolm::test {
namespace {

using gen::WaveRecipe;
using testing::HasSubstr;
using testing::Not;

// The casts carry the codec's enum values over to the generator's unchanged, so both enums must
// number their kinds alike. They also let a test pass drift kind 3 as a bare number.
WaveRecipe recipe(NvWaveType type, NvDriftComp_t drift, std::uint8_t seed)
{
    WaveRecipe r;
    r.type = static_cast<gen::WaveType>(type);
    r.drift = static_cast<gen::DriftKind>(drift);
    r.seed = seed;
    return r;
}

// A YNORM waveform borrows its pulse from the waveform at index source. The index is not checked
// here, which lets the chain tests build loops and indexes past the end.
WaveRecipe ynorm(std::uint8_t source)
{
    WaveRecipe r;
    r.type = gen::WaveType::YNorm;
    r.source = source;
    r.seed = 9;
    return r;
}

class WaveTest : public NvFlagsTest {
protected:
    // Encodes a model filled from the recipes and answers the image bytes. The result is empty if
    // the encode is refused, so a test that needs an image checks for that first.
    std::vector<std::uint8_t> image(int format, const std::vector<WaveRecipe>& recipes)
    {
        HeadNvram46 model(realWaveCatalog());
        fillWaveModel(model, format, recipes);
        std::vector<std::uint8_t> bytes;
        stdoutOf([&] { bytes = encodeImage(model); });
        return bytes;
    }

    // Takes the bytes by value, so the caller's image stays as it was for a later comparison. The
    // status is returned, and the captured messages are passed on only when text is given.
    int decode(HeadNvram46& model, std::vector<std::uint8_t> bytes, std::string* text = nullptr)
    {
        int status = 0;
        const std::string out = stdoutOf([&] { status = model.Decode(bytes); });
        if (text)
            *text = out;
        return status;
    }
};

TEST_F(WaveTest, EveryBodyAndDriftKindRoundTripsInBothFormats)
{
    // No entry here is of type SINGLE: format 46 stores that type as SINGLE_V2, and the check of
    // each waveType against its recipe would fail. Between them the entries cover byte and nibble
    // packing, two jet norm sets and the legacy segment form.
    const std::vector<WaveRecipe> format46 = {
        recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1),
        ynorm(0),
        [] {
            auto r = recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::YDP, 2);
            r.normPacking = 1;
            r.jetNormSets = 2;
            return r;
        }(),
        [] {
            auto r = recipe(NvWaveType::SINGLE_V2, static_cast<NvDriftComp_t>(3), 3);
            r.normDelayUnit = 0; // the legacy norm segment form
            return r;
        }(),
    };
    // Format 45 keeps SINGLE and SINGLE_V2 apart, so both appear here, and the version 2 drift
    // kind is paired with the version 2 body.
    const std::vector<WaveRecipe> format45 = {
        recipe(NvWaveType::SINGLE, NvDriftComp_t::TIMEatTEMP, 4),
        ynorm(0),
        recipe(NvWaveType::SINGLE, NvDriftComp_t::YDP, 5),
        recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 6),
        recipe(NvWaveType::SINGLE, static_cast<NvDriftComp_t>(3), 7),
    };
    for (const auto& [format, recipes] : {std::pair{46, format46}, std::pair{45, format45}}) {
        SCOPED_TRACE(format);
        const auto original = image(format, recipes);
        ASSERT_FALSE(original.empty());
        HeadNvram46 model(realWaveCatalog());
        ASSERT_EQ(decode(model, original), kNvDecoded);
        std::vector<std::uint8_t> again;
        stdoutOf([&] { again = encodeImage(model); });
        // Comparing whole images catches a field that is read and written wrongly in the same way
        // only if it changes bytes, so the values themselves are checked below as well.
        EXPECT_EQ(again, original);

        const NvWaveSection& section = waves(model);
        ASSERT_EQ(section.elementCount(), recipes.size());
        for (std::size_t i = 0; i < recipes.size(); ++i)
            EXPECT_EQ(section.wave(i)->waveType.value, static_cast<std::uint8_t>(recipes[i].type)) << i;

        // The YNORM waveform reads its source's pulse and calibration, and keeps its own Y-norm data.
        const NvWave46& source = *section.wave(0);
        const NvWave46& y = *section.wave(1);
        EXPECT_EQ(&y.root(), &source);
        EXPECT_EQ(y.getWaveSegCount(), recipes[0].segments);
        // Pointer equality shows that the segment is the source's own and not a copy of it.
        EXPECT_EQ(y.getWaveSeg(2), source.getWaveSeg(2));
        EXPECT_EQ(y.getNormSegCount(), recipes[0].normSegments);
        // Jet norm sets are counted from 1 and jets from 0, so jet 7 of set 1 is entry 7 of the
        // source's array.
        EXPECT_EQ(y.getJetNormValue(7, 1), source.jetNorm.at(7));
        EXPECT_EQ(y.getJetNormValue(40, 1), 0);                                    // past the last jet
        EXPECT_EQ(y.getReadySetpoint(0), source.readySP.at(format == 46 ? 2 : 0)); // the reservoir's channel
        EXPECT_FLOAT_EQ(y.getRefVKnotVolt(), source.getWaveSeg(1)->volt.value);
        EXPECT_EQ(y.jetFreq.value, recipes[0].jetFreq);
        EXPECT_EQ(y.getDriftPlot(), source.ownDriftPlot());
        EXPECT_EQ(y.dropMassPctSize.at(3), 25600);
        // The expected shift follows the generator's pattern with seed 9 from ynorm: (3 * 5 + 9) %
        // 16 - 8 = 0 for jet 3. It is the YNORM waveform's own value, not the source's.
        EXPECT_EQ(y.jet_delay.at(3), static_cast<std::int8_t>((3 * 5 + 9) % 16 - 8));

        const std::string report = stdoutOf([&] { section.printReport(model); });
        EXPECT_THAT(report, HasSubstr("Waveform Type: YNORM(2) \nSOURCE Waveform Type: " +
                                      std::string(waveTypeName(static_cast<int>(recipes[0].type)))));
        EXPECT_THAT(report, HasSubstr("YDP Drift Compensation Values"));
        EXPECT_THAT(report, HasSubstr("REFERENCE  "));
    }
}

TEST_F(WaveTest, Format46StoresSingleWaveformsInTheVersion2Form)
{
    // The recipe asks for SINGLE, yet the decoded waveform is SINGLE_V2 with a delay unit of 15
    // and a single jet norm set of 8-bit values. These have to be filled in on the way, as the
    // later form needs them.
    const auto original = image(46, {recipe(NvWaveType::SINGLE, NvDriftComp_t::TIMEatTEMP46, 1)});
    HeadNvram46 model(realWaveCatalog());
    ASSERT_EQ(decode(model, original), kNvDecoded);
    const NvWave46& w = *waves(model).wave(0);
    EXPECT_EQ(w.waveType.value, static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
    EXPECT_EQ(w.normDelayUnit, 15);
    EXPECT_EQ(w.UNK.value, 2);
    EXPECT_EQ(w.jetNormPrecision.value, 8);
    EXPECT_EQ(w.jetNormCount.value, 1);
    std::vector<std::uint8_t> again;
    stdoutOf([&] { again = encodeImage(model); });
    // A second round trip shows that the conversion is stable: the type stays SINGLE_V2 and the
    // jet norm values do not drift.
    HeadNvram46 reread(realWaveCatalog());
    ASSERT_EQ(decode(reread, again), kNvDecoded);
    EXPECT_EQ(waves(reread).wave(0)->waveType.value, static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
    EXPECT_EQ(waves(reread).wave(0)->jetNorm.at(5), w.jetNorm.at(5));
}

TEST_F(WaveTest, SourceChainsThatLoopOrLeaveTheListFailTheDecode)
{
    const WaveRecipe single = recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1);
    struct Case {
        std::vector<WaveRecipe> recipes;
        const char* message;
    };
    // The first case is a waveform naming itself. In the second, waveforms 0 and 1 name each
    // other, and index 0 is the one held by waveform 1, which closes the loop. In the third, index
    // 2 is the first one past a list of two.
    const Case cases[] = {
        {{single, ynorm(1)}, "WaveSource Index (1) leads back to this waveform"},
        {{ynorm(1), ynorm(0)}, "WaveSource Index (0) leads back to this waveform"},
        {{single, ynorm(2)}, "WaveSource Index (2) out of range.  Only 2 waves present"},
    };
    for (const Case& c : cases) {
        HeadNvram46 model(realWaveCatalog());
        std::string text;
        // The image is written with the bad index in it, so the refusal has to come from the
        // decode, which fails the whole section.
        EXPECT_EQ(decode(model, image(46, c.recipes), &text), kNvSectionError) << c.message;
        EXPECT_THAT(text, HasSubstr(c.message));
    }
    // Waveform 2 reads from 1, which reads from 0, so root() has to follow both links and end at
    // the first waveform.
    HeadNvram46 model(realWaveCatalog());
    EXPECT_EQ(decode(model, image(46, {single, ynorm(0), ynorm(1)})), kNvDecoded); // a chain of two is fine
    EXPECT_EQ(&waves(model).wave(2)->root(), waves(model).wave(0));
}

TEST_F(WaveTest, ReferenceKnotAtTheSegmentCountSurvivesALargerOneDoesNot)
{
    // The waveform has six segments, numbered 0 to 5. A stored knot of 6 is kept although it names
    // no segment, and its voltage reads 0. A knot of 7 is reset to 0 and so reads the voltage of
    // segment 0.
    for (const auto& [stored, decoded, volt] : {std::tuple{6, 6, false}, std::tuple{7, 0, true}}) {
        HeadNvram46 source(realWaveCatalog());
        fillWaveModel(source, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1)});
        waves(source).wave(0)->refVKnot.value = static_cast<std::uint8_t>(stored);
        std::vector<std::uint8_t> bytes;
        stdoutOf([&] { bytes = encodeImage(source); });
        HeadNvram46 model(realWaveCatalog());
        ASSERT_EQ(decode(model, bytes), kNvDecoded);
        const NvWave46& w = *waves(model).wave(0);
        EXPECT_EQ(w.refVKnot.value, decoded);
        EXPECT_EQ(w.getRefVKnotVolt() != 0.0f, volt) << stored;
    }
}

TEST_F(WaveTest, JetShiftWidthIsTheSmallestThatHoldsEveryShift)
{
    struct Case {
        std::vector<std::int8_t> shifts;
        int width;
    };
    // A signed field of n bits holds -2^(n-1) to 2^(n-1) - 1. Seven bits reach from -64 to 63, so
    // -65 and 64 need eight. One bit holds just -1 and 0, which is why 1 already needs two.
    const Case cases[] = {{{-64, 63}, 7}, {{-65}, 8}, {{64}, 8}, {{0}, 1}, {{-1, 0}, 1}, {{1}, 2}};
    for (const Case& c : cases) {
        HeadNvram46 source(realWaveCatalog());
        fillWaveModel(source, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1)});
        NvWave46& w = *waves(source).wave(0);
        // Repeats the listed shifts over all jets, so the extremes of a case occur and no shift
        // from the filled model is left to widen the field.
        for (std::size_t j = 0; j < w.jet_delay.count(); ++j)
            w.jet_delay.set(j, c.shifts[j % c.shifts.size()]);
        // Cleared so that the width found after encoding must have been worked out by the encoder.
        w.yNormPrecision.value = 0;
        std::vector<std::uint8_t> bytes;
        stdoutOf([&] { bytes = encodeImage(source); });
        EXPECT_EQ(w.yNormPrecision.value, c.width);
        HeadNvram46 model(realWaveCatalog());
        ASSERT_EQ(decode(model, bytes), kNvDecoded);
        EXPECT_EQ(waves(model).wave(0)->jet_delay.at(1), c.shifts[1 % c.shifts.size()]);
    }
}

TEST_F(WaveTest, StoredBodySizeMustMatchOnDecodeAndIsCorrectedOnEncode)
{
    HeadNvram46 model(realWaveCatalog());
    fillWaveModel(model, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1)});
    NvWave46& w = *waves(model).wave(0);
    // A deliberately wrong size: encoding must not trust the field but measure the body it wrote.
    w.waveTypeSize.value = 5;
    std::vector<std::uint8_t> bytes(4096);
    NvStreamWriter out(bytes);
    std::size_t size = 0;
    const std::string text = stdoutOf([&] { size = w.encode(46, out); });
    ASSERT_GT(size, 15u);
    EXPECT_THAT(text, HasSubstr("Correcting WaveType (SINGLE_V2) to encoded size = (" + std::to_string(size - 15) +
                                ") vs predicted (5)"));
    // The body follows 15 bytes, the last two of which hold its size, high byte first. They must
    // carry the measured length and not the 5 set above.
    EXPECT_EQ((bytes[13] << 8) | bytes[14], static_cast<int>(size - 15));

    // Flipping the lowest bit changes the stored size by one either way, so the message's
    // predicted value is (size - 15) ^ 1. The body itself is untouched.
    bytes[14] ^= 1; // a stored size that differs from the body
    std::size_t decoded = 1;
    const std::string refused = stdoutOf(
        [&] { decoded = w.decode(&model, 46, std::span<const std::uint8_t>(bytes).first(size)); });
    EXPECT_EQ(decoded, 0u);
    EXPECT_THAT(refused,
                HasSubstr("NvWave46::decode:3518 : WaveType (SINGLE_V2) decoded size = (" + std::to_string(size - 15) +
                          ") vs predicted (" + std::to_string((size - 15) ^ 1) + ")."));
}

TEST_F(WaveTest, UnsupportedTypesAreRefused)
{
    HeadNvram46 model(realWaveCatalog());
    fillWaveModel(model, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1)});
    NvWave46& w = *waves(model).wave(0);
    // Starts as true, so a false afterwards can only come from the refused call.
    bool applied = true;
    EXPECT_THAT(stdoutOf([&] { applied = w.setWaveType(1); }),
                HasSubstr("NvWave46::setWaveType:4599 : WaveType (1:DOUBLE) not Supported."));
    EXPECT_FALSE(applied);
    // After the refused type the waveform can no longer be written, and the whole image comes back
    // empty instead of holding a body that does not match its type.
    EXPECT_TRUE(encodeImage(model).empty());
    bool kind = true;
    EXPECT_THAT(stdoutOf([&] { kind = w.setDriftComensationType(4, nullptr); }),
                HasSubstr("NvWave46::setDriftComensationType Illegal driftCompensationType (4)"));
    EXPECT_FALSE(kind);
}

TEST_F(WaveTest, ImportCopiesBothReservedItemsAndFollowsTheSource)
{
    HeadNvram46 from(realWaveCatalog());
    fillWaveModel(from, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::YDP, 3), ynorm(0)});
    // A marker value set by hand, so that finding it after the import proves that this array was
    // copied.
    waves(from).wave(1)->reserved1.set(4, 0x5A);
    HeadNvram46 to(realWaveCatalog());
    // Both target waveforms start as SINGLE_V2 with another drift kind, so the import has to
    // change the type of the second and the drift data of the first before it can copy their
    // contents.
    fillWaveModel(to, 46,
                  {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1),
                   recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 2)});
    bool ok = false;
    const std::string text = stdoutOf([&] { ok = waves(to).import(&waves(from)); });
    EXPECT_TRUE(ok);
    EXPECT_THAT(text, Not(HasSubstr("Cannot import")));
    const NvWave46& y = *waves(to).wave(1);
    EXPECT_EQ(y.reserved1.at(4), 0x5A);
    EXPECT_EQ(y.yNormReserved1.value, waves(from).wave(1)->yNormReserved1.value);
    // The imported waveform must refer to the waveform at the same place in its own model. A
    // pointer into the model it was copied from would dangle once that model is gone.
    EXPECT_EQ(y.source(), waves(to).wave(0));
    EXPECT_NE(waves(to).wave(0)->getYdpComp(), nullptr);
    EXPECT_EQ(waves(to).wave(0)->getYdpComp()->eqCount.value, 2);
    // The packing code and the delay unit are no items, so they are not copied: the imported waveform keeps the
    // legacy norm segment form, and its image still decodes.
    EXPECT_EQ(waves(to).wave(0)->normDelayUnit, 0);
    std::vector<std::uint8_t> imported;
    stdoutOf([&] { imported = encodeImage(to); });
    HeadNvram46 reread(realWaveCatalog());
    // The status is checked inside the capture, and the captured text is then searched, so both
    // the answer and the messages of the decode count.
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(reread.Decode(imported), kNvDecoded); }).find("Hamming"), std::string::npos);
}

TEST(NormSegmentForms, StepsSizesAndRounding)
{
    // A segment holds delay0 and 63 further delays, 64 values in all. Packing 2 takes a byte for
    // each and packing 1 a nibble, hence 64 and 32 bytes. A unit of 0 selects the legacy form, two
    // 16-bit values in 4 bytes.
    EXPECT_EQ(NvNormSegment46::storedBytes(0, 0), 4u);
    EXPECT_EQ(NvNormSegment46::storedBytes(15, 2), 64u);
    EXPECT_EQ(NvNormSegment46::storedBytes(15, 1), 32u);

    NvNormSegment46 segment;
    segment.delay0.value = -20;
    segment.delay.set(0, 22.5f);
    segment.delay.set(62, 45.0f);
    std::vector<std::uint8_t> bytes(64);
    NvStreamWriter out(bytes);
    EXPECT_EQ(segment.encode(out, 15, 2), 64u);
    EXPECT_EQ(bytes[0], 0xFF); // -20 / 15 toward zero
    EXPECT_EQ(bytes[1], 2);    // 22.5 / 15 rounded
    NvNormSegment46 back;
    NvStreamReader in(bytes, "test");
    EXPECT_EQ(back.decode(in, 15, 2), 64u);
    // Storing whole steps loses the remainder: -20 becomes -1 step and returns as -15, and 22.5
    // becomes 2 steps and returns as 30. The 45 is exactly 3 steps and survives.
    EXPECT_EQ(back.delay0.value, -15);
    EXPECT_FLOAT_EQ(back.delay.at(0), 30.0f);
    EXPECT_FLOAT_EQ(back.delay.at(62), 45.0f);

    // Nibbles: delay0 and delay[0] share the first byte; the last byte holds delays 61 and 62.
    std::vector<std::uint8_t> nibbles(32);
    NvStreamWriter nout(nibbles);
    EXPECT_EQ(segment.encode(nout, 15, 1), 32u);
    // The earlier value takes the low nibble. -1 is 0xF and 2 goes above it, giving 0x2F; in the
    // last byte delay 61 is 0 and delay 62 is 3, giving 0x30.
    EXPECT_EQ(nibbles[0], 0x2F);
    EXPECT_EQ(nibbles[31], 0x30);

    // Legacy: one delay in picoseconds for the whole region.
    segment.delay.set(0, 1.25f);
    std::vector<std::uint8_t> legacy(4);
    NvStreamWriter lout(legacy);
    EXPECT_EQ(segment.encode(lout, 0, 0), 4u);
    // In this form delay0 is stored undivided, so -20 is 0xFFEC. The delay of 1.25 ns becomes 1250
    // ps, which is 0x04E2.
    EXPECT_EQ(legacy, (std::vector<std::uint8_t>{0xFF, 0xEC, 0x04, 0xE2}));
    NvStreamReader lin(legacy, "test");
    EXPECT_EQ(back.decode(lin, 0, 0), 4u);
    // Decoding spreads the single stored delay over the region, so an entry far from the first
    // reads it too.
    EXPECT_FLOAT_EQ(back.delay.at(40), 1.25f);

    // Every stored picosecond value comes back unchanged (5121 ps reads as 5.12099981 ns).
    for (const std::uint16_t ps : {std::uint16_t{5121}, std::uint16_t{1}, std::uint16_t{65535}}) {
        const std::vector<std::uint8_t> stored = {0, 0, static_cast<std::uint8_t>(ps >> 8),
                                                  static_cast<std::uint8_t>(ps)};
        NvStreamReader sin(stored, "test");
        back.decode(sin, 0, 0);
        std::vector<std::uint8_t> again(4);
        NvStreamWriter sout(again);
        back.encode(sout, 0, 0);
        EXPECT_EQ(again, stored) << ps;
    }
}

// delay[0] is kept in 16 bits: a stored count of steps whose span does not fit is refused, not wrapped into another
// delay that the next encode would store as yet another count (found by fuzzing: an image read and written twice
// came out different).
TEST(NormSegmentForms, ADelayZeroBeyondSixteenBitsIsRefused)
{
    struct Case {
        std::uint16_t unit;
        std::uint8_t packing;
        std::uint8_t first; // delay0's byte (nibble packing: its low four bits)
        bool fits;
    };
    const Case cases[] = {
        {300, 2, 0x92, false},  // -110 steps of 300: -33000
        {300, 2, 0x6D, true},   // 109 steps of 300: 32700
        {258, 2, 0x80, false},  // -128 steps of 258: -33024
        {256, 2, 0x80, true},   // -128 steps of 256: -32768, the least that fits
        {4000, 1, 0x09, false}, // 9 steps of 4000 in a nibble: 36000
        {4000, 1, 0x08, true},  // 32000
    };
    for (const Case& c : cases) {
        // The other bytes are all 1, a small step count, so only the first byte decides whether
        // the segment fits.
        std::vector<std::uint8_t> bytes(NvNormSegment46::storedBytes(c.unit, c.packing), 1);
        bytes[0] = c.first;
        NvNormSegment46 segment;
        NvStreamReader in(bytes, "test");
        std::size_t size = 0;
        const std::string said = stdoutOf([&] { size = segment.decode(in, c.unit, c.packing); });
        if (!c.fits) {
            EXPECT_EQ(size, 0u) << c.unit << " " << int(c.first);
            EXPECT_THAT(said, HasSubstr("does not fit its 16 bits"));
            continue;
        }
        ASSERT_EQ(size, bytes.size()) << c.unit << " " << int(c.first);
        std::vector<std::uint8_t> again(bytes.size());
        NvStreamWriter out(again);
        segment.encode(out, c.unit, c.packing);
        // A value that fits must be written back as the same count of steps, which is what keeps
        // repeated reads and writes of an image identical.
        EXPECT_EQ(again[0], c.first) << c.unit;
    }
}

TEST(NormSegmentForms, RegionBoundsFollowTheSegments)
{
    HeadNvram46 model(realWaveCatalog());
    stdoutOf([&] { fillWaveModel(model, 46, {recipe(NvWaveType::SINGLE_V2, NvDriftComp_t::TIMEatTEMP46, 1)}); });
    NvWave46& w = *waves(model).wave(0);
    w.setWaveSegCount(5);
    // Regions 0, 1, 0, 1, 0; segment 1 drives apart from its connection, segment 3 does not.
    const std::uint8_t regions[] = {0, 1, 0, 1, 0};
    for (std::uint8_t i = 0; i < 5; ++i) {
        NvWaveSegment46& s = *w.getWaveSeg(i);
        s.normRegion.value = regions[i];
        // Segment 1 is the one whose drive and connection differ. This decides whether a region
        // may run on across a segment that belongs to another region.
        s.drive.value = i == 1 ? NvSignal_t::VSS : NvSignal_t::VPP;
        s.connect.value = NvSignal_t::VPP;
    }
    NvNormSegment46 zero;
    findRegionSegments(zero, 0, w);
    EXPECT_EQ(zero.beginSeg.value, 0);
    // Region 0 passes over segment 1, which drives apart from its connection, and takes in segment
    // 2. Segment 3 belongs elsewhere and drives as it connects, so the region ends there and
    // segment 4 is left out.
    EXPECT_EQ(zero.endSeg.value, 2);
    NvNormSegment46 one;
    findRegionSegments(one, 1, w);
    EXPECT_EQ(one.beginSeg.value, 1);
    EXPECT_EQ(one.endSeg.value, 1); // segment 2 belongs elsewhere and drives as it connects: the region ends
    NvNormSegment46 none;
    findRegionSegments(none, 2, w);
    // No segment belongs to region 2, so its end stays 0 and printing it gives no text.
    EXPECT_EQ(none.endSeg.value, 0);
    EXPECT_EQ(stdoutOf([&] { none.printSegment(); }), "");
}

TEST(DriftForms, PointsAndSizes)
{
    DriftCompensationPlot plot(nullptr, "dcPlot");
    EXPECT_TRUE(plot.setDriftPoints(4));
    bool refused = true;
    EXPECT_THAT(stdoutOf([&] { refused = plot.setDriftPoints(5); }),
                HasSubstr("DriftCompensationPlot::setDriftPoints : unreasonable driftPoint count value 5)"));
    EXPECT_FALSE(refused);
    // Non-zero values are set first, to show that dropping to 0 points also clears the factor and
    // the voltage limit.
    plot.timeFactor.value = 1;
    plot.maxDeltaV.value = 1;
    EXPECT_TRUE(plot.setDriftPoints(0));
    EXPECT_EQ(plot.timeFactor.value, 0.0f);
    EXPECT_EQ(plot.maxDeltaV.value, 0.0f);

    // Two more points add 8 bytes, so a point takes 4 and the rest 13: 13 + 2 * 4 = 21 and 13 + 4
    // * 4 = 29. The count is stored too, which lets an empty plot size itself while decoding.
    for (const auto& [points, size] : {std::pair{2, 21u}, std::pair{4, 29u}}) {
        plot.setDriftPoints(static_cast<std::uint8_t>(points));
        std::vector<std::uint8_t> bytes(64);
        NvStreamWriter out(bytes);
        EXPECT_EQ(plot.encode(2, out), size);
        DriftCompensationPlot back(nullptr, "dcPlot");
        NvStreamReader in(bytes, "test");
        EXPECT_EQ(back.decode(2, in), size);
        EXPECT_EQ(back.driftPoints.value, points);
    }
    // The 24-byte form always holds three points, also when read into a plot of four.
    plot.setDriftPoints(3);
    std::vector<std::uint8_t> bytes(24);
    NvStreamWriter out(bytes);
    EXPECT_EQ(plot.encode(0, out), 24u);
    DriftCompensationPlot four(nullptr, "dcPlot");
    four.setDriftPoints(4);
    NvStreamReader in(bytes, "test");
    EXPECT_EQ(four.decode(0, in), 24u);
    // Reading the fixed form into a plot of four must shrink its arrays, or a stale fourth point
    // would remain.
    EXPECT_EQ(four.timeStart.count(), 3u);

    YDPComp46 ydp(nullptr);
    std::vector<std::uint8_t> ydpBytes(400);
    NvStreamWriter yout(ydpBytes);
    EXPECT_EQ(ydp.encode(yout), 83u);
    // Byte 24 of the encoded block is the equation count. 17 is one above the limit of 16, so the
    // decode must refuse it before reading any equations by that count.
    ydpBytes[24] = 17;
    NvStreamReader yin(ydpBytes, "test");
    EXPECT_THAT(stdoutOf([&] { EXPECT_EQ(ydp.decode(yin), 0u); }),
                HasSubstr("YDPComp46::decode:3149 YDP equation count is out of range. equationCount(17) Max(16)"));
}

TEST(BitPacking, SignedValuesExtendTheirTopBit)
{
    const std::int8_t values[] = {-8, 7, -1, 0, 3};
    // Five values of 4 bits are 20 bits, which round up to 3 bytes.
    std::vector<std::uint8_t> packed(nvPackedBytes(4, 5));
    nvPackValues(std::span<const std::int8_t>(values), 4, std::span(packed));
    ASSERT_EQ(packed.size(), 3u);
    // Values fill a byte from its low bits upward: -8 is 0x8 in the low nibble and 7 lies above
    // it, giving 0x78.
    EXPECT_EQ(packed[0], 0x78);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<std::int8_t>(nvUnpackValue(packed, 4, i, true)), values[i]);
    // The same four bits, 1000, read as 8 without sign extension and as -8 with it, so the caller
    // has to say which is meant.
    EXPECT_EQ(nvUnpackValue(packed, 4, 0, false), 8);
}

} // namespace
} // namespace tolm::test
