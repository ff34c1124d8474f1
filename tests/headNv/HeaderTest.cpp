// Header and count variables: both layouts, count validation, encode rules, report text, bounded decoding.
#include "TestSupport.h"
#include "headNv/sections/HeadNvram46.h"

#include <vector>

namespace tolm::test {
namespace {

// A format-46 header: serial of the given length, R rows, T thermal channels.
std::vector<std::uint8_t> header46(std::uint8_t serialLength, std::uint8_t rows, std::uint8_t channels,
                                   std::uint8_t waves = 2, std::uint8_t purge = 1)
{
    // Numbers are stored high byte first: the page count here reads back as 0x0102. The length
    // byte decides how many serial characters follow, so every later offset moves with it.
    std::vector<std::uint8_t> b = {46, 0x01, 0x02, serialLength};
    for (int i = 0; i < serialLength; ++i)
        b.push_back(static_cast<std::uint8_t>('A' + i % 26));
    // The first 20 of these bytes finish the first half, which makes it 24 bytes plus the serial.
    // The count variables start at waves, with 15 fixed bytes up to the end of reserved1.
    const std::uint8_t rest[] = {0x46,  0x50,                       // calDate 18000
                                 2,                                 // KANTOR
                                 'E',   '0',   '2',      '1',  '0', // headVersion
                                 0x3F,  0xC0,  0x00,     0x00,      // normCodeVer 1.5
                                 0x40,  0x20,  0x00,     0x00,      // iniVer 2.5
                                 11,    12,    3,        14,        // vetCount, normCount, headColor, nvguiByte
                                 waves, purge, 0x03,     0x70,      // waveCnt, purgeWave, jetCount 880
                                 rows,  4,     channels,            // rowCount, inkChnlCount, thCtrlChnlCount
                                 1,     2,     3,        4,    5,   6, 7, 8}; // reserved1
    b.insert(b.end(), std::begin(rest), std::end(rest));
    // Each row takes two bytes for a signed Y offset and, after all the Y offsets, one for X. Row
    // 0 gives 0xFFF0, which is -16. The low byte wraps from the 17th row on, so the sequence holds
    // for at most 16 rows.
    for (int r = 0; r < rows; ++r) {
        b.push_back(0xFF);
        b.push_back(static_cast<std::uint8_t>(0xF0 + r)); // Y offset -16 + r
    }
    for (int r = 0; r < rows; ++r)
        b.push_back(static_cast<std::uint8_t>(r + 1)); // X offset
    for (int t = 0; t < channels; ++t)
        b.push_back(static_cast<std::uint8_t>(t % 4));
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return b;
}

std::vector<std::uint8_t> firstHalf45()
{
    // Format 45 puts the two versions ahead of the serial, which has a fixed 12 characters and no
    // length byte. That gives 11 + 12 + 16 = 39 bytes, whatever the serial holds.
    std::vector<std::uint8_t> b = {45, 0x00, 0x30, 0x3F, 0x80, 0, 0, 0x40, 0x00, 0, 0};
    for (char c : std::string("A00012345678"))
        b.push_back(static_cast<std::uint8_t>(c));
    const std::uint8_t rest[] = {0, 5, 1, 'D', '1', '4', '0', '0', 9, 8, 7, 6, 5, 4, 3, 2};
    b.insert(b.end(), std::begin(rest), std::end(rest));
    return b;
}

// Decodes a whole format-46 header: first half, then the count variables.
std::size_t decode46(NvHdrInfo46& h, std::span<const std::uint8_t> bytes)
{
    // The first half must be decoded first: it tells where the count variables begin and leaves
    // the format number that decodeCountVars46 checks. Zero means failure, so a failed second step
    // must not return the length of the first.
    const std::size_t first = h.decodeFirstHalf(bytes);
    if (first == 0)
        return 0;
    const std::size_t counts = h.decodeCountVars46(bytes.subspan(first));
    return counts == 0 ? 0 : first + counts;
}

class HeaderTest : public NvFlagsTest {
protected:
    // The model owns the header and h only refers into it, so model has to stay declared before h,
    // because members are initialised in declaration order.
    HeadNvram46 model;
    NvHdrInfo46& h = model.header();
};

TEST_F(HeaderTest, Format46LayoutAndSerialLimits)
{
    const auto bytes = header46(16, 2, 3);
    EXPECT_EQ(h.decodeFirstHalf(bytes), 24u + 16);
    // The first half took 24 + 16 = 40 bytes. The rest is 15 fixed bytes, two rows of 3 bytes,
    // three channel types and the 8 bytes of reserved2.
    EXPECT_EQ(h.decodeCountVars46(std::span(bytes).subspan(40)), 15u + 6 + 3 + 8);
    // The decoded serial holds one element more than its 16 characters, for the closing zero; the
    // head version likewise has a sixth element after its five characters.
    EXPECT_EQ(h.serialNum.count(), 17u);
    EXPECT_EQ(h.serialText(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(h.serialNum.at(16), 0);
    EXPECT_EQ(h.pageCount.value, 0x0102);
    EXPECT_EQ(h.calDate.value, 18000);
    EXPECT_EQ(h.driverBoardType.value, NvHeadBoard_t::KANTOR);
    EXPECT_EQ(h.normCodeVer.value, 1.5f);
    EXPECT_EQ(h.iniVer.value, 2.5f);
    EXPECT_EQ(h.headColor.value, 3);
    EXPECT_EQ(h.jetCount.value, 880);
    EXPECT_EQ(h.jetYoffsets.at(1), -15);
    EXPECT_EQ(h.jetXoffsets.at(1), 2);
    EXPECT_EQ(h.controlChnlTypes.count(), 3u);
    EXPECT_EQ(h.reserved2.at(7), 0xA7);
    EXPECT_EQ(h.headVersionText(), "E0210");
    EXPECT_EQ(h.headVersion.at(5), 0);

    auto tooLong = header46(16, 2, 3);
    // Only the length byte changes, to one past the limit of 16. Starting n at 1 makes sure the 0
    // checked below was returned by the call.
    tooLong[3] = 17;
    std::size_t n = 1;
    EXPECT_EQ(stdoutOf([&] { n = h.decodeFirstHalf(tooLong); }),
              "NvHdrInfo46::decodeFirstHalf:371 - Head Num Len invalid 17\n");
    EXPECT_EQ(n, 0u);

    // With no serial the date sits at 4-5 and the count variables start at 24.
    const auto bare = header46(0, 1, 1);
    EXPECT_EQ(h.decodeFirstHalf(bare), 24u);
    EXPECT_EQ(h.calDate.value, 18000);
    EXPECT_EQ(h.serialText(), "");
    EXPECT_EQ(bare[24], 2);
}

TEST_F(HeaderTest, Format45FirstHalfAndCountVariables)
{
    // Offsets left over from an earlier head must not survive: the first half empties the array,
    // and the count variables fill it later.
    h.jetYoffsets.resize(3);
    const auto bytes = firstHalf45();
    ASSERT_EQ(bytes.size(), 39u);
    EXPECT_EQ(h.decodeFirstHalf(bytes), 39u);
    // The 39 bytes carry no channel counts. The decoder supplies 4 ink channels and 3 thermal
    // channels itself, with types 0, 1 and 2.
    EXPECT_EQ(h.inkChnlCount.value, 4);
    EXPECT_EQ(h.thCtrlChnlCount.value, 3);
    ASSERT_EQ(h.controlChnlTypes.count(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(h.controlChnlTypes.at(i), i);
    EXPECT_EQ(h.jetYoffsets.count(), 0u);
    EXPECT_EQ(h.serialNum.count(), 13u);
    EXPECT_EQ(h.serialText(), "A00012345678");
    EXPECT_EQ(h.headVersionText(), "D1400");
    EXPECT_EQ(h.headVersion.at(5), 0);
    EXPECT_EQ(h.vetCount.value, 9);
    EXPECT_EQ(h.nvguiByte.value, 6);
    EXPECT_EQ(h.calDate.value, 5);

    // Three waveforms with purge index 2, the highest allowed; 0x006E is 110 jets; then two rows
    // with Y -2 and 5 and X -3 and 4. The length is 5 + 6 + 8 = 19, as this format stores no
    // channel counts here.
    const std::uint8_t counts[] = {3, 2, 0x00, 0x6E, 2, 0xFF, 0xFE, 0x00, 0x05, 0xFD, 0x04, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(h.decodeCountVars45(counts), 5u + 6 + 8);
    EXPECT_EQ(h.waveCnt.value, 3);
    EXPECT_EQ(h.jetCount.value, 110);
    EXPECT_EQ(h.jetYoffsets.at(0), -2);
    EXPECT_EQ(h.jetXoffsets.at(0), -3);
    EXPECT_EQ(h.reserved1.at(0), 1); // the second copy wins
    // The named values keep what the first copy held, although reserved1 has just been replaced by
    // the second.
    EXPECT_EQ(h.vetCount.value, 9);

    std::size_t n = 1;
    // The header remembers format 45 from its first half, so the format-46 decoder refuses before
    // it reads any of the bytes.
    EXPECT_EQ(stdoutOf([&] { n = h.decodeCountVars46(counts); }),
              "NvHdrInfo46::decodeCountVars46:444 - Head Info invalid format 45\n");
    EXPECT_EQ(n, 0u);
}

TEST_F(HeaderTest, CountValidationErrors)
{
    struct Case {
        const char* what;
        std::uint8_t waves, purge, channels;
        const char* message;
    };
    // Each case breaks one limit only, so its message is certain. The purge waveform is an index
    // and must lie below the waveform count: with 2 waveforms 2 is too high, and with none even 0
    // is.
    const Case cases[] = {
        {"six waveforms", 6, 0, 2, "NvHdrInfo46::validateCounts:657 Illegal number of waveforms (6)\n"},
        {"purge past the waveforms", 2, 2, 2, "NvHdrInfo46::validateCounts:661 - Unknown purge waveform (2)\n"},
        {"no waveform", 0, 0, 2, "NvHdrInfo46::validateCounts:661 - Unknown purge waveform (0)\n"},
        {"five channels", 1, 0, 5, "NvHdrInfo46::validateCounts:648 Illegal number of thermal control channels (5)\n"},
    };
    for (const Case& c : cases) {
        const auto bytes = header46(4, 1, c.channels, c.waves, c.purge);
        std::size_t n = 1;
        // The specific message comes first, then a blank line and the general failure line, and
        // the decoder returns 0 although the bytes themselves were complete.
        EXPECT_EQ(stdoutOf([&] { n = decode46(h, bytes); }),
                  std::string(c.message) + "\nNvHdrInfo46::validateCounts failed!\n")
            << c.what;
        EXPECT_EQ(n, 0u) << c.what;
    }

    // The channel limit holds before the count variables are known; the waveform limits only after.
    h.countVarsDecoded = false;
    h.thCtrlChnlCount.value = 5;
    h.waveCnt.value = 9;
    EXPECT_FALSE(stdoutOf([&] { EXPECT_FALSE(h.validateCounts()); }).empty());
    h.thCtrlChnlCount.value = 4;
    EXPECT_TRUE(h.validateCounts());
}

TEST_F(HeaderTest, EncodeBothLayoutsRoundTrip)
{
    // Seven serial characters, three rows and the highest channel count of 4 make every variable
    // part of the layout non-empty. The buffer is larger than needed, so only the written prefix
    // is compared.
    const auto bytes46 = header46(7, 3, 4);
    ASSERT_EQ(decode46(h, bytes46), bytes46.size());
    std::vector<std::uint8_t> out(200);
    NvStreamWriter writer(out);
    EXPECT_EQ(h.encode(46, writer), bytes46.size());
    EXPECT_EQ(std::vector(out.begin(), out.begin() + bytes46.size()), bytes46);

    // A second model keeps the format-46 state of the first out of the format-45 round trip.
    HeadNvram46 other;
    NvHdrInfo46& h45 = other.header();
    const auto first = firstHalf45();
    ASSERT_EQ(h45.decodeFirstHalf(first), 39u);
    const std::uint8_t counts[] = {1, 0, 0x00, 0x6E, 1, 0x00, 0x05, 0xFD, 9, 8, 7, 6, 5, 4, 3, 2};
    ASSERT_EQ(h45.decodeCountVars45(counts), sizeof counts);
    NvStreamWriter writer45(out);
    // For format 45 encode writes just the 39 bytes of the first half, and the count variables
    // need their own call; for format 46 above, one call wrote both parts.
    EXPECT_EQ(h45.encode(45, writer45), 39u);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 39), first);
    NvStreamWriter countsWriter(out);
    EXPECT_EQ(h45.encodeCountVars45(countsWriter), sizeof counts);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + sizeof counts), std::vector(std::begin(counts), std::end(counts)));
}

TEST_F(HeaderTest, Format45KeepsNamedBytesOfTheFirstCopy)
{
    // The two stored copies of reserved1 differ: the named values come from the first, reserved1 from the second.
    // Encoding writes the named values back into the first copy so a round trip changes nothing.
    ASSERT_EQ(h.decodeFirstHalf(firstHalf45()), 39u);
    // With zero rows no offsets are stored, so reserved1 follows the row count directly and the
    // whole block is 5 + 8 bytes.
    const std::uint8_t counts[] = {1, 0, 0x00, 0x6E, 0, 0x55, 0x55, 0x55, 0x55, 5, 4, 3, 2};
    ASSERT_EQ(h.decodeCountVars45(counts), sizeof counts);
    // The stored color was 7, the third byte of the first copy. The new 4 must reach that byte,
    // while 9, 8 and 6 around it must not turn into 0x55.
    h.headColor.value = 4; // a change made through the model
    std::vector<std::uint8_t> out(64);
    NvStreamWriter writer(out);
    ASSERT_EQ(h.encode(45, writer), 39u);
    HeadNvram46 again;
    // The decoder gets the whole 64-byte buffer and still reports 39, so bytes after the first
    // half do not disturb it.
    ASSERT_EQ(again.header().decodeFirstHalf(out), 39u);
    EXPECT_EQ(again.header().vetCount.value, 9);
    EXPECT_EQ(again.header().normCount.value, 8);
    EXPECT_EQ(again.header().headColor.value, 4);
    EXPECT_EQ(again.header().nvguiByte.value, 6);
}

TEST_F(HeaderTest, Format45CopiesThatDifferInEveryByteSurviveARoundTrip)
{
    // Header copy 9 8 7 6 5 4 3 2, count-variable copy A1..A8: each is written back as it was stored.
    const auto first = firstHalf45();
    ASSERT_EQ(h.decodeFirstHalf(first), 39u);
    const std::uint8_t counts[] = {1, 0, 0x00, 0x6E, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    ASSERT_EQ(h.decodeCountVars45(counts), sizeof counts);
    // Only the second copy is visible in reserved1. The bytes 5 4 3 2 of the first have no named
    // value, so the header has to keep them apart for the encode below to return them.
    EXPECT_EQ(h.reserved1.at(4), 0xA5);
    std::vector<std::uint8_t> out(64);
    NvStreamWriter header(out);
    ASSERT_EQ(h.encode(45, header), 39u);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 39), first);
    NvStreamWriter countVariables(out);
    ASSERT_EQ(h.encodeCountVars45(countVariables), sizeof counts);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + sizeof counts), std::vector(std::begin(counts), std::end(counts)));
}

TEST_F(HeaderTest, EncodeSerialAndRefusals)
{
    ASSERT_EQ(decode46(h, header46(4, 1, 1)), header46(4, 1, 1).size());
    // The text now ends after two characters while the length field claims 10. The encoder goes by
    // the text up to the first zero, so it writes a length of 2 and no padding.
    for (auto& c : h.serialNum.values())
        c = 0;
    h.serialNum.set(0, 'Q');
    h.serialNum.set(1, 'R');
    h.serialNumLen.value = 10;
    std::vector<std::uint8_t> out(128);
    NvStreamWriter writer(out);
    ASSERT_NE(h.encode(46, writer), 0u);
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[4], 'Q');
    EXPECT_EQ(out[5], 'R');
    EXPECT_EQ(out[6], 0x46); // calDate follows at once

    // A decoder takes the number of offsets from rowCount, so writing two rows with offsets for
    // one would shift everything that follows. The encoder refuses and returns 0.
    h.rowCount.value = 2; // one row of offsets only
    NvStreamWriter refused(out);
    std::size_t n = 1;
    EXPECT_EQ(stdoutOf([&] { n = h.encode(46, refused); }),
              "NvHdrInfo46::encode - jetYoffsets holds 1 entries for a count of 2\n");
    EXPECT_EQ(n, 0u);
}

TEST_F(HeaderTest, TruncatedHeadersFailWithAMessage)
{
    // Every shorter length is tried, from the empty stream to one byte less than needed, so the
    // cut falls within and between all fields. Format 45 is tested on its first half alone.
    for (const auto& full : {header46(5, 3, 2), firstHalf45()}) {
        const std::size_t needed = full[0] == 46 ? full.size() : 39;
        for (std::size_t length = 0; length < needed; ++length) {
            // A copy of exactly the prefix, so a read past it is caught by the address sanitizer too.
            std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            std::size_t n = 1;
            const std::string out = stdoutOf(
                [&] { n = full[0] == 46 ? decode46(h, prefix) : h.decodeFirstHalf(prefix); });
            EXPECT_EQ(n, 0u) << length;
            EXPECT_NE(out.find("more bytes needed"), std::string::npos) << length << ": " << out;
        }
    }
}

TEST_F(HeaderTest, IdentificationReport)
{
    // A minimal format-45 head as the report shows it.
    std::vector<std::uint8_t> bytes = {45, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        bytes.push_back('0');
    const std::uint8_t rest[] = {0, 0, 0, 'A', '0', '0', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(rest), std::end(rest));
    ASSERT_EQ(h.decodeFirstHalf(bytes), 39u);
    // The second argument only appears as the decode status. A zero date prints as 01/01/1970, and
    // the digits 0000 of the version become revision 0.0.
    EXPECT_EQ(stdoutOf([&] { h.print(NvHdrPart::Identification, 6); }), "Format version number = 45\n"
                                                                        "Head decode status = 6\n"
                                                                        "normCode Version 0.000000 \n"
                                                                        "ini Version 0.000000 \n"
                                                                        "Serial = 000000000000\n"
                                                                        "Caldate = 01/01/1970\n"
                                                                        "HeadVersion = A0000\n"
                                                                        "Revision version = A0.0\n"
                                                                        "Head driver board = HEAD_BOARD_ORLA\n"
                                                                        "Head Color = Multi\n"
                                                                        " vetCount=0\n"
                                                                        " normCount=0\n"
                                                                        " headColor=0\n"
                                                                        " nvguiByte=0\n"
                                                                        " reserved1[8] = {\n"
                                                                        "   0, 0, 0, 0, 0, 0, 0, 0\n"
                                                                        " } (end reserved1)\n");

    // The report is printed anew on each call, so changes made to h in between show up. A missing
    // prefix gives an empty string, which fails the comparison without stopping the test.
    const auto line = [&](const char* prefix) {
        const std::string out = stdoutOf([&] { h.print(NvHdrPart::Identification, 6); });
        const auto at = out.find(prefix);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    const char version[] = "E0210";
    for (int i = 0; i < 5; ++i)
        h.headVersion.set(i, static_cast<std::uint8_t>(version[i]));
    // The four digits are read as two pairs without leading zeros: 02 and 10 give 2.10.
    EXPECT_EQ(line("Revision"), "Revision version = E2.10");
    // Unnamed colors print their number up to 127; from 128, where the top bit of the byte is set,
    // the value counts as invalid.
    const std::pair<std::uint8_t, const char*> colors[] = {{5, "Head Color = Clear"},
                                                           {9, "Head Color = UNKNOWN(9)"},
                                                           {127, "Head Color = UNKNOWN(127)"},
                                                           {128, "Head Color = Invalid"},
                                                           {200, "Head Color = Invalid"}};
    for (const auto& [color, text] : colors) {
        h.headColor.value = color;
        EXPECT_EQ(line("Head Color"), text);
    }
    // A part number the report has no text for prints nothing at all.
    EXPECT_EQ(stdoutOf([&] { h.print(static_cast<NvHdrPart>(3), 6); }), "");
}

TEST_F(HeaderTest, CountsReport)
{
    ASSERT_NE(decode46(h, header46(2, 2, 2)), 0u);
    // Channel 1 gets a type without a name, and channel 2 has no stored type at all. Both must
    // print as Invalid, the second without reading past the two entries. Rows are numbered from 1
    // in the report, channels from 0.
    h.controlChnlTypes.set(1, 7);
    h.thCtrlChnlCount.value = 3; // a channel without a stored type
    EXPECT_EQ(stdoutOf([&] { h.print(NvHdrPart::Counts, 6); }), "\nJet Row Y offsets (in microns):\n"
                                                                "   Jet row 1 = -16\n"
                                                                "   Jet row 2 = -15\n"
                                                                "Jet Row X offsets (in microns):\n"
                                                                "   Jet row 1 = 1\n"
                                                                "   Jet row 2 = 2\n"
                                                                "Number of waveforms = 2\n"
                                                                "Waveform used for purging = 1\n"
                                                                " jetCount=880\n"
                                                                " rowCount=2\n"
                                                                " inkChnlCount=4\n"
                                                                " thCtrlChnlCount=3\n"
                                                                "Htr Control Chnl 0=Reservoir:\n"
                                                                "Htr Control Chnl 1=Invalid:\n"
                                                                "Htr Control Chnl 2=Invalid:\n"
                                                                " reserved2[8] = {\n"
                                                                "   160, 161, 162, 163, 164, 165, 166, 167\n"
                                                                " } (end reserved2)\n");
}

} // namespace
} // namespace tolm::test
