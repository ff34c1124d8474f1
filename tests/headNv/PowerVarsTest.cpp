// Power control and printer variables sections: layouts and sizes in both formats, the segment limit, the
// disabled-jet bitmap, the named reserved bytes and the prints.
#include "SectionTestSupport.h"
#include "headNv/sections/HeadNvram46.h"
#include "headNv/sections/NvPowerCtrl46.h"
#include "headNv/sections/NvPrinterVars.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using testing::HasSubstr;

// Builds the stored section by hand, so decode is checked against bytes that encode did not
// produce. There are 17 bytes up to and including the count, the 2-byte reservoir knee, 6 bytes
// per segment and 8 trailing bytes: five segments give 17 + 2 + 30 + 8 = 57.
Bytes powerBytes(int format, std::uint8_t segments)
{
    Bytes b;
    b.u16(120).u16(48).u16(1920).u8(80).u8(40).list({1, 2, 3, 4, 5, 6, 7, 8}).u8(segments);
    // Format 45 stores the reservoir knee even without segments, format 46 only with them. That is
    // the difference between 27 and 25 bytes for a count of 0.
    if (segments != 0 || format == 45)
        b.u16(1760);
    // The four arrays follow one another whole, not interleaved by segment. Two segments are
    // stored as 30, 31, then 24, 25, then 90, 89, then 50, 51.
    for (std::uint8_t i = 0; i < segments; ++i)
        b.u16(static_cast<std::uint16_t>(30 + i));
    for (std::uint8_t i = 0; i < segments; ++i)
        b.u16(static_cast<std::uint16_t>(24 + i));
    for (std::uint8_t i = 0; i < segments; ++i)
        b.u8(static_cast<std::uint8_t>(90 - i));
    for (std::uint8_t i = 0; i < segments; ++i)
        b.u8(static_cast<std::uint8_t>(50 + i));
    return b.list({8, 7, 6, 5, 4, 3, 2, 1});
}

// The fixed part takes 4 + 1 + 1 bytes in front and 8 behind, 14 in all. Format 46 puts the bitmap
// between them, so 110 bitmap bytes make 124.
Bytes printerVarsBytes(int format, std::size_t bitmapBytes)
{
    Bytes b;
    b.f32(152.5f).u8(3).u8(0x05);
    if (format == 46)
        for (std::size_t i = 0; i < bitmapBytes; ++i)
            b.u8(static_cast<std::uint8_t>(i == 0 ? 0x12 : i % 7));
    return b.list({1, 0, 1, 5, 2, 13, 0xEE, 0xFF});
}

class PowerVarsTest : public NvFlagsTest {
protected:
    // Runs f with stdout captured and hands back its byte count. The text is dropped unless the
    // caller passes a string for it.
    template <typename F>
    static std::size_t quietly(F&& f, std::string* printed = nullptr)
    {
        std::size_t n = 0;
        const std::string text = stdoutOf([&] { n = f(); });
        if (printed)
            *printed = text;
        return n;
    }
};

TEST_F(PowerVarsTest, PowerLayoutsRoundTrip)
{
    struct Case {
        int format;
        std::uint8_t segments;
        std::size_t size;
    };
    for (const Case c : {Case{46, 0, 25}, Case{45, 0, 27}, Case{46, 5, 57}, Case{45, 5, 57}, Case{46, 2, 39}}) {
        // The cast matters: a std::uint8_t would be streamed as a character, not as a number.
        SCOPED_TRACE(testing::Message() << c.format << " " << int(c.segments));
        const Bytes stored = powerBytes(c.format, c.segments);
        ASSERT_EQ(stored.size(), c.size);
        NvPowerCtrl46 power(nullptr);
        // The stored bytes give 1760, so 999 surviving the decode proves that the field was not
        // touched.
        power.resLimitKneeTemp.value = 999;
        ASSERT_EQ(quietly([&] { return power.decode(c.format, stored.v); }), c.size);
        EXPECT_EQ(power.jsLimitKneeTemp.value, 1920);
        EXPECT_EQ(power.reservoirSegments.value, c.segments);
        EXPECT_EQ(power.resPower.count(), c.segments);
        EXPECT_EQ(power.resPowerLimitAboveKnee.count(), c.segments);
        // Format 46 without segments neither reads nor writes the reservoir knee: it keeps its value.
        EXPECT_EQ(power.resLimitKneeTemp.value, c.format == 46 && c.segments == 0 ? 999 : 1760);
        EXPECT_EQ(power.reserved2.at(0), 8);
        // Encodes the object just decoded, whose segment arrays already match the count. Encode
        // refuses the section otherwise, as the next test shows.
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return power.encode(c.format, out); });
        EXPECT_EQ(e.answer, c.size);
        EXPECT_EQ(e.bytes, stored.v);
    }
}

TEST_F(PowerVarsTest, PowerRefusals)
{
    NvPowerCtrl46 power(nullptr);
    Bytes six = powerBytes(45, 5);
    // Index 16 is the segment count, behind 2 + 2 + 2 + 1 + 1 + 8 bytes. Six is one above the
    // limit of 5.
    six.v[16] = 6;
    std::string printed;
    EXPECT_EQ(quietly([&] { return power.decode(45, six.v); }, &printed), 0u);
    // The dump covers the bytes up to and including the refused count: 16 on the first line and
    // the 06 alone on the second.
    EXPECT_EQ(printed, "NvPowerCtrl46::decode : unreasonable reservoirSegments count value 6)\n"
                       " 00, 78, 00, 30, 07, 80, 50, 28, 01, 02, 03, 04, 05, 06, 07, 08,\n 06,\n");

    // Segment arrays shorter than their count would be misread: refused.
    NvPowerCtrl46 changed(nullptr);
    // Sets only the count. The four arrays stay empty, which the message reports as (0, 0, 0, 0).
    changed.reservoirSegments.value = 2;
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return changed.encode(46, out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_THAT(e.printed,
                HasSubstr("Reservoir Segments (2, at most 5) does not match the segment arrays (0, 0, 0, 0)"));

    Bytes cut = powerBytes(46, 5);
    // Of the 57 bytes the first 39 reach the end of the second array, so the cut leaves a single
    // byte of the third.
    cut.v.resize(40);
    EXPECT_EQ(quietly([&] { return power.decode(46, cut.v); }), 0u);
}

TEST_F(PowerVarsTest, PowerPrint)
{
    NvPowerCtrl46 power(nullptr);
    ASSERT_GT(quietly([&] { return power.decode(46, powerBytes(46, 1).v); }), 0u);
    const std::string text = stdoutOf([&] { power.print(); });
    // Temperatures are stored in sixteenths of a degree: 1920 / 16 = 120.0C, and the reservoir
    // knee below, 1760 / 16 = 110.0C.
    EXPECT_THAT(text, HasSubstr("\nPower control parameters:\n\n\t120\twatts  \tjetstack power\n"
                                "\t48\t             \tjetstack volts\n\t1920\t(120.0C)\t\tJS Limit knee temp\n"
                                "\t80\t% power\t\tJS power limit below knee temp\n"));
    EXPECT_THAT(text,
                HasSubstr(
                    "\t1\t\t\tTotal Reservoir cartridge heater segments\n\t1760\t(110.0C)\t\tRes. Limit knee temp\n"
                    "Reservoir segment #0\n\t30\twatts \tReservoir power\n\t24\t              \tRes. Volts\n"
                    "\t90\t% power\t\tRes. power limit below knee temp\n"));
    EXPECT_THAT(text, HasSubstr(" } (end reserved2)\nPower control parameters complete\n"));
}

TEST_F(PowerVarsTest, PrinterVariablesLayouts)
{
    HeadNvram46 model;
    model.header().format.value = 46;
    // Must be set before decoding, because the section does not store the length of its bitmap. It
    // follows from the jets, one bit each, rounded up to whole bytes: 880 need 110, and 881
    // further down need 111.
    model.header().jetCount.value = 880;
    auto& vars = *model.sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);

    const Bytes stored46 = printerVarsBytes(46, 110);
    ASSERT_EQ(quietly([&] { return vars.decode(model, 46, stored46.v); }), 124u);
    EXPECT_FLOAT_EQ(vars.drumDiameter.value, 152.5f);
    ASSERT_EQ(vars.disabledJets.count(), 110u);
    EXPECT_TRUE(std::equal(vars.disabledJets.values().begin(), vars.disabledJets.values().end(),
                           vars.disabledJetsRef.values().begin(), vars.disabledJetsRef.values().end()));
    EXPECT_TRUE(vars.jetDisabled(1)); // 0x12: jets 1 and 4
    EXPECT_TRUE(vars.jetDisabled(4));
    EXPECT_FALSE(vars.jetDisabled(0));
    EXPECT_FALSE(vars.jetDisabled(880 * 2)); // past the bitmap
    EXPECT_EQ(vars.reservedByte(NvPrinterVars::WaveformBias), 13);
    Encoded e = encodeWith([&](NvStreamWriter& out) { return vars.encode(model, 46, out); });
    EXPECT_EQ(e.bytes, stored46.v);

    // The first byte goes from 0x12 to 0x13 when jet 0 is set, and to 0x03 when jet 4 is cleared.
    vars.setJetDisabled(0, true);
    vars.setJetDisabled(4, false);
    EXPECT_EQ(vars.disabledJets.at(0), 0x03);
    // The edits reach only disabledJets. The reference array still holds the bitmap as decoded, so
    // the two can differ from here on.
    EXPECT_EQ(vars.disabledJetsRef.at(0), 0x12);

    // Format 45 stores no bitmap and leaves both arrays as they were.
    const Bytes stored45 = printerVarsBytes(45, 0);
    ASSERT_EQ(quietly([&] { return vars.decode(model, 45, stored45.v); }), 14u);
    EXPECT_EQ(vars.disabledJets.at(0), 0x03);
    e = encodeWith([&](NvStreamWriter& out) { return vars.encode(model, 45, out); });
    EXPECT_EQ(e.bytes, stored45.v);

    // A bitmap that no longer matches the jets would shift everything after it.
    model.header().jetCount.value = 881;
    e = encodeWith([&](NvStreamWriter& out) { return vars.encode(model, 46, out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_THAT(e.printed, HasSubstr("disabledJets holds 110 bytes, 881 jets need 111"));
}

TEST_F(PowerVarsTest, PrinterVariablesPrint)
{
    NvPrinterVars vars(nullptr);
    // This decode is given no model and so no jet count. The bitmap length comes from the current
    // array size, which has to be set first: 6 + 2 + 8 = 16 bytes.
    vars.disabledJets.resize(2);
    ASSERT_GT(quietly([&] { return vars.decode(46, printerVarsBytes(46, 2).v); }), 0u);
    std::string text = stdoutOf([&] { vars.print(46); });
    EXPECT_THAT(text, HasSubstr("Printer Vars :\nDrum Diameter of Norm platform = 152.50mm\n"
                                "Drum Position of head on Norm platform = 3\n"
                                "Y axis values valid for 'REVERSE' drum direction\nHigh Freq Banding Roll = 0\n"
                                "Disable Zero NC Jets = 1\n disabledJets[2] = {\n"));
    EXPECT_THAT(text, HasSubstr("Printer Vars  reserved[8] = {\n"));
    // The waveform bias is stored as a positive number of tenths and printed with a minus sign, so
    // 13 becomes -1.3 Volts.
    EXPECT_THAT(text, HasSubstr("GrayscaleMode = 1 (0: binary, 1: gs largeDropWfm2Only, 2: gs largeDropWfm1andWfm2)\n"
                                "GrayscaleSmallDropWfm = 1\nGrayscaleLargeDropWfm = 2\n"
                                "FeatureVersion (devel use only) = 5\nNumColors = 2\nWaveformBias = -1.3 Volts\n"));

    // With mode 0 the two drop waveform lines are left out, although their reserved bytes keep
    // their values.
    vars.setReservedByte(NvPrinterVars::GrayscaleMode, 0);
    text = stdoutOf([&] { vars.print(46); });
    EXPECT_EQ(text.find("GrayscaleSmallDropWfm"), std::string::npos);
    // The print follows the format passed in, not the one decoded: for 45 even the mode line
    // disappears.
    text = stdoutOf([&] { vars.print(45); });
    EXPECT_EQ(text.find("GrayscaleMode"), std::string::npos);
}

} // namespace
} // namespace tolm::test
