// Thermal curves, thermistor tables, control channels and the thermal section: both layouts, sizes, conversions,
// the Steinhart-Hart arithmetic, the heater lookup and the refusals.
#include "SectionTestSupport.h"
#include "headNv/sections/HeadNvram46.h"
#include "headNv/sections/NvThermal46.h"

#include <gmock/gmock.h>

#include <cmath>

namespace tolm::test {
namespace {

using testing::HasSubstr;

// The 32 bytes that open a channel record in both formats. The seed goes into the first word
// alone, which decodes as stableHigh, so a record built with seed 1 reads 1601 and a test can tell
// which record a channel was given.
Bytes fixedPart(std::uint16_t seed = 0)
{
    Bytes b;
    b.u16(1600 + seed).u16(1500).u16(1000).u16(30).u16(60).u8(5).u16(800).u16(1700).u16(1650).u8(7);
    return b.f32(1.5f).f32(0.25f).f32(-0.125f).u8(90).u8(10);
}

// A curve sensor block of 20 bytes: four floats, then the minimum and maximum in tenths. The
// stored 123 and 4000 therefore decode as 1230 and 40000.
Bytes curveBlock()
{
    return Bytes().f32(1.0f).f32(-2.5f).f32(3.25e-3f).f32(4.0f).u16(123).u16(4000);
}

// Points 0, 25 and 50 degrees C of an NTC thermistor (and a fourth at 75 for four-point tables).
Bytes tableBlock(bool storedPoints, std::uint8_t points = 3)
{
    Bytes b;
    // Temperatures are in sixteenths of a degree C, so 400 is 25 C. Both arrays hold four entries,
    // so points must not exceed 4.
    const std::uint16_t temps[] = {0, 400, 800, 1200};
    const float resistances[] = {32650.0f, 10000.0f, 3603.0f, 1481.0f};
    if (storedPoints) {
        b.u8(points);
        for (std::uint8_t i = 0; i < points; ++i)
            b.u16(temps[i]);
    }
    for (std::uint8_t i = 0; i < points; ++i)
        b.f32(resistances[i]);
    // The block ends with the pull-up resistance and a signed offset, where 0xFFF8 is -8 or -0.5
    // C. Three points make 12 + 4 + 2 = 18 bytes; storing the count and the points adds 1 + 6,
    // giving 25.
    return b.u32(4990).u16(0xFFF8);
}

// A format-46 record puts 49 bytes ahead of the sensor block: the 32 shared ones, three setpoints,
// eight plain bytes, the type and the block's size. The size is passed in and not taken from
// sensor, so the caller has to keep it equal to the block's length.
Bytes record46(std::uint8_t type, const Bytes& sensor, std::uint16_t storedSize, std::uint16_t seed = 0)
{
    return fixedPart(seed)
        .u16(1200)
        .u16(1100)
        .u16(1800)
        .list({1, 2, 3, 4, 5, 6, 7, 8})
        .u8(type)
        .u16(storedSize)
        .append(sensor.v);
}

// Format 45 stores no setpoints, type or block size in the record, only 40 bytes and the sensor
// block. The section holds the setpoints and a single type for its channels, so a channel decoded
// by itself must be given its type first.
Bytes record45(const Bytes& sensor, std::uint16_t seed = 0)
{
    return fixedPart(seed).list({1, 2, 3, 4, 5, 6, 7, 8}).append(sensor.v);
}

class ThermalTest : public NvFlagsTest {
protected:
    // A thermal section with n channels, as the model sizes it from the header.
    static void sizeChannels(NvThermal46& thermal, std::uint32_t n) { thermal.controls.allocate(n, false); }

    // Runs f with standard output captured and answers the size f returned, which keeps the
    // codec's messages out of the test log. The text is handed over only when printed is given,
    // and it replaces what an earlier call left there.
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

TEST_F(ThermalTest, ChannelRecordsRoundTrip)
{
    struct Case {
        const char* what;
        int format;
        std::uint8_t type; // format 45: set by the section before the record
        Bytes stored;
        std::size_t size;
    };
    // Expected sizes are the record head plus the sensor block: 49 + 20 = 69, 49 + 25 = 74 and 49
    // + 31 = 80 in format 46, then 40 + 20 = 60 and 40 + 18 = 58 in format 45.
    const Case cases[] = {
        {"curve 46", 46, 0, record46(0, curveBlock(), 20), 69},
        {"table 46", 46, 2, record46(2, tableBlock(true), 25), 74},
        {"four points 46", 46, 2, record46(2, tableBlock(true, 4), 31), 80},
        {"curve 45", 45, 0, record45(curveBlock()), 60},
        {"table 45", 45, 1, record45(tableBlock(false)), 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NvControl46 channel(nullptr, "Controls");
        if (c.format == 45) {
            ASSERT_TRUE(channel.setControlType(c.type));
        }
        // Checks the hand-built bytes before the decoder sees them, so a mistake in the builders
        // is not taken for one in the codec.
        ASSERT_EQ(c.stored.size(), c.size);
        ASSERT_EQ(quietly([&] { return channel.decode(c.format, c.stored.v); }), c.size);
        EXPECT_EQ(channel.stableHigh.value, 1600);
        EXPECT_EQ(channel.purgeTimeUntilStable.value, 7);
        EXPECT_FLOAT_EQ(channel.D.value, -0.125f);
        EXPECT_EQ(channel.minWindup.value, 10);
        EXPECT_EQ(static_cast<int>(channel.controlType.value), c.type);
        if (c.format == 46) {
            EXPECT_EQ(channel.setpoints.at(2), 1800);
        }
        if (c.type == 0) {
            ASSERT_NE(channel.curve(), nullptr);
            EXPECT_EQ(channel.curve()->Min.value, 1230u);
            EXPECT_EQ(channel.curve()->Max.value, 40000u);
        } else {
            ASSERT_NE(channel.thermistor(), nullptr);
            EXPECT_EQ(channel.thermistor()->tblTemps.at(1), c.type == 1 ? 1600 : 400); // points implied in format 45
            EXPECT_EQ(channel.thermistor()->thermalOffset.value, -8);
        }
        // The round trip must give the same bytes and stay silent. In format 46 the silence also
        // shows that the encoded block size agreed with controlTypeSize, since a difference prints
        // a warning.
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return channel.encode(c.format, out); });
        EXPECT_EQ(e.answer, c.size);
        EXPECT_EQ(e.bytes, c.stored.v);
        EXPECT_EQ(e.printed, "");
    }
}

TEST_F(ThermalTest, ImpliedPointTableInFormat46IsWrittenWithItsPoints)
{
    NvControl46 channel(nullptr, "Controls");
    // A type-1 table stores no points, and the format-46 encoder writes it as type 2, which does.
    // The count byte and three 16-bit points make the block 18 + 7 = 25 bytes, which differs from
    // the decoded size of 18 and so causes the warning.
    const Bytes stored = record46(1, tableBlock(false), 18);
    ASSERT_EQ(quietly([&] { return channel.decode(46, stored.v); }), 67u);
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return channel.encode(46, out); });
    EXPECT_EQ(e.printed, "NvControl46::encode: WARN encodeCTSize(25) != controlTypeSize(18)\n");
    // Type byte 2, size 25 and the three implied points now stored.
    const Bytes withPoints = Bytes().u8(3).u16(0).u16(1600).u16(3200).append(tableBlock(false).v);
    EXPECT_EQ(e.bytes, record46(2, withPoints, 25).v);
    // Only the written bytes carry 25; encoding leaves the field at the size that was decoded.
    EXPECT_EQ(channel.controlTypeSize.value, 18);

    // A freshly typed mode-1 table is given its implied points: count 3, 0, 1600, 3200, zero resistances.
    NvThermalRs46 table(nullptr, 1);
    const Encoded fresh = encodeWith([&](NvStreamWriter& out) { return table.encode(46, out); });
    EXPECT_EQ(fresh.bytes, Bytes().u8(3).u16(0).u16(1600).u16(3200).fill(12, 0).u32(0).u16(0).v);
}

TEST_F(ThermalTest, ChannelFailures)
{
    NvThermal46 thermal(nullptr);
    sizeChannels(thermal, 2);
    NvControl46& second = *thermal.control(1);
    std::string printed;
    // Messages number the channels from 1, so control(1) is reported as Therm Control(2). The
    // decode answers 0, yet the refused type stays in the field, as the check on controlType
    // expects.
    EXPECT_EQ(quietly([&] { return second.decode(46, record46(3, curveBlock(), 20).v); }, &printed), 0u);
    EXPECT_EQ(printed, "NvControl46::setControlType:1965 Therm Control(2) has illegal control type (3)\n");
    EXPECT_EQ(static_cast<int>(second.controlType.value), 3);

    // More than four stored points: the table refuses, and so does the record.
    Bytes five = record46(2, tableBlock(true, 4), 31);
    // Byte 49 is the first of the sensor block, the table's point count. Only the count is
    // changed, so the refusal must come from the value 5 and not from the record's type or size.
    five.v[49] = 5;
    EXPECT_EQ(quietly([&] { return second.decode(46, five.v); }, &printed), 0u);
    EXPECT_EQ(printed, "NvThermalRs46::setTablePoints : unreasonable th::tablePoints count value 5)\n");
    EXPECT_EQ(second.thermistor()->tablePoints.value, 5);

    // A record cut short fails instead of reading past the stream.
    Bytes cut = record46(0, curveBlock(), 20);
    // One byte less than the 69 a curve record needs, so that only the last field is incomplete.
    cut.v.resize(cut.size() - 1);
    EXPECT_EQ(quietly([&] { return second.decode(46, cut.v); }), 0u);

    NvControl46& first = *thermal.control(0); // never typed: no sensor block
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return first.encode(46, out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_EQ(e.printed, "NvControl46::encode:1886 Therm Control(1) doesn't have controlTypeData of t(0)\n");

    // A table whose count and arrays disagree would be misread.
    ASSERT_TRUE(first.setControlType(2));
    // Writing the field directly bypasses setTablePoints, which sizes the arrays along with the
    // count. The encoder has to notice the mismatch itself and answer 0.
    first.thermistor()->tablePoints.value = 2;
    EXPECT_EQ(encodeWith([&](NvStreamWriter& out) { return first.encode(46, out); }).answer, 0u);
}

TEST_F(ThermalTest, SectionFormat46)
{
    // The section's own 30 bytes follow the channels. The two standby time factors are stored as
    // 16-bit fractions of 65535, so 32768 reads as 0.500008 and 65535 as exactly 1.
    const Bytes tail = Bytes()
                           .u16(1400)
                           .u16(1700)
                           .u16(1900)
                           .u16(120)
                           .u16(2400)
                           .list({1, 1, 2, 2, 3, 3, 4, 4})
                           .u16(32768)
                           .u16(65535)
                           .list({9, 9, 8, 8, 7, 7, 6, 6});
    // Curve and table records of different lengths are mixed, so a wrong size for one channel
    // would shift the next. The seeds 0, 1 and 2 then show whether each record reached its own
    // channel.
    const Bytes stored = Bytes()
                             .append(record46(0, curveBlock(), 20).v)
                             .append(record46(2, tableBlock(true), 25, 1).v)
                             .append(record46(0, curveBlock(), 20, 2).v)
                             .append(tail.v);
    NvThermal46 thermal(nullptr);
    sizeChannels(thermal, 3);
    ASSERT_EQ(quietly([&] { return thermal.decode46(stored.v); }), 69u + 74u + 69u + 30u);
    EXPECT_EQ(thermal.control(1)->stableHigh.value, 1601);
    EXPECT_EQ(thermal.thermalFuseTemp.value, 2400);
    EXPECT_NEAR(thermal.DCstandby1TimeFactor.value, 0.500008f, 1e-6);
    EXPECT_FLOAT_EQ(thermal.DCstandby2TimeFactor.value, 1.0f);
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return thermal.encode46(out); });
    EXPECT_EQ(e.bytes, stored.v);

    thermal.DCstandby1TimeFactor.value = 0.5f; // 32767.5 rounds up
    thermal.DCstandby2TimeFactor.value = std::nanf("");
    const Encoded codes = encodeWith([&](NvStreamWriter& out) { return thermal.encode46(out); });
    // Offset of the first time factor, behind 212 bytes of channels and 18 of the tail. Values are
    // stored high byte first, so 32768 is 0x80 0x00. Byte at + 3 is the low half of the second
    // factor, which was 0xFF for 1.0 and must be 0 for not-a-number.
    const std::size_t at = 69 + 74 + 69 + 18;
    EXPECT_EQ(codes.bytes[at], 0x80);
    EXPECT_EQ(codes.bytes[at + 1], 0x00);
    EXPECT_EQ(codes.bytes[at + 3], 0x00);
}

TEST_F(ThermalTest, SectionFormat45)
{
    struct Case {
        std::uint8_t type;
        std::size_t size;
    };
    // 27 bytes precede the channels: 18 of setpoints, two floats and the type. With three records
    // and 18 closing bytes, curves give 27 + 180 + 18 = 225 and tables 27 + 174 + 18 = 219.
    for (const Case c : {Case{0, 225}, Case{1, 219}}) {
        SCOPED_TRACE(int(c.type));
        Bytes stored;
        // Format 45 groups the setpoints by kind and then by channel, while a decoded channel
        // keeps its own three together. Kind 1 of channel 2 is 1000 * 2 + 2 = 2002, which must
        // arrive at setpoints index 1 of control(2).
        for (std::uint16_t kind = 0; kind < 3; ++kind)
            for (std::uint16_t ch = 0; ch < 3; ++ch)
                stored.u16(static_cast<std::uint16_t>(1000 * (kind + 1) + ch));
        stored.f32(0.5f).f32(0.75f).u8(c.type);
        for (std::uint16_t ch = 0; ch < 3; ++ch)
            stored.append(record45(c.type == 0 ? curveBlock() : tableBlock(false), ch).v);
        stored.u16(1400).u16(1700).u16(1900).u16(120).u16(2400).list({1, 1, 2, 2, 3, 3, 4, 4});

        NvThermal46 thermal(nullptr);
        sizeChannels(thermal, 3);
        ASSERT_EQ(quietly([&] { return thermal.decode45(stored.v); }), c.size);
        EXPECT_EQ(thermal.control(2)->setpoints.at(1), 2002);
        EXPECT_EQ(thermal.control(2)->stableHigh.value, 1602);
        EXPECT_FLOAT_EQ(thermal.DCstandby1TimeFactor.value, 0.5f); // stored exactly
        // No block size is stored in this format, so the decoder has to supply it from the type:
        // 20 for a curve, 18 for a table with implied points.
        EXPECT_EQ(thermal.control(0)->controlTypeSize.value, c.type == 0 ? 20 : 18);
        if (c.type == 1) {
            EXPECT_EQ(thermal.control(0)->thermistor()->tblTemps.at(2), 3200);
        }
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return thermal.encode45(out); });
        EXPECT_EQ(e.bytes, stored.v);
    }

    Bytes badType;
    // Type 2 is accepted in a format-46 record but not as the section type here. The 300 bytes
    // behind it exceed the 198 that three curve records and the closing bytes would need, so a
    // short stream cannot be the cause of the refusal.
    badType.fill(18, 0).f32(0).f32(0).u8(2).fill(300, 0);
    NvThermal46 thermal(nullptr);
    sizeChannels(thermal, 3);
    std::string printed;
    EXPECT_EQ(quietly([&] { return thermal.decode45(badType.v); }, &printed), 0u);
    EXPECT_EQ(printed, "NvThermal46::decode45:2151 Therm Control Chnl Type(2) out of range: valid(0-1)\n");
}

TEST_F(ThermalTest, Format45EncodeRefusesChannelsTheTypeByteDoesNotDescribe)
{
    Bytes stored;
    stored.fill(18, 0).f32(0).f32(0).u8(1);
    for (int ch = 0; ch < 3; ++ch)
        stored.append(record45(tableBlock(false)).v);
    stored.fill(18, 0);
    NvThermal46 thermal(nullptr);
    sizeChannels(thermal, 3);
    ASSERT_GT(quietly([&] { return thermal.decode45(stored.v); }), 0u);

    // The section still holds type 1 from the decode. One type byte has to describe all three
    // channels, so a single channel of another kind must stop the encode.
    ASSERT_TRUE(thermal.control(1)->setControlType(0)); // a curve among tables
    Encoded e = encodeWith([&](NvStreamWriter& out) { return thermal.encode45(out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_THAT(e.printed, HasSubstr("Therm Control(2) of type 0 does not match the format-45 channel type 1"));

    // A table of four points cannot be stored where the decoder reads three implied ones.
    ASSERT_TRUE(thermal.control(1)->setControlType(2));
    ASSERT_TRUE(thermal.control(1)->thermistor()->setTablePoints(4));
    e = encodeWith([&](NvStreamWriter& out) { return thermal.encode45(out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_THAT(e.printed, HasSubstr("a table of 4 resistances"));

    // Three points of a stored-point table are fine.
    ASSERT_TRUE(thermal.control(1)->thermistor()->setTablePoints(3));
    // Type 2 passes against a type byte of 1 as long as the table has three resistances, because
    // the record layout is then the same and the size is again 219.
    EXPECT_EQ(encodeWith([&](NvStreamWriter& out) { return thermal.encode45(out); }).answer, 219u);
}

TEST_F(ThermalTest, CurveTenthsAndTablePoints)
{
    NvThermalCurve46 curve(nullptr);
    // The minimum is rounded to the nearest tenth: 1234 gives 123 and 1235 gives 124. It sits
    // behind the four floats, at bytes 16 and 17.
    for (const auto& [min, stored] : {std::pair<std::uint32_t, std::uint16_t>{1234, 123}, {1235, 124}, {0, 0}}) {
        curve.Min.value = min;
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return curve.encode(out); });
        ASSERT_EQ(e.answer, 20u);
        EXPECT_EQ((e.bytes[16] << 8) | e.bytes[17], stored) << min;
    }

    NvThermalRs46 table(nullptr, 2);
    EXPECT_TRUE(table.setTablePoints(4));
    // A refused count must leave the field and the arrays at the accepted 4; if they disagreed,
    // the table could no longer be encoded.
    std::string printed = stdoutOf([&] { EXPECT_FALSE(table.setTablePoints(5)); });
    EXPECT_EQ(printed, "NvThermalRs46::setTablePoints : unreasonable th::tablePoints count value 5)\n");
    EXPECT_EQ(table.tblTemps.count(), 4u);
    EXPECT_EQ(table.tablePoints.value, 4);
}

TEST_F(ThermalTest, SteinhartHart)
{
    NvThermalRs46 table(nullptr, 2);
    const Bytes block = tableBlock(true);
    NvStreamReader in(block.v, "test");
    ASSERT_GT(table.decode(in), 0u); // decoding computes the coefficients
    // Three coefficients are fitted to three points, so the stored resistances must come back
    // within one part in ten thousand, which is 1 ohm at 10000. The argument is in degrees C,
    // while the table holds sixteenths.
    for (const auto& [temp, resistance] : {std::pair{0.0f, 32650.0f}, {25.0f, 10000.0f}, {50.0f, 3603.0f}})
        EXPECT_NEAR(table.tempToResistance(temp), resistance, resistance * 1e-4) << temp;
    // An NTC thermistor's resistance falls as it warms, so 37.5 C must lie between the values at
    // 25 C and 50 C.
    const float between = table.tempToResistance(37.5f);
    EXPECT_LT(between, 10000.0f);
    EXPECT_GT(between, 3603.0f);

    // Too few points give not-a-number, never a read outside the arrays.
    NvThermalRs46 empty(nullptr, 2);
    empty.calcSteinhartHart();
    EXPECT_TRUE(std::isnan(empty.tempToResistance(25.0f)) || std::isinf(empty.tempToResistance(25.0f)));
}

TEST_F(ThermalTest, HeaterLookup)
{
    HeadNvram46 model;
    NvHdrInfo46& h = model.header();
    h.format.value = 46;
    h.thCtrlChnlCount.value = 3;
    h.controlChnlTypes.resize(3);
    // Entry i names the heater that channel i serves, and the lookup goes the other way: heater 0
    // is found at index 2, heater 1 at index 0 and heater 2 at index 1.
    const std::uint8_t types[] = {1, 2, 0};
    for (std::size_t i = 0; i < 3; ++i)
        h.controlChnlTypes.set(i, types[i]);
    auto& thermal = *model.sectionAs<NvThermal46>(NvSectionSlot::Thermal);
    EXPECT_EQ(thermal.getControlForHeater(0), nullptr); // no owner before the first decode, no message
    // The channels are sized from the header's count, so the header has to be filled first. The
    // lookup also needs the owner, set below, to reach the header's heater list.
    stdoutOf([&] { model.allocateCountArrays(); });
    ASSERT_EQ(thermal.channelCount(), 3u);
    thermal.setOwner(&model);

    EXPECT_EQ(thermal.getControlForHeater(0), thermal.control(2));
    EXPECT_EQ(thermal.getControlForHeater(1), thermal.control(0));
    EXPECT_EQ(thermal.getControlForHeater(2), thermal.control(1));
    // Starts as a real channel, so a null afterwards can only come from the call.
    NvControl46* none = thermal.control(0);
    std::string printed = stdoutOf([&] { none = thermal.getControlForHeater(3); });
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(printed,
              "HeadNvram46::htrIndexToControlChannelIndex:5534 - Head Does not support heater(3:Center JetStack)\n");
    printed = stdoutOf([&] { none = thermal.getControlForHeater(7); });
    EXPECT_EQ(printed, "HeadNvram46::htrIndexToControlChannelIndex:5534 - Head Does not support heater(7:Invalid)\n");
}

TEST_F(ThermalTest, PrintsAndImport)
{
    HeadNvram46 model;
    NvHdrInfo46& h = model.header();
    // One heater entry for two channels: the first prints as Left JetStack and the second, which
    // has no entry, as Invalid.
    h.controlChnlTypes.resize(1);
    h.controlChnlTypes.set(0, 1);
    auto& thermal = *model.sectionAs<NvThermal46>(NvSectionSlot::Thermal);
    sizeChannels(thermal, 2);
    ASSERT_GT(quietly([&] { return thermal.control(0)->decode(46, record46(2, tableBlock(true), 25).v); }), 0u);
    ASSERT_GT(quietly([&] { return thermal.control(1)->decode(46, record46(0, curveBlock(), 20).v); }), 0u);
    thermal.thermalFuseTemp.value = 2400;
    const std::string text = stdoutOf([&] { thermal.print(h); });
    // Printed temperatures are the stored sixteenths divided by 16: 2400 gives 150 C, 1200 gives
    // 75 C and the offset -8 gives -0.5 C.
    EXPECT_THAT(text, HasSubstr("2400 \t Thermal Fuse Temperature\t ( 150.000 C )\n\n"));
    EXPECT_THAT(text, HasSubstr("Thermal setpoints for standby1 mode:\n  Left JetStack   1200,   75.000 degrees C\n"
                                "  Invalid         1200,   75.000 degrees C\n"));
    EXPECT_THAT(text, HasSubstr("\nControl Parameters for Left JetStack:\n  1600     Stable high \t ( 100.000 C )\n"));
    EXPECT_THAT(text, HasSubstr("  Thermal resistance data:\n    Thermistor resistance at 0 (0.000 C) = 32650.0000\n"
                                "    Thermistor resistance at 400 (25.000 C) = 10000.0000\n"));
    EXPECT_THAT(text, HasSubstr("    -8        Thermal Offset \t ( -0.500 C )\n"));
    EXPECT_THAT(text, HasSubstr("    Coefficient 1 = -2.500000e+00\n"));
    EXPECT_THAT(text, HasSubstr("    Min = 1230\n    Max = 40000\n\n Thermal reserved2[8] = {\n"));
    EXPECT_THAT(text, HasSubstr("  -0.1250  Derivative control coefficient\n"));

    // A channel imports the other's sensor block with it.
    NvControl46 copy(nullptr, "Controls");
    // The target starts with a curve block, so the import has to change its type and replace the
    // block before the table's values can be copied.
    ASSERT_TRUE(copy.setControlType(0));
    stdoutOf([&] { EXPECT_TRUE(copy.import(thermal.control(0))); });
    ASSERT_NE(copy.thermistor(), nullptr);
    EXPECT_EQ(copy.curve(), nullptr);
    EXPECT_FLOAT_EQ(copy.thermistor()->tblResistance.at(2), 3603.0f);
    EXPECT_EQ(copy.stableLow.value, 1500);
}

} // namespace
} // namespace tolm::test
