// The composer: file readers, clipping, TIFF output, packing, text geometry and the head's own image list.

#include "images/CPrintBar.h"
#include "images/Gather.h"
#include "heads/HeadImageList.h"
#include "TextRasteriser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tolm;

namespace {

// Each instance owns one directory. The process id keeps parallel test processes apart and the
// counter keeps instances within a process apart. The destructor removes the whole directory, so
// keep the object alive for as long as its files are in use.
class TempDir {
public:
    TempDir()
        : path_(fs::temp_directory_path() / ("gather-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
    {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Builds a path only; the file itself appears when a test writes it.
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Low byte first, as BMP and TIFF "II" files need. Bits above the low 16 are dropped: 0x4D42
// becomes 42 4D, the letters "BM".
void put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A BMP laid out field by field; `rows` are rows of pixel values, first stored row first.
std::vector<std::uint8_t> bmp(int bits, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& blues,
                              std::uint32_t numColors, const std::vector<std::vector<std::uint8_t>>& rows,
                              std::int32_t pixelsPerM = 11811)
{
    // A colour count of 0 stands for a full palette, so 4 bits give 16 entries. The header field
    // further down still receives the 0, which leaves the reader to work out the same number.
    const std::uint32_t palette = numColors ? numColors : (1u << bits);
    std::vector<std::uint8_t> b;
    put16(b, 0x4D42);
    put32(b, 0);
    put32(b, 0);
    // Offset of the pixels: 14 bytes of file header, 40 of info header, then 4 per palette entry.
    // With 256 entries that is 54 + 1024 = 1078.
    put32(b, 54 + 4 * palette);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(pixelsPerM));
    put32(b, static_cast<std::uint32_t>(pixelsPerM));
    put32(b, numColors);
    put32(b, 0);
    // Blue varies per entry while green and red stay at 7 and 9, so the entries of a palette can
    // be told apart by blue alone. Entries past the end of `blues` get 255. The cap of 256 holds
    // even when the header claims 257 entries.
    for (std::uint32_t i = 0; i < palette && i < 256; ++i) {
        b.push_back(i < blues.size() ? blues[i] : 255);
        b.push_back(7);
        b.push_back(9);
        b.push_back(0);
    }
    // Bytes per stored row, rounded up to a multiple of 4 as BMP requires: 7 pixels of 8 bits take
    // 7 bytes and are stored as 8; 2 pixels of 4 bits take 1 and are stored as 4.
    const int stride = ((width * bits + 7) / 8 + 3) / 4 * 4;
    // The rows given are stored whatever `height` says, which lets a test claim more pixels than
    // the file holds.
    for (const auto& row : rows) {
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(stride), 0);
        for (std::size_t p = 0; p < row.size(); ++p) {
            const std::size_t bit = p * static_cast<std::size_t>(bits);
            // The leftmost pixel goes into the highest bits. At 4 bits the row {15, 0} shifts by 4
            // and then by 0, giving the byte 0xF0. This needs `bits` to divide 8 and each value to
            // fit in `bits`.
            packed[bit / 8] |= static_cast<std::uint8_t>(row[p] << (8 - bits - static_cast<int>(bit % 8)));
        }
        b.insert(b.end(), packed.begin(), packed.end());
    }
    return b;
}

void write(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load that follows sees the complete file. An existing file of that name is replaced.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns the whole file as bytes. A file that can't be opened yields an empty vector, which then
// fails the caller's comparison.
std::vector<std::uint8_t> read(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads one level from the row-major buffer of a colour; colours count from 1. Nothing is
// range-checked, so the colour must have a buffer and x and y must lie inside it.
std::uint8_t at(const Gather& g, int colour, int x, int y)
{
    const GatherColourBuffer& b = *g.colourBuffer(colour);
    return b.buffer[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)];
}

} // namespace

TEST(GatherBmp, PaletteBlueGivesTheLevelAndColoursBeyondThePaletteReadAsNone)
{
    TempDir dir;
    // The values sit on both sides of each threshold: blue up to 24 gives level 3, 25 to 159 gives
    // 2, 160 to 229 gives 1, and 230 upwards gives 0. The darker the blue, the higher the level.
    const std::vector<std::uint8_t> blues = {24, 25, 159, 160, 229, 230};
    const std::string name = dir.file("levels.bmp");
    write(name, bmp(8, 7, 1, blues, 6, {{0, 1, 2, 3, 4, 5, 200}}));
    Gather g;
    // No buffer was created and both resolutions are 0, so the size and the resolution have to
    // come from the file itself.
    ASSERT_EQ(g.loadImageFile(1, name.c_str(), 0, 0, 0, 0, 0), 0);
    const std::uint8_t expected[7] = {3, 2, 2, 1, 1, 0, 0};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(at(g, 1, x, 0), expected[x]) << "pixel " << x;
    // The header's 11811 pixels per metre come to 299.9994 dpi, so cutting off the fraction would
    // give 299 instead of 300.
    EXPECT_EQ(g.colourBuffer(1)->xResDpi, 300);
    EXPECT_EQ(*g.colourBuffer(1)->fileName, name);
}

TEST(GatherBmp, PaletteSizeAndRefusedHeaders)
{
    TempDir dir;
    const std::string sixteen = dir.file("sixteen.bmp");
    std::vector<std::uint8_t> blues(16, 255);
    // Only the last entry is dark. A palette read too short would miss it, and the pixel with
    // index 15 would come out blank.
    blues[15] = 0;
    write(sixteen, bmp(4, 2, 1, blues, 0, {{15, 0}}));
    Gather g;
    ASSERT_EQ(g.loadImageFile(1, sixteen.c_str(), 300, 300, 0, 0, 0), 0);
    EXPECT_EQ(at(g, 1, 0, 0), 3); // entry 15 was read from the 16-entry palette

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each file breaks one rule. The last one passes the size limit, since 32000 x 32000 is
    // 1,024,000,000 and 1 GiB is 1,073,741,824, so it has to be refused for the pixel data it
    // lacks.
    std::vector<Case> bad = {
        {"257 colours", bmp(8, 1, 1, {}, 257, {{0}})},
        {"3 bits", bmp(1, 1, 1, {}, 2, {{0}})},
        {"negative height", bmp(8, 1, -1, {}, 2, {{0}})},
        {"zero width", bmp(8, 0, 1, {}, 2, {})},
        {"rows missing", bmp(8, 4, 3, {}, 2, {{0, 0, 0, 0}})},
        {"over 1 GiB", bmp(8, 65536, 65536, {}, 2, {})},
        // 1078 bytes: a header and palette that claim 32000 x 32000 pixels.
        {"32000 x 32000 claimed in 1078 bytes", bmp(8, 32000, 32000, {}, 256, {})},
    };
    // Byte 28 is the low byte of the bits-per-pixel field: 14 bytes of file header, then 14 into
    // the info header. A valid 1-bit file is patched because the packing in bmp() works only for
    // depths that divide 8.
    bad[1].bytes[28] = 3;
    for (const Case& c : bad) {
        const std::string name = dir.file("bad.bmp");
        write(name, c.bytes);
        Gather fresh;
        // Resolutions are passed in, so a refusal can't be due to the resolution in the header.
        EXPECT_EQ(fresh.loadImageFile(1, name.c_str(), 300, 300, 0, 0, 0), -1) << c.what;
        // Refused before a buffer is made for the pixels the file does not hold.
        EXPECT_FALSE(fresh.colourBuffer(1)->exists()) << c.what;
    }
}

// A caller's buffer is as large as memory allows: one just over 1 GiB is made (only a file's header is held
// to that size, above).
TEST(GatherBuffers, ACallersBufferOverOneGibIsMade)
{
    Gather g;
    // 32769 x 32768 is 1 GiB plus 32768 bytes, the smallest step over the limit with rows of this
    // height.
    ASSERT_EQ(g.createImageBuffer(1, 32769, 32768, 300, 300), 0);
    EXPECT_EQ(g.colourBuffer(1)->bufferSize, 32769ull * 32768ull);
    EXPECT_EQ(g.reset(), 0);
}

TEST(GatherBmp, FinerFilesAreThinnedAndCoarserFilesSpreadWithoutFilling)
{
    TempDir dir;
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(4, 0));
    // Palette entry 1 has blue 0 and reads as level 3; entry 0 has blue 255 and reads as level 0.
    // The two drops differ in whether their coordinates are even, which decides what survives
    // thinning by two.
    rows[1][1] = 1; // the only drop at file (1, 1)
    rows[2][2] = 1;
    const std::string name = dir.file("grid.bmp");
    write(name, bmp(8, 4, 4, {255, 0}, 2, rows));
    Gather fine;
    // The buffer exists before the load, so its 300 dpi stays fixed and the 600 dpi file has to be
    // fitted to it: every second file pixel in both directions is kept.
    fine.createImageBuffer(1, 4, 4, 300, 300);
    ASSERT_EQ(fine.loadImageFile(1, name.c_str(), 600, 600, 0, 0, 0), 0);
    EXPECT_EQ(at(fine, 1, 1, 1), 3); // file (2, 2) lands at (1, 1); file (1, 1) is skipped
    EXPECT_EQ(at(fine, 1, 0, 0), 0);

    Gather coarse;
    coarse.createImageBuffer(1, 8, 8, 300, 300);
    // A background of 1 tells pixels the load wrote as blank (0) from pixels it never touched
    // (still 1).
    coarse.fillImageRect(1, 0, 0, 8, 8, 1, 1);
    // At 150 dpi in a 300 dpi buffer, file position (x, y) lands at (2x, 2y), so the drops at (1,
    // 1) and (2, 2) go to (2, 2) and (4, 4). The fifth argument is the merge mode; 1 replaces, so
    // blank file pixels overwrite the background too.
    ASSERT_EQ(coarse.loadImageFile(1, name.c_str(), 150, 150, 1, 0, 0), 0);
    EXPECT_EQ(at(coarse, 1, 2, 2), 3);
    EXPECT_EQ(at(coarse, 1, 4, 4), 3);
    EXPECT_EQ(at(coarse, 1, 0, 0), 0); // written (file blank)
    EXPECT_EQ(at(coarse, 1, 1, 1), 1); // between written positions: untouched
}

TEST(GatherRaster, SamplesMapToLevelsAndTheBufferIsSizedFromTheHeader)
{
    TempDir dir;
    const std::string name = dir.file("r.id");
    // Carriage returns, and blanks after the colon, are present on some header lines and absent on
    // others, so the reader has to accept both forms.
    std::string text = "[ID]\r\npixels: 4\r\nscanlines:2\nresolution: 300\nbits/sample: 2\nbytes/sl: 1\n[End]\n";
    // 0x1B is 00 01 10 11 in binary: four 2-bit samples, first sample in the highest bits. Samples
    // run against levels, so 0, 1, 2, 3 become 3, 2, 1, 0.
    text += static_cast<char>(0x1B); // samples 0, 1, 2, 3
    text += static_cast<char>(0xFF);
    std::ofstream(name, std::ios::binary) << text;
    Gather g;
    // The last two arguments are the x and y offset. The image starts at column 5, and the new
    // buffer has to be wide enough to include that offset.
    ASSERT_EQ(g.loadImageFile(2, name.c_str(), 0, 0, 0, 5, 0), 0);
    // 5 + 16 = 21 columns, more than the 5 + 4 the offset and the pixel count alone would need.
    EXPECT_EQ(g.colourBuffer(2)->width, 5 + 4 * 8 / 2);
    EXPECT_EQ(g.colourBuffer(2)->height, 2);
    const std::uint8_t expected[4] = {3, 2, 1, 0};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(at(g, 2, 5 + x, 0), expected[x]);

    struct Bad {
        const char* what;
        std::string text;
    };
    const Bad bad[] = {{"no [End]", "[ID]\npixels: 4\nscanlines: 1\nbits/sample: 1\nbytes/sl: 1\n"},
                       {"bits 3", "[ID]\npixels: 4\nscanlines: 1\nbits/sample: 3\nbytes/sl: 1\n[End]\n\xff"},
                       {"bytes/sl 0", "[ID]\npixels: 4\nscanlines: 1\nbits/sample: 1\nbytes/sl: 0\n[End]\n"},
                       {"data short", "[ID]\npixels: 8\nscanlines: 3\nbits/sample: 1\nbytes/sl: 1\n[End]\n\xff"},
                       {"not [ID]", "[XX]\n"}};
    for (const Bad& b : bad) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << b.text;
        Gather fresh;
        // Calls the raster reader directly with resolutions of 300, so the absent resolution line
        // is not what causes the refusal.
        EXPECT_EQ(fresh.loadIdFile(1, name.c_str(), 300, 300, 0, 0, 0), -1) << b.what;
        EXPECT_FALSE(fresh.colourBuffer(1)->exists()) << b.what;
    }
    // Without resolutions of the caller's the file's own are used: one no int holds is refused, not converted.
    const Bad badResolution[] = {
        {"resolution 1e40",
         "[ID]\npixels: 4\nscanlines: 1\nresolution: 1e40\nbits/sample: 2\nbytes/sl: 1\n[End]\n\xff"},
        {"resolution nan", "[ID]\npixels: 4\nscanlines: 1\nresolution: nan\nbits/sample: 2\nbytes/sl: 1\n[End]\n\xff"},
        {"aspect 1e-40",
         "[ID]\npixels: 4\nscanlines: 1\nresolution: 300\naspect: 1e-40\nbits/sample: 2\nbytes/sl: 1\n[End]\n\xff"}};
    for (const Bad& b : badResolution) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << b.text;
        Gather fresh;
        // The printed message is captured because the status -1 alone would not show that the
        // resolution was the reason for the refusal.
        testing::internal::CaptureStdout();
        const int status = fresh.loadIdFile(1, name.c_str(), 0, 0, 0, 0, 0);
        std::fflush(stdout);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, -1) << b.what;
        EXPECT_FALSE(fresh.colourBuffer(1)->exists()) << b.what;
        EXPECT_NE(said.find("Error: raster file " + name + ": invalid resolution"), std::string::npos)
            << b.what << ": " << said;
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        << "[ID]\npixels: 4\nscanlines: 1\nresolution: 300.7\naspect: 0.5\nbits/sample: 2\nbytes/sl: 1\n[End]\n\xff";
    Gather fileResolution;
    ASSERT_EQ(fileResolution.loadIdFile(1, name.c_str(), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(fileResolution.colourBuffer(1)->xResDpi, 300);
    // The y resolution is resolution / aspect, worked out before the fraction is dropped: 300.7 /
    // 0.5 = 601.4 gives 601. Truncating to 300 first would give 600.
    EXPECT_EQ(fileResolution.colourBuffer(1)->yResDpi, 601);
}

TEST(GatherRects, LoadImageClipsAtTheEdgesAndMergeModesCombine)
{
    Gather g;
    ASSERT_EQ(g.createImageBuffer(1, 100, 2, 300, 300), 0);
    std::vector<std::uint8_t> data(100 * 10);
    // Levels 1 to 3 and never 0, so a 0 in the buffer means that nothing was copied there.
    for (int c = 0; c < 100; ++c)
        data[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c % 3 + 1);
    // At x = -5 the first five source columns fall off the left edge: buffer column 0 takes source
    // column 5 and column 94 takes column 99. Columns 95 to 99 receive nothing. Only two of the
    // ten source rows fit in the buffer.
    ASSERT_EQ(g.loadImage(1, -5, 0, 100, 10, data.data(), 1), 0);
    EXPECT_EQ(at(g, 1, 0, 0), data[5]);
    EXPECT_EQ(at(g, 1, 94, 0), data[99]);
    EXPECT_EQ(at(g, 1, 95, 0), 0);

    // How a new value 2 meets an existing 1: mode 1 replaces it (2), mode 2 is XOR (3), mode 3 is
    // AND (0), mode 0 is OR (3). A mode outside this set, here 7, behaves as OR.
    const struct {
        int mode;
        std::uint8_t expected;
    } modes[] = {{1, 2}, {2, 1 ^ 2}, {3, 1 & 2}, {0, 1 | 2}, {7, 1 | 2}};
    for (auto m : modes) {
        // Mode 1 puts the pixel back to 1, so the result of the previous mode does not carry over.
        g.fillImageRect(1, 0, 1, 1, 1, 1, 1);
        g.fillImageRect(1, 0, 1, 1, 1, 2, m.mode);
        EXPECT_EQ(at(g, 1, 0, 1), m.expected) << "mode " << m.mode;
    }
    // Colour 3 has no buffer in this test, so there is nothing to copy into.
    EXPECT_EQ(g.loadImage(3, 0, 0, 1, 1, data.data(), 1), -1);
    EXPECT_EQ(g.createImageBuffer(1, -1, 5, 300, 300), -1);
}

TEST(GatherTiff, ThreeByTwoBufferIsWrittenByteForByte)
{
    TempDir dir;
    Gather g;
    g.createImageBuffer(1, 3, 2, 300, 600);
    const std::uint8_t levels[6] = {0, 1, 2, 3, 3, 0};
    g.loadImage(1, 0, 0, 3, 2, levels, 1);
    const std::string name = dir.file("out.tif");
    ASSERT_EQ(g.saveToTiffFile(1, name.c_str()), 0);

    std::vector<std::uint8_t> e;
    e.push_back('I');
    e.push_back('I');
    put16(e, 42);
    // The directory starts at byte 24 because the two resolution rationals, 300/1 and 600/1, come
    // before it at bytes 8 and 16.
    put32(e, 24);
    put32(e, 300);
    put32(e, 1);
    put32(e, 600);
    put32(e, 1);
    put16(e, 14);
    // Each entry is tag, type, value, with tags in ascending order as TIFF requires. Tag 273
    // points at the pixels: 24 + 2 + 14 x 12 + 4 = 198. Tags 282 and 283 hold the offsets of the
    // rationals. Tag 262 is 0, so zero means white.
    const std::uint32_t entries[14][3] = {{254, 4, 0}, {256, 4, 3},   {257, 4, 2}, {258, 3, 8}, {259, 3, 1},
                                          {262, 3, 0}, {273, 4, 198}, {277, 3, 1}, {278, 4, 2}, {279, 4, 6},
                                          {282, 5, 8}, {283, 5, 16},  {284, 3, 1}, {296, 3, 2}};
    // The count is 1 in each entry. 16-bit values can be written with put32 because little-endian
    // order leaves them in the first two bytes of the field, where TIFF expects them.
    for (const auto& en : entries) {
        put16(e, en[0]);
        put16(e, en[1]);
        put32(e, 1);
        put32(e, en[2]);
    }
    put32(e, 0);
    // Level 3 is written as 255 while 0, 1 and 2 keep their values. With the 198 bytes before
    // them, the six pixels make 204 bytes.
    for (std::uint8_t v : {0, 1, 2, 255, 255, 0})
        e.push_back(v);
    EXPECT_EQ(read(name), e);
    EXPECT_EQ(e.size(), 204u);
    EXPECT_EQ(g.saveToTiffFile(5, name.c_str()), -1);
}

TEST(GatherPack, ThreeHundredByThousandAtHalfResolution)
{
    Gather g;
    for (int c = 1; c <= 2; ++c)
        g.createImageBuffer(c, 300, 1000, 300, 600);
    std::vector<std::uint8_t> column(1000);
    for (int line = 0; line < 1000; ++line)
        column[static_cast<std::size_t>(line)] = static_cast<std::uint8_t>(line % 4); // levels 0..3 down the image
    // Only buffer column 7 carries the pattern. Packing turns the image, so this column becomes
    // packed row 7.
    for (int line = 0; line < 1000; ++line)
        g.fillImageRect(1, 7, line, 1, 1, column[static_cast<std::size_t>(line)], 1);

    for (bool reverse : {false, true}) {
        PackedImageRecord record;
        record.colourCount = 2;
        record.bitsPerPixel = 1;
        testing::internal::CaptureStdout();
        ASSERT_EQ(CPrintBar::packImage(g, 300, reverse, record), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        // 500 pixels are padded to the next multiple of 32, which is 512 bits or 16 words per row.
        EXPECT_NE(out.find("color 1 : ImgHeight = 1000, packedImgHeight = 500 [32 BitBoundaryLength = 512]\n"),
                  std::string::npos);
        EXPECT_EQ(record.pixelsPerRow, 500u);
        EXPECT_EQ(record.rows, 300u);
        EXPECT_EQ(record.wordsPerRow(), 16u);
        // Packed rows lie one after another, 16 words each, so row 7 starts at word 112.
        const u32* row = record.plane[0] + 7 * 16;
        for (int k = 0; k < 500; ++k) {
            const int line = reverse ? 999 - 2 * k : 2 * k;
            // The first pixel of a word sits in its lowest bit: pixel 33 is bit 1 of word 1.
            const u32 bit = (row[k / 32] >> (k % 32)) & 1u;
            ASSERT_EQ(bit, static_cast<u32>(column[static_cast<std::size_t>(line)] & 1)) << "pixel " << k;
        }
    }
    PackedImageRecord none;
    none.colourCount = 3;
    none.bitsPerPixel = 1;
    // Three colours are asked for but only two buffers exist, so packing is refused.
    EXPECT_EQ(CPrintBar::packImage(g, 300, false, none), -1);
}

// Packed planes against a pixel-by-pixel reference: random levels (bits above the two ignored), widths and
// heights that fill no whole word or vector, two colours of their own sizes, every resolution change, both
// directions, one and two bits.
TEST(GatherPack, PlanesEqualThePixelByPixelReference)
{
    // A fixed seed gives the same levels on every run, so a failure can be repeated.
    std::mt19937 random(5);
    Gather g;
    const int sizes[2][2] = {{83, 999}, {1030, 71}};
    for (int c = 1; c <= 2; ++c) {
        const int width = sizes[c - 1][0], height = sizes[c - 1][1];
        ASSERT_EQ(g.createImageBuffer(c, width, height, 300, 600), 0);
        std::vector<std::uint8_t> levels(static_cast<std::size_t>(width * height));
        for (auto& v : levels)
            v = static_cast<std::uint8_t>(random());
        g.loadImage(c, 0, 0, width, height, levels.data(), 1);
    }
    for (int bits : {1, 2}) {
        // Against the buffer's 600 dpi, 0 and 600 leave the lines as they are, 300 takes every
        // second one, 1200 uses each line twice, and 250 steps by 2.4 lines.
        for (int yRes : {0, 600, 300, 1200, 250}) {
            for (bool reverse : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits at " << yRes << (reverse ? " reverse" : ""));
                PackedImageRecord record;
                record.colourCount = 2;
                record.bitsPerPixel = static_cast<u32>(bits);
                testing::internal::CaptureStdout();
                ASSERT_EQ(CPrintBar::packImage(g, yRes, reverse, record), 0);
                // Takes the printed text away and ends the capture; googletest allows one stdout
                // capture at a time, and the next round starts another.
                testing::internal::GetCapturedStdout();
                const int perWord = 32 / bits;
                for (int c = 1; c <= 2; ++c) {
                    const GatherColourBuffer& b = *g.colourBuffer(c);
                    const float scale = yRes >= 1 ? 600.0f / static_cast<float>(yRes) : 1.0f;
                    // The count is cut down, not rounded: 999 lines at 300 dpi give 499.5 and so
                    // 499 pixels. Float is used on purpose, as double could put a result on the
                    // other side of a whole number.
                    const auto pixels = static_cast<int>(static_cast<float>(b.height) / scale);
                    const int words = (pixels + perWord - 1) / perWord;
                    if (c == 2) {
                        ASSERT_EQ(record.pixelsPerRow, static_cast<u32>(pixels)); // the record keeps the last colour's
                    }
                    const u32* plane = record.plane[c - 1];
                    ASSERT_NE(plane, nullptr);
                    for (int x = 0; x < b.width; ++x) {
                        for (int w = 0; w < words; ++w) {
                            // Bits past the last pixel stay 0 here, so the comparison also
                            // requires zero padding. With 499 one-bit pixels the 16th word holds
                            // 19 pixels and 13 zero bits.
                            u32 expected = 0;
                            for (int k = w * perWord; k < std::min(pixels, (w + 1) * perWord); ++k) {
                                // The limit keeps the index on the last line should float rounding
                                // carry the product up to the height.
                                const int line = std::min(static_cast<int>(static_cast<float>(k) * scale),
                                                          b.height - 1);
                                const int y = reverse ? b.height - 1 - line : line;
                                const u32 level = b.buffer[static_cast<std::size_t>(y * b.width + x)] &
                                                  (bits == 2 ? 3u : 1u);
                                // Lower pixels go into lower bits. At 2 bits a word holds 16
                                // pixels, so pixel 17 is shifted by 2 in word 1.
                                expected |= level << ((k - w * perWord) * bits);
                            }
                            // Each colour's rows are spaced by its own word count, which is why
                            // `words` is worked out per colour and not taken from the record.
                            ASSERT_EQ(plane[static_cast<std::size_t>(x * words + w)], expected)
                                << "colour " << c << " column " << x << " word " << w;
                        }
                    }
                }
            }
        }
    }
}

namespace {
// Text of fixed geometry: each character 12 pixels wide, the first column of each character inked.
class FakeRasteriser : public TextRasteriser {
public:
    int width = 24;
    int height = 10;
    Font lastFont;
    // Reports the configured size whatever the text or font, and keeps the font so a test can see
    // what drawText derived from its arguments.
    bool extent(const Font& font, const char*, std::int64_t& cx, int& cy) override
    {
        lastFont = font;
        cx = width;
        cy = height;
        return true;
    }
    bool render(const Font&, const char*, const Window& window, std::vector<std::uint32_t>& pixels) override
    {
        // Holds the width of the latest window only. It equals the raster width as long as the
        // raster is drawn in one piece.
        renderedWidth = window.width;
        const auto w = static_cast<std::size_t>(window.width);
        pixels.assign(w * static_cast<std::size_t>(window.height), 0);
        // Ink: column 0 of every row, and the whole top line.
        for (int r = 0; r < window.height; ++r) {
            // Rows are stored bottom up: in a window of 10 rows starting at the top, r = 9 is the
            // top line and r = 0 the lowest.
            const std::int64_t fromTop = window.top + (window.height - 1 - r);
            for (int c = 0; c < window.width; ++c) {
                std::uint32_t& pixel = pixels[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)];
                if (window.left + c == 0)
                    pixel = 0xFF;
                else if (fromTop == 0)
                    pixel = 0x80;
            }
        }
        return true;
    }
    int renderedWidth = 0;
};
} // namespace

TEST(GatherText, RasterWidthCellHeightFontsAndPlacement)
{
    FakeRasteriser fake;
    Gather g;
    g.setRasteriser(&fake);
    g.createImageBuffer(1, 200, 200, 600, 600);
    // The raster is as wide as the next multiple of 12 strictly above the reported extent, so 24
    // grows to 36 although it is already a multiple, and 36 grows to 48.
    for (auto [cx, w] : {std::pair{24, 36}, {25, 36}, {36, 48}}) {
        fake.width = cx;
        ASSERT_EQ(g.drawText(1, 0, 0, 0, 0, 0, 1, 12, 400, "x", 0), 0);
        EXPECT_EQ(fake.renderedWidth, w) << "cx " << cx;
    }
    // A 12 point font at 600 dpi: 12 x 600 / 72 = 100 pixels.
    EXPECT_EQ(fake.lastFont.cellHeight, 100);
    // Adding 100 to a font number asks for italic, so 103 is font 3 in italic. A number that names
    // no font, such as the 7 below, falls back to font 1.
    g.drawText(1, 0, 0, 0, 0, 0, 103, 12, 400, "x", 0);
    EXPECT_EQ(fake.lastFont.fontNum, 3);
    EXPECT_TRUE(fake.lastFont.italic);
    g.drawText(1, 0, 0, 0, 0, 0, 7, 12, 400, "x", 0);
    EXPECT_EQ(fake.lastFont.fontNum, 1);

    // Right-justified upright text ends at x - 1; mode 1 writes the whole box, mode 0 only the ink.
    fake.width = 24; // raster 36 x 10
    Gather right;
    right.setRasteriser(&fake);
    right.createImageBuffer(1, 200, 50, 300, 300);
    // A background of 2 separates the three outcomes: ink reads 3, an overwritten blank reads 0
    // and an untouched pixel stays 2.
    right.fillImageRect(1, 0, 0, 200, 50, 2, 1);
    // The fourth and fifth arguments are the orientation and the justification; 2 is right. The
    // box of 36 columns therefore covers 64 to 99.
    ASSERT_EQ(right.drawText(1, 100, 5, 0, 2, 0, 1, 12, 400, "x", 1), 0);
    EXPECT_EQ(at(right, 1, 64, 5), 3);  // top line, first column of the box
    EXPECT_EQ(at(right, 1, 99, 5), 3);  // top line, last column of the box (x - 1)
    EXPECT_EQ(at(right, 1, 100, 5), 2); // past the box: untouched
    EXPECT_EQ(at(right, 1, 65, 6), 0);  // background of the box overwritten
    right.fillImageRect(1, 0, 0, 200, 50, 2, 1);
    right.drawText(1, 100, 5, 0, 2, 0, 1, 12, 400, "x", 0);
    EXPECT_EQ(at(right, 1, 65, 6), 2); // OR with blank keeps the buffer

    // On 300 x 600, upright keeps every second raster column; at 90 degrees every second raster row.
    Gather mixed;
    mixed.setRasteriser(&fake);
    mixed.createImageBuffer(1, 200, 200, 300, 600);
    ASSERT_EQ(mixed.drawText(1, 50, 50, 0, 0, 0, 1, 12, 400, "x", 0), 0);
    EXPECT_EQ(at(mixed, 1, 50 + 17, 50), 3); // raster column 34 of the top line
    EXPECT_EQ(at(mixed, 1, 50 + 18, 50), 0); // 36 / 2 = 18 output columns
    EXPECT_EQ(at(mixed, 1, 50, 50 + 9), 3);  // all 10 raster rows kept
    Gather turned;
    turned.setRasteriser(&fake);
    turned.createImageBuffer(1, 200, 200, 300, 600);
    ASSERT_EQ(turned.drawText(1, 50, 50, 90, 0, 0, 1, 12, 400, "x", 0), 0);
    // 90 degrees: output is H / 2 = 5 wide and W = 36 high, placed at x - 5; row 0 is raster column 0 (all ink).
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(at(turned, 1, 45 + k, 50), 3);
    EXPECT_EQ(at(turned, 1, 50, 50), 0);
    // Raster rows 0, 2, 4, 6, 8 are kept: the inked top line (row 9) is skipped.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(at(turned, 1, 45 + k, 50 + 35), 0);

    Gather mirrored;
    mirrored.setRasteriser(&fake);
    mirrored.createImageBuffer(1, 200, 200, 300, 300);
    // Mirror 3 flips both axes, so raster position (c, r) lands at (35 - c, 9 - r). Buffer (0, 0)
    // then shows the raster's bottom right corner, which has no ink.
    ASSERT_EQ(mirrored.drawText(1, 0, 0, 0, 0, 3, 1, 12, 400, "x", 0), 0);
    EXPECT_EQ(at(mirrored, 1, 35, 9), 3); // top-left corner ends bottom-right
    EXPECT_EQ(at(mirrored, 1, 35, 0), 3); // first column ends last
    EXPECT_EQ(at(mirrored, 1, 0, 0), 0);

    EXPECT_EQ(g.drawText(4, 0, 0, 0, 0, 0, 1, 12, 400, "x", 0), -1);
}

TEST(GatherText, HalfAndThreeQuarterTurnsPlaceTheBoxBeforeTheAnchor)
{
    FakeRasteriser fake; // raster 36 x 10: ink in raster column 0 and in the top line
    fake.width = 24;
    struct Turn {
        int orientation;
        int x0, y0, width, height; // the box in the buffer for an anchor at (100, 100)
        int inkRowY, inkRowX0;     // a fully inked buffer row (the raster's top line or first column)
        int inkColX;               // a fully inked buffer column
    };
    // At 180 degrees the box ends at x - 1 and y - 1, with the top line at its bottom and the
    // first column at its right. At 270 it starts at x and ends at y - 1, with the top line at its
    // left. The negative angles must match their positive equivalents.
    const Turn turns[] = {{180, 64, 90, 36, 10, 99, 64, 99},
                          {-180, 64, 90, 36, 10, 99, 64, 99},
                          {270, 100, 64, 10, 36, 99, 100, 100},
                          {-90, 100, 64, 10, 36, 99, 100, 100}};
    for (const Turn& t : turns) {
        Gather g;
        g.setRasteriser(&fake);
        g.createImageBuffer(1, 200, 200, 300, 300);
        g.fillImageRect(1, 0, 0, 200, 200, 1, 1);
        ASSERT_EQ(g.drawText(1, 100, 100, t.orientation, 0, 0, 1, 12, 400, "x", 1), 0);
        for (int k = 0; k < (t.width); ++k)
            EXPECT_EQ(at(g, 1, t.inkRowX0 + k, t.inkRowY), 3) << t.orientation << " row ink at " << k;
        for (int k = 0; k < t.height; ++k)
            EXPECT_EQ(at(g, 1, t.inkColX, t.y0 + k), 3) << t.orientation << " column ink at " << k;
        // Mode 1 writes ink (3) or blank (0) across the box, so the background value 1 can't
        // survive inside it.
        EXPECT_NE(at(g, 1, t.x0 + t.width / 2, t.y0 + 1), 1) << t.orientation << " inside the box: overwritten";
        EXPECT_EQ(at(g, 1, t.x0 - 1, t.y0), 1) << t.orientation << " left of the box";
        EXPECT_EQ(at(g, 1, t.x0 + t.width, t.y0 + t.height), 1) << t.orientation << " past the box";
    }
}

namespace {
// A large raster whose ink depends on the raster position alone, and the largest window it was asked for.
class PatternRasteriser : public TextRasteriser {
public:
    // One column further adds 7 and one line further adds 3, neither a multiple of 5, so the
    // direct neighbours of an inked pixel are blank. Reading one pixel off therefore shifts the
    // pattern and shows up.
    static bool inkAt(std::int64_t column, std::int64_t fromTop) { return (column * 7 + fromTop * 3) % 5 == 0; }
    bool extent(const Font&, const char*, std::int64_t& cx, int& cy) override
    {
        cx = 23999; // W = 24000
        cy = 4000;
        return true;
    }
    bool render(const Font&, const char*, const Window& window, std::vector<std::uint32_t>& pixels) override
    {
        // The product is taken in 64 bits so that a very large window can't overflow it.
        largestWindow = std::max(largestWindow, std::int64_t{window.width} * window.height);
        ++renders;
        const auto w = static_cast<std::size_t>(window.width);
        pixels.assign(w * static_cast<std::size_t>(window.height), 0);
        for (int r = 0; r < window.height; ++r)
            for (int c = 0; c < window.width; ++c)
                if (inkAt(window.left + c, window.top + (window.height - 1 - r)))
                    pixels[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)] = 0xFF;
        return true;
    }
    std::int64_t largestWindow = 0;
    int renders = 0;
};
} // namespace

// At 1 x 100 dpi every hundredth raster column is read: the raster (24000 x 4000) is rendered in pieces around
// the columns read, and each buffer pixel is the raster pixel its position reads.
TEST(GatherText, AFarFinerYResolutionRendersOnlyPiecesOfTheRaster)
{
    PatternRasteriser pattern;
    struct Turn {
        int orientation;
        int mirror;
    };
    for (const Turn t : {Turn{0, 0}, Turn{0, 3}, Turn{90, 0}, Turn{180, 1}, Turn{270, 2}}) {
        SCOPED_TRACE(t.orientation);
        SCOPED_TRACE(t.mirror);
        pattern.largestWindow = 0;
        pattern.renders = 0;
        Gather g;
        g.setRasteriser(&pattern);
        const bool sideways = t.orientation == 90 || t.orientation == 270;
        // Upright the drawing is 240 x 4000 buffer pixels; turned, 40 x 24000 (x steps 100, y steps 1).
        const int width = sideways ? 40 : 240, height = sideways ? 24000 : 4000;
        ASSERT_EQ(g.createImageBuffer(1, width, height, 1, 100), 0);
        // The anchor is the corner from which the turned box extends: right and down at 0, left
        // and down at 90, left and up at 180, right and up at 270. These choices make the drawing
        // fill the buffer exactly.
        const int x = t.orientation == 0 || t.orientation == 270 ? 0 : width;
        const int y = t.orientation == 0 || t.orientation == 90 ? 0 : height;
        ASSERT_EQ(g.drawText(1, x, y, t.orientation, 0, t.mirror, 1, 12, 400, "x", 1), 0);
        // The whole raster would be 24000 x 4000 = 96,000,000 pixels; no single window may exceed
        // 1,048,576. The next check confirms that it took more than one.
        EXPECT_LE(pattern.largestWindow, std::int64_t{1} << 20);
        EXPECT_GT(pattern.renders, 1);
        int wrong = 0;
        for (int Y = 0; Y < height; ++Y) {
            for (int X = 0; X < width; ++X) {
                // Mirroring acts on the turned output: bit 0 of the mirror value flips x and bit 1
                // flips y. Undoing it first gives the output position the switch below works from.
                const int k = (t.mirror & 1) ? width - 1 - X : X;
                const int i = (t.mirror & 2) ? height - 1 - Y : Y;
                // Raster column and line from the top that output (i, k) reads.
                std::int64_t column = 0, fromTop = 0;
                // The factor 100 belongs to whichever raster axis runs along buffer x. At 180
                // degrees, output column 239 reads raster column 23999 - 23900 = 99.
                switch (t.orientation) {
                case 0: column = 100ll * k, fromTop = i; break;
                case 180: column = 23999 - 100ll * k, fromTop = 3999 - i; break;
                case 90: column = i, fromTop = 3999 - 100ll * k; break;
                default: column = 23999 - i, fromTop = 100ll * k; break;
                }
                // Differences are counted and checked once, since each drawing has 960,000 pixels
                // and a check per pixel could flood the output.
                wrong += at(g, 1, X, Y) != (PatternRasteriser::inkAt(column, fromTop) ? 3 : 0);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GatherText, EveryFontDrawsInkThroughTheSystemFonts)
{
    // No rasteriser is set, so the default one draws with fonts installed on the machine. 101 is
    // font 1 in italic and 7 has no font of its own. Glyph shapes vary between systems, so only a
    // minimum of ink is required.
    for (int font : {1, 2, 3, 4, 101, 7}) {
        Gather g;
        g.createImageBuffer(1, 400, 100, 300, 300);
        ASSERT_EQ(g.drawText(1, 0, 0, 0, 0, 0, font, 12, font == 2 ? 700 : 400, "Wax 42", 0), 0) << font;
        std::size_t ink = 0;
        for (std::uint8_t v : g.colourBuffer(1)->buffer)
            ink += v == 3;
        EXPECT_GT(ink, 50u) << "font " << font;
    }
}

namespace {
// The storage is rounded up to whole 32-bit words, while `size` keeps the exact byte count, which
// decides where the next image's data begins.
GatheredImage imageOf(std::uint32_t bytes, std::uint8_t fill)
{
    GatheredImage image;
    image.block = AlignedWords((bytes + 3) / 4);
    std::memset(image.block.data(), fill, bytes);
    image.size = bytes;
    return image;
}
} // namespace

TEST(HeadImageListData, ImagesOfFiveAndThreeThousandBytesFillOneBuffer)
{
    HeadImageList list;
    list.add(imageOf(5000, 0x11));
    list.add(imageOf(3000, 0x22));
    // Start from the first image before any buffer is asked for.
    list.resetPosition();
    // 5000 + 3000 = 8000 bytes of data, given out as one buffer of 8192.
    ASSERT_EQ(list.nextBufferBytes(), 8192u);
    // The 0xEE filling shows that the zeros after byte 8000 are written by fill() and were not
    // there before.
    std::vector<std::uint8_t> buffer(8192, 0xEE);
    EXPECT_FALSE(list.fill(buffer.data(), buffer.size())); // the data ends with this buffer
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[4999], 0x11);
    // The second image follows directly at byte 5000, with no gap or alignment between the two.
    EXPECT_EQ(buffer[5000], 0x22);
    EXPECT_EQ(buffer[7999], 0x22);
    EXPECT_EQ(buffer[8000], 0);
    EXPECT_EQ(buffer[8191], 0);
}

TEST(HeadImageListData, CountsAndRepeatLoopOrderTheImages)
{
    HeadImageList list;
    // Each image is as large as the buffer used below, so one fill() delivers one image and its
    // first byte tells which.
    for (std::uint8_t i = 1; i <= 4; ++i)
        list.add(imageOf(4096, i));
    const std::int32_t sequence[] = {1, 2, 3, 4};
    const std::int32_t counts[] = {1, 2};
    list.setSequence(sequence, 4);
    list.setCounts(counts, 2); // entries past the list take the last count
    list.setRepeat(2, 2, 3);   // loop over entries 2..3 twice
    list.resetPosition();
    std::vector<int> order;
    std::vector<std::uint8_t> buffer(4096);
    testing::internal::CaptureStdout();
    // fill() returns false along with the last buffer, so that buffer is recorded before the loop
    // ends. The limit of 40 stops the test if the end is never reported.
    for (bool more = true; more && order.size() < 40;) {
        more = list.fill(buffer.data(), buffer.size());
        order.push_back(buffer[0]);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "repeat sequence: 1\n");
    // Entry 1 has count 1 and entries 2 to 4 have count 2. The loop over 2 and 3 runs twice with
    // their counts, giving 2, 2, 3, 3 two times. The single jump back prints the one message
    // checked above.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2, 3, 3, 2, 2, 3, 3, 4, 4}));

    const std::int32_t outside[] = {1, 9};
    list.setSequence(outside, 2);
    // The same list is used again, so the counts and the loop from the first part have to be
    // replaced before the position is reset.
    list.setCounts(nullptr, 0);
    list.setRepeat(1, 1, 0);
    list.resetPosition();
    testing::internal::CaptureStdout();
    // Entry 1 is delivered and more is reported, because the sequence still has its second entry.
    // That entry names image 9 of a list of four, so the next call reports the end and the message
    // names it.
    EXPECT_TRUE(list.fill(buffer.data(), buffer.size()));
    EXPECT_FALSE(list.fill(buffer.data(), buffer.size()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("names image 9"), std::string::npos);
}
