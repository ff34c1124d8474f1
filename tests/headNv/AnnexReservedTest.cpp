// Annex and reserved structures: sizes, the version written as 0, the record list with its defaults, the
// little-endian pattern values, records of other types carried along, limits and grown payloads.
#include "SectionTestSupport.h"
#include "headNv/sections/NvAnnex.h"
#include "headNv/sections/NvTBDStructs.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using testing::HasSubstr;

// A type-0 payload: rows of jets (nibbles), pattern values, offset values.
Bytes headRamPayload(std::uint8_t rows, std::uint16_t jets, const std::vector<std::uint16_t>& pattern,
                     std::uint8_t offsets, std::uint32_t patternRamSize = 0)
{
    // The fixed part takes 1 + 1 + 4 + 1 + 2 = 9 bytes. Pattern values follow it, then the offset
    // values, then the jet rows; the position sums in the tests rest on this order.
    Bytes b;
    // The size field counts 4 bytes for each pattern value although only 2 are stored: two values
    // give a size of 8 and take 4 bytes. A non-zero patternRamSize replaces the derived size.
    b.u8(7).u8(rows).u32(patternRamSize ? patternRamSize : static_cast<std::uint32_t>(4 * pattern.size()));
    b.u8(offsets).u16(jets);
    for (const std::uint16_t v : pattern)
        b.u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
    for (std::uint8_t i = 0; i < offsets; ++i)
        b.u8(static_cast<std::uint8_t>(100 + i));
    // Two jets share a byte, the even one in the low nibble, and an odd count rounds up: 9 jets
    // take 5 bytes. Row 2 starts with 0x32, so its jets 0 and 1 read back as 2 and 3.
    for (std::uint8_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < (jets + 1u) / 2; ++k)
            b.u8(static_cast<std::uint8_t>(((k + r) % 16) | (((k + 3) % 16) << 4)));
    return b;
}

// Puts the type and a big-endian 16-bit payload length in front of the payload, 3 bytes in all.
// The payload must stay below 65536 bytes, or the cast drops the high part of its length.
Bytes record(std::uint8_t type, const Bytes& payload)
{
    return Bytes().u8(type).u16(static_cast<std::uint16_t>(payload.size())).append(payload.v);
}

class AnnexReservedTest : public NvFlagsTest {
protected:
    // Keeps what the codec prints off the test output and hands back the number f returns. When
    // printed is given, its old content is replaced, even if nothing was printed.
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

TEST_F(AnnexReservedTest, Annex)
{
    // With count 0 the annex is just its two 16-bit fields, 4 bytes; with 3 skip bytes the decode
    // must report 7 bytes used.
    for (const std::uint16_t count : {0, 3}) {
        Bytes stored = Bytes().u16(9).u16(count);
        for (std::uint16_t i = 0; i < count; ++i)
            stored.u8(static_cast<std::uint8_t>(0xA0 + i));
        NvAnnex annex(nullptr);
        ASSERT_EQ(quietly([&] { return annex.decode(stored.v); }), 4u + count);
        EXPECT_EQ(annex.version.value, 9);
        EXPECT_EQ(annex.skip.count(), count);
        const Encoded e = encodeWith([&](NvStreamWriter& out) { return annex.encode(out); });
        // Byte 1 is the low byte of the big-endian version and held the 9. The encode also sets
        // the model's own version field to 0, so the report printed afterwards shows 0 too.
        stored.v[1] = 0; // always written as version 0
        EXPECT_EQ(e.bytes, stored.v);
        EXPECT_EQ(annex.version.value, 0);
        EXPECT_EQ(stdoutOf([&] { annex.print(); }),
                  "\nAnnex Data:\nVersion number: 0\nSkip Count = " + std::to_string(count) + "\n\n");
    }

    NvAnnex annex(nullptr);
    EXPECT_EQ(quietly([&] { return annex.decode(Bytes().u16(0).u16(5).u8(1).v); }), 0u) << "skip list cut short";
    // Only the count is set here, with no skip values put in to match it, and the encode has to
    // answer 0.
    annex.skipCount.value = 2;
    EXPECT_EQ(encodeWith([&](NvStreamWriter& out) { return annex.encode(out); }).answer, 0u);
}

TEST_F(AnnexReservedTest, NoRecordsGiveTheDefaults)
{
    NvTBDStructs tbd(nullptr);
    // A record count of 0 is a complete section of one byte. The 0xEE behind it belongs to
    // something else, so it is neither counted in the answer nor kept in the raw bytes.
    ASSERT_EQ(quietly([&] { return tbd.decode(46, Bytes().u8(0).u8(0xEE).v); }), 1u);
    EXPECT_EQ(tbd.rawSection().size(), 1u);
    const HeadRamRecord& r = tbd.headRamRecord();
    // 13809 is the 9 fixed bytes, 4096 pattern values of 2 bytes (8192), 64 offset values and two
    // rows of 5544 jets at two jets per byte (5544).
    EXPECT_EQ(r.recordLength, 13809u);
    EXPECT_EQ(r.payloadSize(), 13809u);
    EXPECT_EQ(r.patternRamSize, 16384u);
    EXPECT_EQ(r.patternRam[63], 0);
    EXPECT_EQ(r.patternRam[64], 0x4444);
    EXPECT_EQ(r.patternRam[128], 0);
    EXPECT_EQ(r.offsetRam[7], 0);
    EXPECT_EQ(r.offsetRam[8], 0);
    EXPECT_EQ(r.offsetRam[9], 128);
    EXPECT_EQ(r.jetValues[1][5543], 4);
    EXPECT_EQ(r.jetValues[2][0], 0);

    const Encoded e = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    // The defaults are written out as a real record: the count byte, 3 bytes of type and length,
    // then the payload. A section read as empty therefore grows when it is encoded.
    ASSERT_EQ(e.answer, 1u + 3u + 13809u);
    EXPECT_EQ(e.bytes[0], 1);
    EXPECT_EQ(e.bytes[1], 0);
    EXPECT_EQ((e.bytes[2] << 8) | e.bytes[3], 13809);
    // Pattern value 64 (0x4444) little-endian at payload offset 9 + 2 x 64.
    EXPECT_EQ(e.bytes[4 + 9 + 128], 0x44);
    EXPECT_EQ(e.bytes[4 + 9 + 129], 0x44);
    EXPECT_EQ(quietly([&] { return tbd.decode(45, e.bytes); }), 0u) << "no such section in format 45";
}

TEST_F(AnnexReservedTest, OtherRecordsAreCarried)
{
    NvTBDStructs tbd(nullptr);
    const Bytes stored = Bytes().u8(1).append(record(5, Bytes().list({0xAB, 0xCD})).v);
    ASSERT_EQ(quietly([&] { return tbd.decode(46, stored.v); }), 6u);
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    // The input had no type-0 record, so one is added behind the carried record and the count goes
    // from 1 to 2.
    ASSERT_EQ(e.answer, 6u + 3u + 13809u);
    EXPECT_EQ(std::vector<std::uint8_t>(e.bytes.begin(), e.bytes.begin() + 7),
              (std::vector<std::uint8_t>{2, 5, 0, 2, 0xAB, 0xCD, 0}));
}

TEST_F(AnnexReservedTest, TypeZeroRecordRoundTrip)
{
    // Odd jet count (the last byte's high nibble is carried too), little-endian pattern values, a record after it.
    const Bytes payload = headRamPayload(3, 9, {0x4444, 0x1234, 0x00FF}, 5);
    const Bytes stored = Bytes()
                             .u8(3)
                             .append(record(9, Bytes().u8(1)).v)
                             .append(record(0, payload).v)
                             .append(record(4, Bytes().list({1, 2, 3})).v);
    NvTBDStructs tbd(nullptr);
    ASSERT_EQ(quietly([&] { return tbd.decode(46, stored.v); }), stored.size());
    const HeadRamRecord& r = tbd.headRamRecord();
    EXPECT_EQ(r.recordLength, payload.size());
    EXPECT_EQ(r.patternRam[1], 0x1234);
    EXPECT_EQ(r.offsetRam[4], 104);
    EXPECT_EQ(r.jetValues[2][0], 2);
    EXPECT_EQ(r.jetValues[2][1], 3);
    // Steps over the count byte, the 4-byte type-9 record, the 3-byte prefix of the type-0 record
    // and its 9 fixed bytes, so at + 2 is the second pattern value.
    const std::size_t at = 1 + 4 + 3 + 9;
    EXPECT_EQ(stored.v[at + 2], 0x34); // 0x1234 stored low byte first
    EXPECT_EQ(stored.v[at + 3], 0x12);
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    EXPECT_EQ(e.bytes, stored.v);
}

TEST_F(AnnexReservedTest, PatternValuesBeyondTheRamAreSteppedOver)
{
    // The model keeps 4096 values, so 4 of these are dropped. The reader must still move over all
    // 4100, or it would take pattern bytes for offset values.
    std::vector<std::uint16_t> pattern(4100);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint16_t>(i);
    const Bytes stored =
        Bytes().u8(2).append(record(0, headRamPayload(1, 4, pattern, 2)).v).append(record(6, Bytes().u8(0x5A)).v);
    NvTBDStructs tbd(nullptr);
    ASSERT_EQ(quietly([&] { return tbd.decode(46, stored.v); }), stored.size());
    const HeadRamRecord& r = tbd.headRamRecord();
    EXPECT_EQ(r.patternRam[4095], 4095);
    EXPECT_EQ(r.offsetRam[1], 101) << "read after all 8200 value bytes";
    EXPECT_EQ(r.patternRamSize, 16384u) << "describes the values kept";
    // Re-encoded in the record's place (8 bytes shorter, old bytes after it kept), the record after it intact.
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    // The record keeps its old length with the 8 spare bytes at its end; a shorter length would
    // make the next record start inside them.
    EXPECT_EQ(e.bytes.size(), stored.size());
    EXPECT_EQ(std::vector<std::uint8_t>(e.bytes.end() - 4, e.bytes.end()), (std::vector<std::uint8_t>{6, 0, 1, 0x5A}));
    NvTBDStructs again(nullptr);
    ASSERT_EQ(quietly([&] { return again.decode(46, e.bytes); }), e.bytes.size());
    EXPECT_EQ(again.headRamRecord().offsetRam[1], 101);
}

TEST_F(AnnexReservedTest, GrownPayloadDoesNotOverwriteItsNeighbours)
{
    const Bytes stored = Bytes()
                             .u8(2)
                             .append(record(0, headRamPayload(1, 4, {1, 2}, 1)).v)
                             .append(record(7, Bytes().list({0x11, 0x22, 0x33})).v);
    NvTBDStructs tbd(nullptr);
    ASSERT_GT(quietly([&] { return tbd.decode(46, stored.v); }), 0u);
    HeadRamRecord& r = tbd.headRamRecord();
    for (std::size_t i = 0; i < 100; ++i)
        r.patternRam[i] = static_cast<std::uint16_t>(0x100 + i);
    // With these counts the payload grows from 16 bytes to 9 + 200 + 64 + 2 = 275, so it no longer
    // fits its old place and the record behind it has to move.
    r.patternRamSize = 400; // as a head loading 100 pattern values does
    r.offsetRamCount = 64;
    const Encoded e = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    ASSERT_GT(e.answer, stored.size());
    NvTBDStructs again(nullptr);
    ASSERT_EQ(quietly([&] { return again.decode(46, e.bytes); }), e.bytes.size());
    EXPECT_EQ(again.headRamRecord().patternRam[99], 0x163);
    EXPECT_EQ(again.headRamRecord().recordLength, r.payloadSize());
    EXPECT_EQ(std::vector<std::uint8_t>(e.bytes.end() - 6, e.bytes.end()),
              (std::vector<std::uint8_t>{7, 0, 3, 0x11, 0x22, 0x33}));

    // Values the record has no room for are refused rather than read from beyond its arrays.
    r.patternRamSize = 4 * 4097;
    const Encoded refused = encodeWith([&](NvStreamWriter& out) { return tbd.encode(out); });
    EXPECT_EQ(refused.answer, 0u);
    EXPECT_THAT(refused.printed, HasSubstr("record of 4097 pattern values"));
}

TEST_F(AnnexReservedTest, OverlongOrInconsistentRecordsFail)
{
    struct Case {
        const char* what;
        Bytes section;
    };
    // Each case breaks one rule. Two sections are put together without record(), which cannot
    // write a wrong length: one gives 12 bytes to a payload of 16, the other announces 10 bytes
    // where 1 is left.
    const Case cases[] = {
        {"five rows", Bytes().u8(1).append(record(0, headRamPayload(5, 4, {1}, 1)).v)},
        {"65 offset values", Bytes().u8(1).append(record(0, headRamPayload(1, 4, {1}, 65)).v)},
        {"5545 jets", Bytes().u8(1).append(record(0, headRamPayload(1, 5545, {1}, 1)).v)},
        {"payload longer than its record", Bytes().u8(1).u8(0).u16(12).append(headRamPayload(1, 4, {1, 2}, 1).v)},
        {"records past the stream", Bytes().u8(2).append(record(3, Bytes().u8(1)).v)},
        {"record length past the stream", Bytes().u8(1).u8(3).u16(10).u8(1)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        NvTBDStructs tbd(nullptr);
        std::string printed;
        EXPECT_EQ(quietly([&] { return tbd.decode(46, c.section.v); }, &printed), 0u) << c.what;
        EXPECT_NE(printed, "") << c.what;
    }
}

} // namespace
} // namespace tolm::test
