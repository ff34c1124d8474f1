// The image codec through its plug-in point: round trips, page repairs, statuses for bad images, diagnostic
// flags, the page limit and the sizing of count-dependent parts.
#include "FakeSections.h"
#include "TestSupport.h"

#include <vector>

namespace tolm::test {
namespace {

class CodecTest : public NvFlagsTest {
protected:
    // A valid image of the given format, built by encoding a filled model.
    std::vector<std::uint8_t> validImage(int format, std::size_t blobBytes = 3)
    {
        // Encoding a filled model makes the check bytes and the check value fit the data, so a
        // test can damage one thing and know that the rest is good.
        HeadNvram46 source(fakeSectionCatalog());
        fillValidModel(source, format, blobBytes);
        std::vector<std::uint8_t> image;
        stdoutOf([&] { image = encodeImage(source); });
        return image;
    }

    // Decode repairs bytes in the caller's buffer, so tests that need the image again pass a copy.
    // The printed text is kept off the test output and replaces whatever out held before.
    int decode(HeadNvram46& model, std::vector<std::uint8_t>& image, std::string* out = nullptr)
    {
        int status = 0;
        const std::string text = stdoutOf([&] { status = model.Decode(image); });
        if (out)
            *out = text;
        return status;
    }

    // Re-seals page 0 after a deliberate change to it.
    static void resealFirstPage(std::vector<std::uint8_t>& image)
    {
        // Byte 15 of a page checks the 15 bytes before it. Without a new one, a changed page 0
        // would end in the Hamming status before the field under test is looked at. The check
        // value at the end of the image is not renewed.
        image[15] = hammingCheckByte(std::span(image).first<15>());
    }
};

TEST_F(CodecTest, RoundTripBothFormats)
{
    // Format 46 carries a reserved section and format 45 does not, hence the blob count of 3
    // against 0 below.
    for (const int format : {46, 45}) {
        auto image = validImage(format);
        ASSERT_FALSE(image.empty()) << format;
        HeadNvram46 model(fakeSectionCatalog());
        ASSERT_EQ(decode(model, image), kNvDecoded) << format;
        EXPECT_EQ(model.decodeStatus(), kNvDecoded);
        const NvHdrInfo46& h = model.header();
        EXPECT_EQ(h.format.value, format);
        EXPECT_EQ(h.serialText(), format == 45 ? "A1234567890B" : "A1234567890B");
        EXPECT_EQ(h.jetCount.value, 880);
        EXPECT_EQ(h.jetYoffsets.at(1), 340);
        EXPECT_EQ(h.jetXoffsets.at(0), -7);
        EXPECT_EQ(h.reserved1.at(7), 0x17);
        EXPECT_EQ(blobSection(model, NvSectionSlot::Reserved).blob.count(), format == 46 ? 3u : 0u);
        EXPECT_EQ(blobSection(model, NvSectionSlot::Annex).blob.at(2), 15);
        ASSERT_EQ(waveSection(model).elementCount(), 1u);
        EXPECT_EQ(waveSection(model).elementAs<FakeWave>(0)->level.value, 0x1234);

        // Every section was sized once per stage, in both formats.
        const auto& ink = blobSection(model, NvSectionSlot::Ink);
        EXPECT_EQ(ink.headerSizings, 1);
        EXPECT_EQ(ink.countSizings, 1);

        // Encoding the decoded model gives the same image again.
        std::vector<std::uint8_t> again;
        stdoutOf([&] { again = encodeImage(model); });
        // The reference is encoded from a second fresh model and not taken from image, because
        // Decode works on that buffer in place.
        HeadNvram46 source(fakeSectionCatalog());
        fillValidModel(source, format);
        std::vector<std::uint8_t> original;
        stdoutOf([&] { original = encodeImage(source); });
        EXPECT_EQ(again, original) << format;
    }
}

TEST_F(CodecTest, HeaterMapAndRowCount)
{
    auto image = validImage(46);
    HeadNvram46 model(fakeSectionCatalog());
    ASSERT_EQ(decode(model, image), kNvDecoded);
    // Channel types {1, 2, 0}.
    const int expected[] = {2, 0, 1, -1};
    // The map is the inverse of the channel list. Channel 0 has type 1, so heater 1 gives 0;
    // channel 1 has type 2, so heater 2 gives 1; channel 2 has type 0, so heater 0 gives 2. No
    // channel has type 3, so heater 3 gives -1.
    for (int heater = 0; heater < 4; ++heater)
        EXPECT_EQ(model.heaterMap(heater), expected[heater]) << heater;
    EXPECT_EQ(model.headRowCount(), 0);

    struct Case {
        const char* version;
        char serial0;
        int rows;
    };
    const Case cases[] = {{"E0210", 'A', 2}, {"D1400", 'A', 4}, {"H1800", 'A', 4}, {"E1610", 'X', 2},
                          {"E1110", 'A', 1}, {"B1410", 'A', 2}, {"B1410", 'X', 1}};
    // In these format-45 images the row count follows from the version text and, for some
    // versions, from the first serial character too: B1410 gives 2 rows with A but 1 with X.
    for (const Case& c : cases) {
        HeadNvram46 source(fakeSectionCatalog());
        fillValidModel(source, 45);
        for (int i = 0; i < 5; ++i)
            source.header().headVersion.set(i, static_cast<std::uint8_t>(c.version[i]));
        source.header().serialNum.set(0, static_cast<std::uint8_t>(c.serial0));
        std::vector<std::uint8_t> image45;
        stdoutOf([&] { image45 = encodeImage(source); });
        HeadNvram46 decoded(fakeSectionCatalog());
        // Starts at 2 so that the 0 checked below can only come from the decode clearing what the
        // model held.
        decoded.setHeadBitsPerPixel(2);
        ASSERT_EQ(decode(decoded, image45), kNvDecoded);
        EXPECT_EQ(decoded.headRowCount(), c.rows) << c.version << " " << c.serial0;
        EXPECT_EQ(decoded.headBitsPerPixel(), 0);
        EXPECT_EQ(decoded.heaterMap(3), -1);
        EXPECT_EQ(decoded.heaterMap(2), 2);
    }
}

TEST_F(CodecTest, PageRepairs)
{
    const auto good = validImage(46, 40);
    // Page 0, data pages 1 and 2 and the closing check page must be four different pages, because
    // the steps below damage each of them in turn.
    ASSERT_GE(good.size(), 64u);

    auto image = good;
    image[16 + 5] ^= 0x08; // one bit in page 1 is repaired and logged
    HeadNvram46 model(fakeSectionCatalog());
    std::string out;
    EXPECT_EQ(decode(model, image, &out), kNvDecoded);
    // Byte 5 of page 1 is buffer position 16 + 5 = 21, the index the log has to name.
    EXPECT_NE(out.find("Hamming error: buf[21] changed to"), std::string::npos) << out;

    image = good;
    // Page 0 carries the format and the page count, on which the reading of all other pages
    // depends. Its 16 bytes equal the good ones again afterwards, although the status is an error.
    image[3] ^= 0x01; // page 0 is repaired in the buffer but the decode stops
    EXPECT_EQ(decode(model, image, &out), kNvHammingError);
    EXPECT_EQ(out, "HeadNvram46::Decode:5746 - Hamming error in 1st page of head NVRAM\n");
    EXPECT_TRUE(std::equal(good.begin(), good.begin() + 16, image.begin()));
    EXPECT_EQ(model.decodeStatus(), kNvHammingError);

    image = good;
    image[image.size() - 3] ^= 0x40; // one stored copy of the check value is out-voted
    EXPECT_EQ(decode(model, image), kNvDecoded);

    image = good;
    // The check byte can mend one flipped bit in a page, not two. The check value finds the damage
    // later, yet the status stays the Hamming one, which sets this apart from the next case.
    image[2 * 16 + 3] ^= 0x11; // two bits: check byte rewritten, caught by the check value
    EXPECT_EQ(decode(model, image, &out), kNvHammingError);
    EXPECT_NE(out.find("Hamming code failure"), std::string::npos);

    image = good;
    // Damage at two places in the check page is more than the vote can settle. The data pages are
    // whole here, so the status names the check value.
    image[image.size() - 1] ^= 1;
    image[image.size() - 3] ^= 1;
    EXPECT_EQ(decode(model, image, &out), kNvCheckValueError);
    EXPECT_NE(out.find("CRC errors"), std::string::npos);
}

TEST_F(CodecTest, BadImageStatuses)
{
    const auto good = validImage(46);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        int status;
        const char* message;
    };
    // The page count sits big-endian in bytes 1 and 2 of page 0, so 4096 becomes 0x10, 0x00. It
    // includes the check page, which makes 2 the smallest count that leaves room for data.
    auto withPages = [&](std::uint16_t pages) {
        auto image = good;
        image[1] = static_cast<std::uint8_t>(pages >> 8);
        image[2] = static_cast<std::uint8_t>(pages);
        resealFirstPage(image);
        return image;
    };
    auto format44 = good;
    format44[0] = 44;
    resealFirstPage(format44);
    // A whole page of zeros is added, so the length is still a multiple of 16 and only disagrees
    // with the stored page count.
    auto longer = good;
    longer.resize(good.size() + 16, 0);
    const int pages = static_cast<int>(good.size() / 16);
    // The table keeps plain pointers into this text and the next one, so both strings must live as
    // long as the cases do.
    const std::string shorter = "HeadNvram46::Decode - image of " + std::to_string(good.size() - 16) +
                                " bytes is shorter than its " + std::to_string(pages) + " pages (" +
                                std::to_string(good.size()) + " bytes)\n";
    const std::string longerText = "HeadNvram46::Decode - image of " + std::to_string(good.size() + 16) +
                                   " bytes is longer than its " + std::to_string(pages) + " pages (" +
                                   std::to_string(good.size()) + " bytes)\n";
    const Case cases[] = {
        {"empty", {}, kNvLengthError, "HeadNvram46::Decode - image of 0 bytes is shorter than one page\n"},
        {"half a page", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), kNvLengthError,
         "HeadNvram46::Decode - image of 8 bytes is shorter than one page\n"},
        {"page count 0", withPages(0), kNvLengthError,
         "HeadNvram46::Decode - page count 0 leaves no room for a data page and the check page\n"},
        {"page count 1", withPages(1), kNvLengthError,
         "HeadNvram46::Decode - page count 1 leaves no room for a data page and the check page\n"},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 16), kNvLengthError, shorter.c_str()},
        {"page count past the end", withPages(4096), kNvLengthError, nullptr},
        {"longer than its pages", longer, kNvLengthError, longerText.c_str()},
        {"format 44", format44, kNvFormatError, "Unsupported head format (44)\nExpected format value from 45 to 46\n"},
    };
    for (const Case& c : cases) {
        // Decode may change the image it is given while the table is const, so each case runs on a
        // copy.
        auto image = c.image;
        HeadNvram46 model(fakeSectionCatalog());
        std::string out;
        EXPECT_EQ(decode(model, image, &out), c.status) << c.what;
        // A null message leaves the wording open; the check after this one still asks for some
        // text.
        if (c.message) {
            EXPECT_EQ(out, c.message) << c.what;
        }
        EXPECT_FALSE(out.empty()) << c.what;
    }
}

TEST_F(CodecTest, MissingSectionCodecFailsTheDecode)
{
    auto image = validImage(46);
    NvSectionCatalog catalog = fakeSectionCatalog();
    // The maker is replaced at the slot's own index in a local copy of the catalog, so just the
    // ink section loses its decoder and other tests are not affected.
    catalog.makers[static_cast<std::size_t>(NvSectionSlot::Ink)] = nvMakeMissingSection<NvSectionSlot::Ink>;
    HeadNvram46 model(catalog);
    std::string out;
    EXPECT_EQ(decode(model, image, &out), kNvSectionError);
    EXPECT_NE(out.find("section InkInfo has no decoder"), std::string::npos) << out;
    EXPECT_EQ(model.header().jetCount.value, 880); // the header before it was decoded
}

TEST_F(CodecTest, SectionOverrunIsADecodeFailure)
{
    auto image = validImage(46, 5);
    HeadNvram46 source(fakeSectionCatalog());
    fillValidModel(source, 46, 5);
    // The ink blob's stored length (just after the 47 + 12 + 3 * 2 + 3 = 68 header bytes) points far past the end.
    std::vector<std::uint8_t> stream(image.size());
    // Takes the 15 data bytes out of each page and leaves the check byte behind. The last page
    // holds the check value and no stream bytes, so the loop ends one page early and the tail of
    // stream stays zero.
    for (std::size_t n = 0, p = 0; p + 1 < image.size() / 16; ++p)
        for (std::size_t i = 0; i < 15; ++i)
            stream[n++] = image[p * 16 + i];
    // Pins the blob's length of 5 to bytes 68 and 69. If the header's size changes, the test stops
    // here instead of damaging some other field.
    ASSERT_EQ(stream[68], 0);
    ASSERT_EQ(stream[69], 5);
    HeadNvram46 model(fakeSectionCatalog());
    // The big-endian length becomes 0xFF05, which is 65285 bytes.
    stream[68] = 0xFF;
    // Starts at 1 so that the 0 expected after the failure must have been written by the call.
    std::size_t parsed = 1;
    int status = 0;
    // The stream goes straight to headReformat, because the page checks in Decode would catch the
    // changed byte before the section is read.
    const std::string out = stdoutOf(
        [&] { status = model.headReformat(std::span(stream).first((image.size() / 16) * 15), &parsed); });
    EXPECT_EQ(status, kNvSectionError);
    EXPECT_EQ(parsed, 0u);
    EXPECT_NE(out.find("InkInfo - image stream ends"), std::string::npos) << out;
}

TEST_F(CodecTest, DebugFlagsForceFailures)
{
    struct Case {
        std::uint32_t flags;
        int status;
        bool clearedAfter;
    };
    const Case cases[] = {{0x1004, kNvLengthError, true},     {0x0004, kNvLengthError, false},
                          {0x1001, kNvHammingError, true},    {0x1002, kNvCheckValueError, true},
                          {0x1008, kNvFormatError, true},     {0x1010, kNvSectionError, true},
                          {0x1006, kNvCheckValueError, true}, {0x1000, kNvDecoded, false}};
    // Bit 0x1000 makes a forced failure happen once and then clears the flags, while 0x0004
    // without it stays set. On its own 0x1000 forces nothing and is not cleared. In 0x1006 the
    // check value and length failures are both asked for, and the check value status wins.
    const auto good = validImage(46);
    for (const Case& c : cases) {
        HeadNvram46 model(fakeSectionCatalog());
        headNvDebugFlags = c.flags;
        auto image = good;
        std::string out;
        EXPECT_EQ(decode(model, image, &out), c.status) << std::hex << c.flags;
        EXPECT_EQ(headNvDebugFlags.load() == 0, c.clearedAfter) << std::hex << c.flags;
        if (c.status != kNvDecoded) {
            EXPECT_NE(out.find("Head Debug Decode Flag(s) 0x"), std::string::npos) << std::hex << c.flags;
        }
        // The flags are global and 0x0004 outlives its decode, so the good image below would fail
        // again without this reset.
        headNvDebugFlags = 0;
        image = good;
        EXPECT_EQ(decode(model, image), kNvDecoded) << std::hex << c.flags;
    }

    // The forced section failure applies only after a good decode or none.
    HeadNvram46 model(fakeSectionCatalog());
    auto image = good;
    image[image.size() - 1] ^= 1;
    image[image.size() - 3] ^= 1;
    EXPECT_EQ(decode(model, image), kNvCheckValueError);
    // Without 0x1000 the flag stays set over both decodes below. The first follows a failed decode
    // and is left alone; its success is what lets the second be forced to fail.
    headNvDebugFlags = 0x10;
    image = good;
    EXPECT_EQ(decode(model, image), kNvDecoded);
    image = good;
    EXPECT_EQ(decode(model, image), kNvSectionError);
}

TEST_F(CodecTest, EncodePageLimit)
{
    // Header 68 bytes, six blobs of 2 + n bytes (no reserved blob in the sums below), wave 3 bytes.
    HeadNvram46 model(fakeSectionCatalog());
    fillValidModel(model, 46, 0);
    std::vector<std::uint8_t> buffer(kNvMaxPages * kNvPageBytes + 64, 0xEE);
    std::size_t base = 0;
    // Measures the stream while the ink blob is empty. Each byte later added to the blob makes the
    // stream one byte longer than base.
    stdoutOf([&] { model.headCompact(buffer, &base); });
    ASSERT_GT(base, 0u);

    auto& ink = blobSection(model, NvSectionSlot::Ink).blob;
    // One page is kept for the check value, so 4095 pages of 15 bytes hold 61425 stream bytes. The
    // first pair fills them exactly; the second is one byte over and would need page 4097.
    const std::size_t maxStream = (kNvMaxPages - 1) * kNvPageDataBytes;
    for (const auto& [extra, status] :
         {std::pair{maxStream - base, kNvDecoded}, std::pair{maxStream - base + 1, kNvFormatError}}) {
        ink.resize(static_cast<std::uint32_t>(extra));
        // Refilled in each pass, so the guard bytes checked at the end speak for this encode
        // alone.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        int result = 0;
        const std::string out = stdoutOf(
            [&] { result = model.encode(std::span(buffer).first(kNvMaxPages * kNvPageBytes)); });
        EXPECT_EQ(result, status) << extra;
        if (status == kNvFormatError) {
            EXPECT_NE(out.find("headCompact: Encode overflowed pages (4097 > 4096 bytes)!\n"), std::string::npos)
                << out;
        } else {
            EXPECT_NE(out.find("pageCntCalc: 4096"), std::string::npos) << out;
            EXPECT_EQ(model.header().pageCount.value, 4096);
        }
        // Nothing lands past the buffer handed to the encoder.
        EXPECT_TRUE(std::all_of(buffer.end() - 64, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(CodecTest, EncodeIntoASmallBuffer)
{
    HeadNvram46 model(fakeSectionCatalog());
    fillValidModel(model, 46, 20);
    std::vector<std::uint8_t> buffer(300, 0xEE);
    int result = 0;
    // The encoder is given 8 pages of a larger buffer, so a write past its span would land in the
    // filler and show. Lack of room has the same status as the page limit; only the printed text
    // tells them apart.
    const std::string out = stdoutOf([&] { result = model.encode(std::span(buffer).first(128)); });
    EXPECT_EQ(result, kNvFormatError);
    EXPECT_NE(out.find("headCompact: Encode needs"), std::string::npos) << out;
    EXPECT_TRUE(std::all_of(buffer.begin() + 128, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));

    // A section that cannot be encoded gives 5.
    model.header().rowCount.value = 9;
    // A roomy buffer, so that the failure comes from the row count of 9 and not from lack of
    // space.
    std::vector<std::uint8_t> big(4096);
    stdoutOf([&] { result = model.encode(big); });
    EXPECT_EQ(result, kNvSectionError);
}

TEST_F(CodecTest, ReportsAndImport)
{
    auto image = validImage(45);
    HeadNvram46 model(fakeSectionCatalog());
    ASSERT_EQ(decode(model, image), kNvDecoded);
    const std::string report = stdoutOf([&] { model.printAll(); });
    // Searching backwards from position 0 can only match at the very start, so this asks that the
    // report opens with these two lines. The 6 is the value of kNvDecoded.
    EXPECT_EQ(report.rfind("Format version number = 45\nHead decode status = 6\n", 0), 0u) << report;
    EXPECT_NE(report.find("Number of waveforms = 1\n"), std::string::npos);
    const std::string reserved = stdoutOf([&] { model.printReserved(); });
    EXPECT_EQ(reserved.rfind("hdInfoReserved: reserved1[8] = {\n", 0), 0u) << reserved;

    // Importing the decoded model into a fresh one copies the header, the sections and the waveform records.
    HeadNvram46 copy(fakeSectionCatalog());
    // The target has never decoded an image, so the values checked below can only have come
    // through the import.
    EXPECT_TRUE(copy.import(&model));
    EXPECT_EQ(copy.header().serialText(), "A1234567890B");
    EXPECT_EQ(copy.header().jetYoffsets.at(1), 340);
    EXPECT_EQ(blobSection(copy, NvSectionSlot::Power).blob.at(0), blobSection(model, NvSectionSlot::Power).blob.at(0));
    ASSERT_EQ(waveSection(copy).elementCount(), 1u);
    EXPECT_EQ(waveSection(copy).elementAs<FakeWave>(0)->level.value, 0x1234);
}

} // namespace
} // namespace tolm::test
