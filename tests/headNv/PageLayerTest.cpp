// Page layer: check byte (detect and correct), image check value, majority vote, compaction, paging, small texts.
#include "TestSupport.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace tolm::test {
namespace {

using Page = std::array<std::uint8_t, 16>;

// Builds a page that passes its own check: 15 data bytes, then the check byte computed from them.
// The data must be in place before the last byte is calculated.
Page sealedPage(std::array<std::uint8_t, 15> data)
{
    Page page{};
    std::copy(data.begin(), data.end(), page.begin());
    page[15] = hammingCheckByte(std::span(page).first<15>());
    return page;
}

// The check value written straight from its definition, bit by bit.
std::uint16_t checkValueReference(std::span<const std::uint8_t> bytes)
{
    std::uint16_t v = 0;
    for (const std::uint8_t b : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            // Rotates right by one, so the lowest bit returns as bit 15, then folds in the next
            // data bit, highest first. For the byte 0x01 seven zero bits leave v at 0 and the last
            // bit makes it 0x8408, the value the known-value test expects.
            v = static_cast<std::uint16_t>((v >> 1) | (v << 15));
            if ((b >> bit) & 1)
                v ^= 0x8408;
        }
    return v;
}

// An image of the given data pages (15 bytes each, filled from seed) with its check page.
std::vector<std::uint8_t> sealedImage(std::size_t dataPages, std::uint8_t seed)
{
    std::vector<std::uint8_t> image((dataPages + 1) * 16, 0);
    for (std::size_t p = 0; p < dataPages; ++p) {
        std::array<std::uint8_t, 15> data;
        // The sum wraps at 256 through the cast. The page number is part of it, so neighbouring
        // pages hold different data.
        for (std::size_t i = 0; i < 15; ++i)
            data[i] = static_cast<std::uint8_t>(seed + p * 15 + i * 7);
        const Page page = sealedPage(data);
        std::copy(page.begin(), page.end(), image.begin() + p * 16);
    }
    // Covers the data pages with their check bytes included, so the pages must be sealed before
    // this runs.
    const std::uint16_t v = headNvCheckValue(std::span(image).first(dataPages * 16));
    // Stores three copies, high byte first, in the last 6 bytes of the check page. Its first 10
    // bytes stay 0, and its byte 15 is part of the third copy rather than a page check byte.
    for (std::size_t at = image.size() - 6; at < image.size(); at += 2) {
        image[at] = static_cast<std::uint8_t>(v >> 8);
        image[at + 1] = static_cast<std::uint8_t>(v);
    }
    return image;
}

TEST(NvCheckByte, KnownValues)
{
    std::array<std::uint8_t, 15> zeros{}, ones, counting, single{};
    ones.fill(0xFF);
    for (std::size_t i = 0; i < 15; ++i)
        counting[i] = static_cast<std::uint8_t>(i);
    single[0] = 1;
    EXPECT_EQ(hammingCheckByte(zeros), 0x9A);
    EXPECT_EQ(hammingCheckByte(ones), 0x9A);
    EXPECT_EQ(hammingCheckByte(counting), 0x9A);
    // Compared with the all-zero data, the check byte changes by 0x9A ^ 0x62 = 0xF8. That is the
    // syndrome the next test expects for bit 0 of byte 0: 0x80 + 15 * 8 + 0.
    EXPECT_EQ(hammingCheckByte(single), 0x62);
}

TEST(NvCheckByte, EverySingleBitErrorIsLocatedAndRepaired)
{
    const Page good = sealedPage(
        {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69});
    for (std::size_t byte = 0; byte < 16; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            Page page = good;
            page[byte] ^= static_cast<std::uint8_t>(1 << bit);
            const std::uint8_t syndrome = hammingSyndrome(page);
            // A data error sets 0x80 and adds its position counted back from the check byte, so
            // byte 14 bit 0 gives 0x88 and byte 0 bit 7 gives 0xFF. An error in the check byte
            // itself gives just the flipped bit, and its 0x80 cannot be confused with data, which
            // starts at 0x88.
            const int expected = byte < 15 ? 0x80 + static_cast<int>(15 - byte) * 8 + bit : 1 << bit;
            EXPECT_EQ(syndrome, expected) << "byte " << byte << " bit " << bit;
            // Repairs the page in place and returns the index of the byte it changed, 15 for the
            // check byte. The syndrome therefore has to be taken before this call and the page
            // compared after it.
            EXPECT_EQ(hammingCorrectPage(page, syndrome), byte);
            EXPECT_EQ(page, good) << "byte " << byte << " bit " << bit;
        }
    // The documented example: bit 3 of data byte 5.
    Page page = good;
    page[5] ^= 0x08;
    // 0x80 + (15 - 5) * 8 + 3 = 211, which is 0xD3.
    EXPECT_EQ(hammingSyndrome(page), 0xD3);
}

TEST(NvCheckByte, DoubleErrorIsLeftToTheCheckValue)
{
    // Two flipped bits have an even syndrome below 0x80: the page keeps the errors, its check byte is rewritten and
    // only the image check value can tell.
    auto image = sealedImage(3, 0x40);
    // Flips bits 0 and 1 of byte 4 in page 1, which is buf[20]. The message expected below names
    // buf[31] instead, 16 + 15, the check byte of that page.
    image[16 + 4] ^= 0x03;
    std::string out;
    // stdoutOf returns the printed text, so the status has to leave the inner lambda through a
    // captured reference.
    const int status = [&] {
        int s = 0;
        out = stdoutOf([&] { s = checkAndCompactImage(image); });
        return s;
    }();
    EXPECT_EQ(status, kNvHammingError);
    EXPECT_NE(out.find("Hamming error: buf[31] changed to"), std::string::npos) << out;
    EXPECT_NE(out.find("Hamming code failure\n"), std::string::npos) << out;
}

TEST(NvCheckValue, KnownValuesAndTheBitRule)
{
    // strlen leaves out the terminating zero, so the empty text becomes an empty span and yields
    // the starting value 0.
    const auto text = [](const char* s) {
        return headNvCheckValue(std::span(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)));
    };
    EXPECT_EQ(text("abc"), 0x7620);
    EXPECT_EQ(text("123456789"), 0xD9F9);
    EXPECT_EQ(text(""), 0);
    const std::uint8_t one[] = {0x01}, ff[] = {0xFF};
    EXPECT_EQ(headNvCheckValue(one), 0x8408);
    EXPECT_EQ(headNvCheckValue(ff), 0x08F7);
    // The value starts at 0 and a zero bit only rotates it, so a run of zeros gives 0 whatever its
    // length.
    std::vector<std::uint8_t> zeros(1000, 0);
    EXPECT_EQ(headNvCheckValue(zeros), 0);

    std::mt19937 random(7);
    // 4099 is 8 * 512 + 3, so the long run also ends in a partial word. The fixed seed gives the
    // same bytes on every run.
    std::vector<std::uint8_t> bytes(4099);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(headNvCheckValue(bytes), checkValueReference(bytes));
    // Every tail length of the folded form, at an offset that is not word-aligned in memory.
    for (std::size_t length = 0; length < 40; ++length) {
        const auto run = std::span(bytes).subspan(3, length);
        EXPECT_EQ(headNvCheckValue(run), checkValueReference(run)) << length;
    }
}

TEST(NvCheckValue, MajorityOfThreeCopies)
{
    EXPECT_EQ(majorityOf3(0x1234, 0x1234, 0xFFFF), 0x1234);
    EXPECT_EQ(majorityOf3(0xBEEF, 0x0000, 0xBEEF), 0xBEEF);
    // Each copy wrong in a different bit: every bit still has two good copies.
    EXPECT_EQ(majorityOf3(0x1235, 0x1236, 0x1A34), 0x1234);
}

TEST(NvCompaction, GoodImageIsCompactedInPlace)
{
    auto image = sealedImage(2, 0x10);
    // Kept because compaction overwrites the image it is given.
    const auto original = image;
    int status = 0;
    EXPECT_EQ(stdoutOf([&] { status = checkAndCompactImage(image); }), "");
    ASSERT_EQ(status, kNvDecoded);
    // Compacted byte n comes from page n / 15, byte n % 15. For n = 15 that is original[16], which
    // skips the check byte at 15. The 45 bytes are three pages of 15, check page included.
    for (std::size_t n = 0; n < 45; ++n)
        EXPECT_EQ(image[n], original[(n / 15) * 16 + n % 15]) << n;
}

TEST(NvCompaction, CorrectedPageAndStoredCopies)
{
    auto image = sealedImage(3, 0x22);
    image[2 * 16 + 7] ^= 0x40;       // single bit in page 2
    // This is the low byte of the first copy. The other two outvote it silently: the expected
    // output holds only the Hamming line.
    image[image.size() - 5] ^= 0xFF; // one stored copy damaged
    int status = 0;
    const std::string out = stdoutOf([&] { status = checkAndCompactImage(image); });
    EXPECT_EQ(status, kNvDecoded);
    EXPECT_EQ(
        out, "Hamming error: buf[39] changed to 0x" + [&] {
            char hex[3];
            // The message gives the position before compaction, 2 * 16 + 7 = 39. By now the
            // repaired byte has moved to 2 * 15 + 7 = 37, so it is read from there.
            std::snprintf(hex, sizeof hex, "%02x", image[2 * 15 + 7]);
            return std::string(hex);
        }() + "\n");
}

TEST(NvCompaction, StatusesForBadImages)
{
    auto image = sealedImage(2, 0x30);
    image[image.size() - 1] ^= 0x01;
    image[image.size() - 3] ^= 0x01; // two copies agree on a wrong value
    // Taken over the two data pages before the call, since checkAndCompactImage works on the image
    // in place.
    const std::uint16_t computed = headNvCheckValue(std::span(image).first(32));
    char expected[80];
    // The flips hit bit 0 in the second and third copies, so the vote gives the right value with
    // bit 0 inverted, hence computed ^ 1.
    std::snprintf(expected, sizeof expected, "CRC errors, stored CRC=%04x, computed CRC=%04x\n", computed ^ 1,
                  computed);
    int status = 0;
    EXPECT_EQ(stdoutOf([&] { status = checkAndCompactImage(image); }), expected);
    EXPECT_EQ(status, kNvCheckValueError);

    std::vector<std::uint8_t> odd(40);
    EXPECT_EQ(stdoutOf([&] { status = checkAndCompactImage(odd); }),
              "headNvCommon:367 buffer size (40) not a multiple of 16\n");
    EXPECT_EQ(status, kNvLengthError);
    // Both lengths are multiples of 16 and pass that test, but neither leaves room for a data page
    // beside the check page.
    for (std::size_t length : {0u, 16u}) {
        std::vector<std::uint8_t> tiny(length);
        stdoutOf([&] { status = checkAndCompactImage(tiny); });
        EXPECT_EQ(status, kNvLengthError) << length;
    }
}

TEST(NvPaging, PagesForStreamLength)
{
    // Each started group of 15 bytes takes a page, plus one for the check page: 16 bytes need 2 +
    // 1 = 3. 61425 is exactly 4095 * 15 and gives 4096, so one more byte adds a page.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 2},  {15, 2},       {16, 3},      {30, 3},
                                                         {31, 4}, {61425, 4096}, {61426, 4097}};
    for (const auto& [bytes, pages] : cases)
        EXPECT_EQ(nvPagesForStream(bytes), pages) << bytes;
}

TEST(NvTexts, HexDumpCalendarAndHeaters)
{
    std::uint8_t bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, " %02x,", i);
        expected += item;
    }
    // The seventeenth byte opens a second line after the break at 16. A dump of no bytes still
    // prints one newline.
    expected += "\n 10,\n";
    EXPECT_EQ(stdoutOf([&] { hexDumpBytes(bytes, 17); }), expected);
    EXPECT_EQ(stdoutOf([&] { hexDumpBytes(bytes, 0); }), "\n");

    // Days count from 01/01/1970. Day 789 is 365 + 365 + 59, the leap day of 1972. The year 2000
    // has a leap day but 2100 has none, so day 47540 is followed directly by March 1. 65535 is the
    // largest value the type holds.
    const std::pair<std::uint16_t, const char*> dates[] = {{0, "01/01/1970"},     {18000, "04/14/2019"},
                                                           {65535, "06/06/2149"}, {789, "02/29/1972"},
                                                           {11016, "02/29/2000"}, {47540, "02/28/2100"},
                                                           {47541, "03/01/2100"}};
    for (const auto& [days, text] : dates)
        EXPECT_STREQ(formatCalDate(days), text) << days;

    // 3 still has a name, so 4 and -1 test the lookup just past it and below zero.
    EXPECT_STREQ(heaterName(3), "Center JetStack");
    EXPECT_STREQ(heaterName(4), "Invalid");
    EXPECT_STREQ(heaterName(-1), "Invalid");
}

} // namespace
} // namespace tolm::test
