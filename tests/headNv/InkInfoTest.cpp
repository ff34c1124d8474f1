// Ink information section and its ink level sense parameter sets: both layouts, colours, row defaults, set kinds,
// threshold codes, table limits, size field, import and the encode refusals.
#include "SectionTestSupport.h"
#include "headNv/sections/NvInkInfo46.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using testing::HasSubstr;

Bytes f43Set()
{
    // Eight threshold codes and two signed temperatures make 20 bytes. Temperatures count
    // sixteenths of a degree: 0xFFF0 is -16, or -1 C, and 0x0020 is 32, or 2 C.
    Bytes b;
    for (const std::uint16_t code : {65535, 32768, 16384, 0, 6554, 3277, 1, 2})
        b.u16(code);
    return b.u16(0xFFF0).u16(0x0020);
}

Bytes f46Set(std::uint8_t points)
{
    Bytes b;
    // Eleven bytes stand before the table and eight after it, and each point adds two for its
    // temperature and four for its resistance: 19 + 6 x points, so 31 bytes for two. All
    // temperatures come before the first resistance.
    b.u16(0x0140).u16(0xFFE8).u32(0x01020304).u16(500).u8(points);
    for (std::uint8_t i = 0; i < points; ++i)
        b.u16(static_cast<std::uint16_t>(400 * (i + 1)));
    for (std::uint8_t i = 0; i < points; ++i)
        b.f32(1000.5f / static_cast<float>(i + 1));
    return b.list({9, 8, 7, 6, 5, 4, 3, 2});
}

Bytes t1Set()
{
    Bytes b;
    // Steps of 7 do not repeat within 256 bytes, so each of the 118 bytes differs from the others
    // and a swapped or skipped field shows up in a comparison.
    for (std::size_t k = 0; k < InkLevelSenseT1::kBytes; ++k)
        b.u8(static_cast<std::uint8_t>(k * 7 + 1));
    return b;
}

Bytes parameterSet(std::uint8_t type)
{
    return type == 0 ? f43Set() : type == 1 ? t1Set() : f46Set(2);
}

// The ink section as stored: VORSHAN ink, jet-stack colours 0x1B, reservoir colours 0xE4.
Bytes inkBytes(int format, const std::vector<std::uint8_t>& rows, std::uint8_t type, const Bytes& set,
               std::uint16_t storedSize)
{
    Bytes b;
    // Without the set this is 13 bytes plus the rows. Format 46 adds the two-byte size, which with
    // two rows lands at offsets 15 and 16; format 45 has no such field and ignores storedSize.
    b.u8(10).u8(0x1B).u8(0xE4).append(rows).u8(3).list({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}).u8(type);
    if (format == 46)
        b.u16(storedSize);
    return b.append(set.v);
}

class InkInfoTest : public NvFlagsTest {
protected:
    // A section sized as the model would size it for the given ink channel count.
    static void sizeRows(NvInkInfo46& ink, std::uint32_t rows) { ink.rowColorNdx.resize(rows); }

    static std::size_t decode(NvInkInfo46& ink, int format, const Bytes& b, std::string* printed = nullptr)
    {
        std::size_t n = 0;
        // Messages are captured even when the caller does not ask for them. A returned 0 means the
        // decode failed.
        const std::string text = stdoutOf([&] { n = ink.decode(format, b.v); });
        if (printed)
            *printed = text;
        return n;
    }
};

TEST_F(InkInfoTest, RoundTripEveryKindInBothFormats)
{
    struct Case {
        int format;
        std::uint8_t type;
        std::size_t setBytes;
    };
    const Case cases[] = {{46, 0, 20}, {46, 1, 118}, {46, 2, 31}, {45, 0, 20}, {45, 1, 118}, {45, 2, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << int(c.type));
        // The stream does not say how many rows it holds. Format 45 has four, while for format 46
        // the number comes from the size given to rowColorNdx before decoding.
        const std::vector<std::uint8_t> rows = c.format == 46 ? std::vector<std::uint8_t>{0, 5}
                                                              : std::vector<std::uint8_t>{1, 3, 5, 7};
        const Bytes stored = inkBytes(c.format, rows, c.type, parameterSet(c.type),
                                      static_cast<std::uint16_t>(c.setBytes));
        NvInkInfo46 ink(nullptr);
        sizeRows(ink, static_cast<std::uint32_t>(rows.size()));
        ASSERT_EQ(decode(ink, c.format, stored), stored.size());
        EXPECT_EQ(stored.size(), (c.format == 46 ? 15u : 13u) + rows.size() + c.setBytes);
        EXPECT_EQ(ink.inkType.value, NvInk_t::VORSHAN);
        // The size is set in format 45 as well, where it is not stored and has to come from the
        // length of the set itself.
        EXPECT_EQ(ink.inkLevelSenseSize.value, c.setBytes);
        EXPECT_EQ(ink.rowColorOffset.value, 3);
        EXPECT_EQ(ink.reserved.at(7), 0x38);
        // One of the two pointers is set at a time: type 1 has its own class, and types 0 and 2
        // share the other.
        EXPECT_EQ(ink.ilsT1() != nullptr, c.type == 1);
        EXPECT_EQ(ink.ilsT2() != nullptr, c.type != 1);

        const Encoded again = encodeWith([&](NvStreamWriter& out) { return ink.encode(c.format, out); });
        EXPECT_EQ(again.answer, stored.size());
        EXPECT_EQ(again.bytes, stored.v);
        EXPECT_EQ(again.printed, "");
    }
}

TEST_F(InkInfoTest, ChannelColoursAndRowDefaults)
{
    NvInkInfo46 ink(nullptr);
    sizeRows(ink, 4);
    ASSERT_GT(decode(ink, 46, inkBytes(46, {0, 0, 0, 0}, 0, f43Set(), 20)), 0u);
    // Two bits per channel, highest pair first: 0x1B is 00 01 10 11 and gives 0, 1, 2, 3, while
    // 0xE4 is 11 10 01 00 and gives the reverse.
    const std::uint8_t jet[] = {0, 1, 2, 3};       // 0x1B: cyan, magenta, yellow, black
    const std::uint8_t reservoir[] = {3, 2, 1, 0}; // 0xE4: black, yellow, magenta, cyan
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ink.jetStackChnlToColor.at(i), jet[i]);
        EXPECT_EQ(ink.inkReservoirChnlToColor.at(i), reservoir[i]);
        EXPECT_EQ(ink.rowColorNdx.at(i), 2 * i); // four zero rows become 0, 2, 4, 6
    }

    struct Rows {
        std::vector<std::uint8_t> in, out;
    };
    // The default of twice the row index applies only when every row is zero. One non-zero entry,
    // as in 0 3 0, marks the rows as chosen and they stay as they are.
    const Rows rows[] = {{{0}, {0}}, {{0, 3, 0}, {0, 3, 0}}, {{0, 0}, {0, 2}}};
    for (const Rows& r : rows) {
        NvInkInfo46 section(nullptr);
        section.rowColorNdx.resize(static_cast<std::uint32_t>(r.in.size()));
        std::copy(r.in.begin(), r.in.end(), section.rowColorNdx.values().begin());
        EXPECT_TRUE(section.mapNvInkChnlsToProduct());
        EXPECT_EQ(std::vector<std::uint8_t>(section.rowColorNdx.values().begin(), section.rowColorNdx.values().end()),
                  r.out);
    }

    // A single-colour head keeps the colour bytes the model gave it; the stored ones are read over.
    NvInkInfo46 fixed(nullptr);
    sizeRows(fixed, 2);
    fixed.jetstackChnlColors.value = 0xAA;
    fixed.reservoirChnlColors.value = 0xAA;
    // The flag has to be set before decoding. The two stored bytes are still consumed, as the full
    // returned length shows, and 0xAA is 10 10 10 10, color 2 for each channel.
    fixed.chnlColorsFixed = true;
    const Bytes stored = inkBytes(46, {1, 2}, 0, f43Set(), 20);
    ASSERT_EQ(decode(fixed, 46, stored), stored.size());
    EXPECT_EQ(fixed.jetstackChnlColors.value, 0xAA);
    EXPECT_EQ(fixed.inkReservoirChnlToColor.at(0), 2);
    EXPECT_EQ(fixed.jetStackChnlToColor.at(3), 2);
}

TEST_F(InkInfoTest, UnsizedRowsAndUnsupportedType)
{
    // Format 45 sizes the rows to four by itself; format 46 cannot know the count, so both its
    // decode and its encode refuse an unsized section.
    NvInkInfo46 ink45(nullptr);
    const Bytes stored45 = inkBytes(45, {1, 3, 5, 7}, 0, f43Set(), 0);
    EXPECT_EQ(decode(ink45, 45, stored45), stored45.size());
    EXPECT_EQ(ink45.rowColorNdx.count(), 4u);

    NvInkInfo46 ink46(nullptr);
    std::string printed;
    EXPECT_EQ(decode(ink46, 46, inkBytes(46, {}, 0, f43Set(), 20), &printed), 0u);
    EXPECT_EQ(printed, "NvInkInfo46::decode:1281 rowColorNdx not allocated\n");
    const Encoded refused = encodeWith([&](NvStreamWriter& out) { return ink46.encode(46, out); });
    EXPECT_EQ(refused.answer, 0u);
    EXPECT_EQ(refused.printed, "NvInkInfo46::encode:1342 rowColorNdx not allocated\n");

    NvInkInfo46 ink(nullptr);
    sizeRows(ink, 2);
    EXPECT_EQ(decode(ink, 46, inkBytes(46, {1, 2}, 3, f43Set(), 20), &printed), 0u);
    EXPECT_EQ(printed, "NvInkInfo46::setInkLevelSenseType:1404 InkLevelSenseType (3) unsupported (0-2 OK).\n");
    // The refused type stays in the field, so after a failure the type can be one that has no
    // parameter set.
    EXPECT_EQ(ink.inkLevelSenseType.value, 3);

    // A stream that ends inside the parameter set fails instead of reading past it.
    Bytes cut = inkBytes(46, {1, 2}, 1, t1Set(), 118);
    // Dropping the last byte cuts the type-1 set to 117 of its 118 bytes, while everything before
    // it, the size field included, is intact.
    cut.v.resize(cut.size() - 1);
    EXPECT_EQ(decode(ink, 46, cut), 0u);
}

TEST_F(InkInfoTest, SizeFieldFollowsTheWrittenSet)
{
    // A stored size that disagrees with the set is not trusted on decode and comes back as the real length.
    NvInkInfo46 ink(nullptr);
    sizeRows(ink, 2);
    ASSERT_GT(decode(ink, 46, inkBytes(46, {1, 2}, 2, f46Set(2), 99)), 0u);
    Encoded e = encodeWith([&](NvStreamWriter& out) { return ink.encode(46, out); });
    EXPECT_EQ(e.bytes, inkBytes(46, {1, 2}, 2, f46Set(2), 31).v);

    // Changing the kind leaves the old size in the item: a warning, and format 46 writes the real length.
    ASSERT_TRUE(ink.setInkLevelSenseType(0));
    for (const int format : {46, 45}) {
        e = encodeWith([&](NvStreamWriter& out) { return ink.encode(format, out); });
        EXPECT_EQ(e.printed, "NvInkInfo46::encode: WARN ilsEncoded(20) != inkLevelSenseSize(31)\n");
        // The section without its set takes 15 + 2 bytes in format 46 and 13 + 2 in format 45. The
        // size is written high byte first, so 20 appears as 0 and 20.
        ASSERT_EQ(e.answer, (format == 46 ? 17u : 15u) + 20u);
        if (format == 46) {
            EXPECT_EQ(e.bytes[15], 0);
            EXPECT_EQ(e.bytes[16], 20);
        }
    }
    // Encoding only warns and does not correct the item, which is why the second pass of the loop
    // printed the same warning.
    EXPECT_EQ(ink.inkLevelSenseSize.value, 31);
}

TEST_F(InkInfoTest, EncodeRefusesWhatCouldNotBeReadBack)
{
    NvInkInfo46 fresh(nullptr);
    sizeRows(fresh, 2);
    Encoded e = encodeWith([&](NvStreamWriter& out) { return fresh.encode(46, out); });
    EXPECT_EQ(e.answer, 0u) << "no parameter set";
    EXPECT_THAT(e.printed, HasSubstr("inkLevelSenseType 0 has no parameter set"));

    NvInkInfo46 ink(nullptr);
    sizeRows(ink, 2);
    ASSERT_TRUE(ink.setInkLevelSenseType(2));
    // Writing the field directly bypasses setInkLevelSenseType and leaves a type-2 set in place. A
    // reader would trust the type and parse that set with the wrong layout, so the encoder
    // refuses.
    ink.inkLevelSenseType.value = 1;
    EXPECT_EQ(encodeWith([&](NvStreamWriter& out) { return ink.encode(46, out); }).answer, 0u) << "type and set differ";

    ASSERT_TRUE(ink.setInkLevelSenseType(2));
    // A count of 2 promises 12 bytes of table that the empty arrays cannot supply, and the
    // reserved bytes would be read as points.
    ink.ilsT2()->thermTblPoints.value = 2; // arrays still empty
    e = encodeWith([&](NvStreamWriter& out) { return ink.encode(46, out); });
    EXPECT_EQ(e.answer, 0u);
    EXPECT_THAT(e.printed, HasSubstr("thermTblPoints (2) does not match temps (0)"));
}

TEST_F(InkInfoTest, ThresholdCodes)
{
    EXPECT_FLOAT_EQ(inkThresholdPercent(65535), 100.0f);
    // The percentage is code / 65535 x 100. The way back adds a half before truncating: 50 % is
    // 32767.5, plus 0.5 gives 32768.
    EXPECT_NEAR(inkThresholdPercent(32768), 50.0008, 1e-4);
    EXPECT_EQ(inkThresholdCode(50.0f), 32768);
    EXPECT_EQ(inkThresholdCode(100.0f), 65535);
    // Values below zero are not clamped: -655.35 + 0.5 truncates to -654, and 65536 - 654 is
    // 64882.
    EXPECT_EQ(inkThresholdCode(-1.0f), 64882); // low 16 bits of trunc(-654.85)
    EXPECT_EQ(inkThresholdCode(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(InkInfoTest, ThermistorTableLimits)
{
    struct Case {
        std::uint8_t points;
        std::size_t bytes; // 0: refused
    };
    // An empty table is valid, 6 points is the most a set takes (19 + 36 = 55 bytes), and 7 is
    // refused. The refused count still stays in thermTblPoints.
    for (const Case c : {Case{0, 19}, Case{6, 55}, Case{7, 0}}) {
        InkLevelSenseT2 set(2, nullptr);
        std::size_t n = 0;
        const std::string printed = stdoutOf([&] { n = set.decodeF46(f46Set(c.points).v); });
        EXPECT_EQ(n, c.bytes) << int(c.points);
        EXPECT_EQ(set.thermTblPoints.value, c.points);
        if (c.bytes == 0) {
            EXPECT_EQ(printed,
                      "InkLevelSenseT2::setThermTblPoints : unreasonable ILS::thermTablePoints count value 7)\n");
            // After a refusal the arrays do not match the count, so there is no set to compare or
            // encode.
            continue;
        }
        EXPECT_EQ(set.temps.count(), c.points);
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return set.encode(out); });
        EXPECT_EQ(e.bytes, f46Set(c.points).v);
    }
}

TEST_F(InkInfoTest, Prints)
{
    NvInkInfo46 ink(nullptr);
    sizeRows(ink, 2);
    ASSERT_GT(decode(ink, 46, inkBytes(46, {1, 2}, 0, f43Set(), 20)), 0u);
    const std::string text = stdoutOf([&] { ink.print(); });
    // Reservoir channel 1 takes the top two bits of 0xE4, which are 3 and print as black.
    EXPECT_THAT(text, HasSubstr("Ink type = VORSHAN\nReservoir ink Channel order (1 = Left, 4 = Right):\n"
                                "   Reservoir channel 1 = black\n"));
    EXPECT_THAT(
        text,
        HasSubstr(
            "   Jet row offset: 2 = magenta\n   Jet row offset to next row of same color: 3\nInk reserved[8] = {\n"));
    EXPECT_THAT(text, HasSubstr("============ F43 Ink Level Sense ============\n"));
    EXPECT_THAT(text, HasSubstr("Ink Thresholds\n   Ink Reservoir Channel 1 (x): = 100.00 (0xffff)\n"));
    EXPECT_THAT(text, HasSubstr("HID Thresholds\n"));
    EXPECT_THAT(text,
                HasSubstr(
                    "Ink Reservoir Temp Threshold   -16 (-1.000 C)\nInk Reservoir Temp Overdrive   32 (2.000 C)\n"));

    // Outside an ink section a type-0 set prints its thresholds in the generic form.
    InkLevelSenseT2 loose(0, nullptr);
    EXPECT_THAT(stdoutOf([&] { loose.print(); }), HasSubstr(" inkThresh[4] = {\n"));

    InkLevelSenseT2 table(2, nullptr);
    std::size_t tableBytes = 0;
    // The length is carried out of the lambda and asserted outside, because a failed ASSERT inside
    // would leave only the lambda and not the test.
    stdoutOf([&] { tableBytes = table.decodeF46(f46Set(1).v); });
    ASSERT_EQ(tableBytes, 25u);
    EXPECT_THAT(stdoutOf([&] { table.print(); }),
                HasSubstr(" Point\tTemps\t\tresistances\n   1\t400       (25.000 C)\t1000.5000\n"));

    InkLevelSenseT1 t1(nullptr);
    // This field prints in whole degrees: -24 sixteenths is -1.5 C and appears as -1, cut toward
    // zero. The noise threshold uses the same full scale, so 65535 prints as 100.
    t1.inkReservoirTempThresh.value = -24;
    t1.noiseCalThreshold.set(0, 65535);
    const std::string t1Text = stdoutOf([&] { t1.print(); });
    EXPECT_THAT(t1Text, HasSubstr("ink Reservoir Temp Thresh   -1 \n"));
    EXPECT_THAT(t1Text, HasSubstr("0: 100.0000  \t 0.0000 \t"));
}

TEST_F(InkInfoTest, Import)
{
    // Type-1 import by name: the first "UNK" of the source lands in both.
    InkLevelSenseT1 source(nullptr);
    // Import looks each field up by its name, and these two share one. The search stops at the
    // first match, so the 22 of the source is never taken over.
    source.warmupTimeCold.value = 11;
    source.warmupTimeStandby.value = 22;
    InkLevelSenseT1 target(nullptr);
    stdoutOf([&] { target.import(&source); });
    EXPECT_EQ(target.warmupTimeCold.value, 11);
    EXPECT_EQ(target.warmupTimeStandby.value, 11);

    NvInkInfo46 from(nullptr);
    sizeRows(from, 2);
    ASSERT_GT(decode(from, 46, inkBytes(46, {1, 2}, 2, f46Set(3), 37)), 0u);
    NvInkInfo46 into(nullptr);
    sizeRows(into, 2);
    // The target starts with a set of the other class, so import has to replace the object and not
    // just copy values into it.
    ASSERT_TRUE(into.setInkLevelSenseType(1));
    bool imported = false;
    stdoutOf([&] { imported = into.import(&from); });
    EXPECT_TRUE(imported);
    EXPECT_EQ(into.ilsT1(), nullptr);
    ASSERT_NE(into.ilsT2(), nullptr);
    EXPECT_EQ(into.ilsT2()->senseType(), 2);
    EXPECT_EQ(into.ilsT2()->temps.count(), 3u);
    EXPECT_EQ(into.ilsT2()->fullCount.value, 0x01020304u);
    // The old set must leave the child list when the new one enters, or the section would hold two
    // sets.
    EXPECT_EQ(into.children().size(), 1u);
    const Encoded a = encodeWith([&](NvStreamWriter& out) { return from.encode(46, out); });
    const Encoded b = encodeWith([&](NvStreamWriter& out) { return into.encode(46, out); });
    EXPECT_EQ(a.bytes, b.bytes);

    // A plain collection is refused even under the name InkInfo, so the name alone does not make a
    // source acceptable.
    NvCollection other(nullptr, "InkInfo");
    EXPECT_FALSE(into.import(&other));
}

} // namespace
} // namespace tolm::test
