// Print jobs through the public header and libtolmapi.so only, on the default simulated machine: images
// composed and gathered for a head, printed from the head's own list with a sequence, counts and a repeat loop;
// images packed for a bar and into packed image files.

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file byte for byte; the binary mode keeps the data unchanged. A file that cannot
// be opened gives an empty vector rather than an error, so a capture that does not exist yet
// counts as zero bytes.
std::vector<std::uint8_t> readFile(const fs::path& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs each test against three simulated boards that write what they receive to capture files. The
// suite set-up writes the machine description once; SetUp opens the boards and notes how long
// board 1's capture already is, and received() returns what came after that point. TearDown closes
// the boards, so gathered images, bars and clocks have to be set up again in the next test.
class PrintJob : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tolm-job-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const fs::path configs = fs::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
        std::ofstream description(dir_ / "machine.sim");
        description << "chain = board0 board1 board2\n";
        for (int b = 0; b < 3; ++b)
            description << "[board" << b << "]\nheadType = 1\nheadImage = "
                        << (configs / ("quarlin-" + std::to_string(b) + ".hcd")).string()
                        << "\ncapture = " << (dir_ / ("board" + std::to_string(b) + ".bin")).string() << "\n";
        // Closing flushes the description to disk; the library reads it by name later, when SetUp
        // initialises the boards.
        description.close();
        // The variable has to be set before the first tolmInitAllBoards, which holds because the
        // suite set-up runs ahead of the first SetUp.
        setenv("TOLM_SIM", (dir_ / "machine.sim").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // Boards are closed before their folder goes, since the capture files in it belong to the
        // running machine. The error_code overload below keeps a failed removal from throwing out
        // of the tear-down.
        tolmCloseAllBoards();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void SetUp() override
    {
        u32 boards = 0;
        ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
        ASSERT_EQ(boards, 3u);
        // The braces zero the fields not set below, so the library is not handed indeterminate
        // values.
        DotClockConfig clock{};
        clock.type = 3;
        clock.fAutofireFreqHz = 5000.0f;
        clock.bAutoFireFromMasterTolm = 1;
        clock.fEncoderResolution = 1200.0f;
        clock.uPrintResDpi = 600;
        clock.bEnablePageStart = 1;
        clock.bWaveAmpPresent = 1;
        ASSERT_EQ(tolmSetupAllDotclocks(&clock), tolmSuccess);
        // Taken last, after the boards and clocks are set up, so that anything captured by then is
        // left out of received(). The suite shares one capture file per board, and it still holds
        // the bytes of earlier tests.
        baseline_ = readFile(dir_ / "board0.bin").size();
    }
    void TearDown() override { tolmCloseAllBoards(); }

    std::vector<std::uint8_t> received() const
    {
        auto bytes = readFile(dir_ / "board0.bin");
        // The cut is limited to the file's length: with a baseline of 8192 and a file of 4096
        // bytes, erasing 8192 would run past the end, while the smaller value leaves an empty
        // result.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(baseline_, bytes.size())));
        return bytes;
    }

    // Composes a test image in colours 1 and 2 and gathers it for board 1; the gathered bytes.
    std::vector<std::uint8_t> gather(int seed, int lines)
    {
        // EXPECT is used throughout because ASSERT returns without a value and so does not compile
        // in a function that returns a vector. Resetting first drops the colour buffers of the
        // previous call, which may have had another line count.
        EXPECT_EQ(tolmResetGather(), tolmSuccess);
        std::vector<std::uint8_t> levels(440u * static_cast<unsigned>(lines));
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<std::uint8_t>((i * 2654435761u + static_cast<unsigned>(seed)) >> 7 & 3);
        for (int colour = 1; colour <= 2; ++colour) {
            EXPECT_EQ(tolmCreateImageBuffer(colour, 440, lines, 150, 600), tolmSuccess);
            EXPECT_EQ(tolmLoadImage(colour, 0, 0, 440, lines, levels.data(), 1), tolmSuccess);
        }
        EXPECT_EQ(tolmGatherImage(1, 0, 0, 0, 0, 600, false), tolmSuccess);
        void* data = nullptr;
        u32 size = 0;
        EXPECT_EQ(tolmGetLastGatheredImage(1, &data, &size), tolmSuccess);
        // The gathered buffer must begin on a 4096-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 4096, 0u);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Returns a copy, so the bytes can still be compared after the library's images are
        // cleared. If the query failed and left null and 0, the range is empty.
        return {bytes, bytes + size};
    }

    // Static because googletest builds a new fixture object for each test while the folder serves
    // the whole suite; baseline_ below belongs to one test.
    static inline fs::path dir_;
    std::size_t baseline_ = 0;
};

} // namespace

// Gathers two images, prints them from board 1's list and compares the captured bytes with a
// stream assembled here from the same gathered copies. Afterwards it checks the listing and that a
// cleared list has no last image.
TEST_F(PrintJob, GatheredImagesPrintInSequenceWithCountsAndRepeat)
{
    // The sequence below names images by their place in the list, counted from 1, so the list must
    // be empty for the next two gathers to become images 1 and 2.
    ASSERT_EQ(tolmClearGatheredImages(0), tolmSuccess);
    const auto first = gather(1, 100);
    const auto second = gather(2, 40);
    ASSERT_FALSE(first.empty());
    // Were the two images equal, a job printed in the wrong order could still match the expected
    // bytes.
    ASSERT_NE(first, second);

    // Entries 1, 2, 1 with counts 2, 1, 1; entries 2..3 loop twice, after one run of entry 1.
    const int sequence[] = {1, 2, 1};
    const int counts[] = {2, 1, 1};
    ASSERT_EQ(tolmSetImageSequence(1, sequence, 3), tolmSuccess);
    ASSERT_EQ(tolmSetImageCount(1, counts, 3), tolmSuccess);
    // The repeat count of 2 includes the first run through entries 2 to 3, so they print twice in
    // all and not three times.
    ASSERT_EQ(tolmSetSeqRepeatCountX(1, 2, 2, 3), tolmSuccess);
    std::vector<std::uint8_t> expected;
    // Entry 1 has count 2 and gives the first two copies; entries 2 and 3 then give second, first,
    // and once more second, first.
    for (const auto* image : {&first, &first, &second, &first, &second, &first})
        expected.insert(expected.end(), image->begin(), image->end());
    // Rounds the whole job up to a multiple of 4096 with zero bytes: 4097 bytes become 8192, and
    // 4096 stay 4096. The padding comes once at the end of the job, not after each image.
    expected.resize((expected.size() + 4095) / 4096 * 4096, 0);

    testing::internal::CaptureStdout();
    // The statuses are kept and checked after the capture has ended: an ASSERT that returned in
    // between would leave stdout captured, and googletest does not allow a second capture to
    // start.
    const TolmStatus started = tolmStartPrintJob(1);
    const TolmStatus enabled = tolmEnablePrintingWDelay(0, 0);
    // The capture file is complete only once the transfer has ended, so received() must not be
    // called before this returns.
    const TolmStatus waited = tolmWaitForImageTransferCompleteWto(1, 10000);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, tolmSuccess) << output;
    ASSERT_EQ(enabled, tolmSuccess);
    ASSERT_EQ(waited, tolmSuccess);
    EXPECT_NE(output.find("repeat sequence: 1\n"), std::string::npos);
    const auto bytes = received();
    ASSERT_EQ(bytes.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both byte vectors.
    EXPECT_TRUE(bytes == expected);

    testing::internal::CaptureStdout();
    EXPECT_EQ(tolmShowGatheredImages(1), tolmSuccess);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("ImageList for tolmNum 1\n        image 1, ???:0, size: " + std::to_string(first.size())),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("    ImageSequence: 1 2 1 \n    ImageCount: 2 1 1 \n"), std::string::npos) << shown;
    EXPECT_EQ(tolmClearGatheredImages(1), tolmSuccess);
    void* data = nullptr;
    u32 size = 0;
    EXPECT_EQ(tolmGetLastGatheredImage(1, &data, &size), tolmFailure);
    // The simulated chain has three boards, so number 9 must be refused.
    EXPECT_EQ(tolmGatherImage(9, 0, 0, 0, 0, 600, false), tolmFailure);
}

// Packs an image held in memory and checks single pixels, then packs a hand-made BMP into a file,
// compares that file byte for byte and checks that a second run does not overwrite it.
TEST_F(PrintJob, PackedImagesAreStoredAndWrittenToNewFilesOnly)
{
    ASSERT_EQ(tolmAddHeadToPrintBar(1, 1, 1, 1, 1, 0), tolmSuccess);
    ASSERT_EQ(tolmResetPack(), tolmSuccess);
    std::vector<std::uint8_t> levels(300u * 1000u);
    // As 31 leaves 3 when divided by 4, the levels run 0, 3, 2, 1 along a line, and since 300 is a
    // multiple of 4 each line starts again at 0. Columns 0, 17 and 299 therefore hold levels 0, 3
    // and 1.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 31 % 4);
    for (int colour = 1; colour <= 2; ++colour) {
        ASSERT_EQ(tolmCreateImageBuffer(colour, 300, 1000, 150, 600), tolmSuccess);
        ASSERT_EQ(tolmLoadImage(colour, 0, 0, 300, 1000, levels.data(), 1), tolmSuccess);
    }
    PackedImage last{};
    // A bar that has a head but no packed image answers differently from bar 7 further down, which
    // has no head and gives tolmFailure.
    EXPECT_EQ(tolmGetLastPackedImage(1, &last), tolmDataNotAvailable);
    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmPackImage(1, 600, false), tolmSuccess);
    ASSERT_EQ(tolmPackImage(1, 300, true), tolmSuccess);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(tolmGetLastPackedImage(1, &last), tolmSuccess);
    // Packing turns columns into rows: the 300 columns become 300 rows, and the 1000 lines at 600
    // dpi become 1000 x 300 / 600 = 500 pixels per row. These are the values of the second call,
    // so the last image packed is the one returned.
    EXPECT_EQ(last.pixelsPerRow, 500u);
    EXPECT_EQ(last.rows, 300u);
    EXPECT_EQ(last.reverse, 1);
    // Independently: pixel k of row x is line 999 - 2k, level & 1.
    for (int x : {0, 17, 299})
        for (int k : {0, 1, 31, 32, 499}) {
            const std::uint32_t word =
                last.plane[1][static_cast<std::size_t>(x) * 16 + static_cast<std::size_t>(k / 32)];
            EXPECT_EQ((word >> (k % 32)) & 1u,
                      levels[static_cast<std::size_t>(999 - 2 * k) * 300 + static_cast<std::size_t>(x)] & 1u);
        }
    EXPECT_EQ(tolmGetLastPackedImage(7, &last), tolmFailure);

    // One colour from a BMP of 100 columns by 40 lines at one bit: 44 + 100 x 2 x 4 bytes.
    const fs::path bmp = dir_ / "one.bmp", packed = dir_ / "one.pck";
    std::vector<std::uint8_t> b;
    // Writes the low byte first, as BMP fields are stored: 0x4D42 goes out as 42 4D, the letters
    // BM.
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(0x4D42, 2);
    put(0, 4);
    put(0, 4);
    // The pixel data starts after the 14-byte file header, the 40-byte info header and two palette
    // entries of 4 bytes: 14 + 40 + 8 = 62.
    put(62, 4);
    put(40, 4);
    put(100, 4);
    put(40, 4);
    put(1, 2);
    put(1, 2);
    // The six remaining header fields; numbers 2 and 3 are the x and y resolutions in pixels per
    // metre, and 11811 x 0.0254 is 300 dpi, which appears again in the packed header below.
    for (int i = 0; i < 6; ++i)
        put(i == 2 ? 11811 : i == 3 ? 11811 : 0, 4);
    put(0xFFFFFFu, 4); // index 0: white
    put(0, 4);         // index 1: black
    // A line of 100 one-bit pixels needs 13 bytes and is padded to 16, as BMP rows are multiples
    // of 4 bytes. The 13 bytes of 0xFF hold 104 bits; the last 4 lie past the image and must not
    // show up in the packed file.
    for (int line = 0; line < 40; ++line)
        for (int i = 0; i < 16; ++i)
            b.push_back(i < 13 && line == 3 ? 0xFF : 0); // line 3 black across
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the library opens it.
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));

    const char* names[4] = {bmp.c_str(), nullptr, nullptr, nullptr};
    testing::internal::CaptureStdout();
    const TolmStatus made = tolmPackBmpToFile(names, 1, packed.c_str(), 0, 1, false, 0, 0, 0, 0, 0, 0);
    const TolmStatus again = tolmPackBmpToFile(names, 1, packed.c_str(), 0, 1, false, 0, 0, 0, 0, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(made, tolmSuccess) << out;
    EXPECT_EQ(again, tolmFileAlreadyExists);
    EXPECT_NE(out.find("Error: file already exists: " + packed.string() + "\n"), std::string::npos);

    std::vector<std::uint8_t> expected;
    auto add = [&expected](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Eleven words make the 44-byte header. Among them are 100 rows, one per BMP column, 40 pixels
    // per row, one per BMP line, and the BMP's 300 dpi twice.
    for (std::uint32_t v : {0u, 0u, 1u, 1u, 100u, 40u, 300u, 300u, 0u, 0u, 0u})
        add(v);
    for (int x = 0; x < 100; ++x) {
        add(1u << 3); // line 3 is the only drop
        add(0);
    }
    EXPECT_EQ(readFile(packed), expected);
    EXPECT_EQ(expected.size(), 844u);
}

// Checks which arguments the bar settings accept; nothing is printed.
TEST_F(PrintJob, PassTableWithoutItsArraysIsRefusedAndBarRangesHold)
{
    ASSERT_EQ(tolmAddHeadToPrintBar(3, 1, 1, 1, 1, 0), tolmSuccess);
    const std::uint8_t rev[2] = {0, 1};
    const int offsets[2] = {0, 4};
    ASSERT_EQ(tolmConfigPrintJob(3, 2, rev, offsets, offsets, nullptr, nullptr, 150.0f, 300.0f), tolmSuccess);
    // Two passes are announced but the first array is null, so the call must fail. The two null
    // arrays after the offsets were accepted in the call above.
    EXPECT_EQ(tolmConfigPrintJob(3, 2, nullptr, offsets, offsets, nullptr, nullptr, 75.0f, 300.0f), tolmFailure);
    EXPECT_EQ(tolmConfigPrintJob(21, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), tolmFailure);
    // With no passes the arrays may be null. Number 0 is accepted where 21 is refused.
    EXPECT_EQ(tolmConfigPrintJob(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 150.0f, 0), tolmSuccess);
    EXPECT_EQ(tolmSetWidthCrop(0, -5, 40), tolmSuccess);
    EXPECT_EQ(tolmSetPackedImageSequence(0, offsets, 2), tolmSuccess);
    u32 length = 0;
    EXPECT_EQ(tolmGetNonFireLength(1, &length), tolmSuccess);
    EXPECT_EQ(tolmSetImageGap(9, 1), tolmFailure);
}

namespace {
// Passed to both callbacks as user data, so it must outlive the transfer. The image's planes come
// from the library through tolmGetLastPackedImage; the test allocates none and must not free them.
struct CallbackSource {
    PackedImage image{};
    int fetches = 0;
    int givenBack = 0;
};
int nextPacked(int32_t, PackedImage* out, void* userData)
{
    auto& source = *static_cast<CallbackSource*>(userData);
    // The first call copies the image out. Later calls leave the output as it came, and a null
    // first plane in it means there are no more images.
    if (source.fetches++ == 0)
        *out = source.image;
    return 0;
}
int givePackedBack(int32_t, PackedImage*, void* userData)
{
    // Counts the return and frees nothing, because the planes were not allocated by the test.
    ++static_cast<CallbackSource*>(userData)->givenBack;
    return 0;
}
} // namespace

// Prints the same packed image twice, first from the bar's stored images and then through the
// callbacks, and expects board 1 to receive the same bytes both times.
TEST_F(PrintJob, ImagePackedIntoTheBarPrintsFromTheStoredSequenceAsFromTheCallback)
{
    ASSERT_EQ(tolmAddHeadToPrintBar(1, 1, 1, 1, 1, 0), tolmSuccess);
    ASSERT_EQ(tolmClearPackedImages(1), tolmSuccess);
    ASSERT_EQ(tolmResetPack(), tolmSuccess);
    std::vector<std::uint8_t> levels(440u * 256u);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>((i * 40503u >> 5) & 3);
    for (int colour = 1; colour <= 2; ++colour) {
        ASSERT_EQ(tolmCreateImageBuffer(colour, 440, 256, 150, 600), tolmSuccess);
        ASSERT_EQ(tolmLoadImage(colour, 0, 0, 440, 256, levels.data(), 1), tolmSuccess);
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmPackImage(1, 600, false), tolmSuccess);
    CallbackSource source;
    ASSERT_EQ(tolmGetLastPackedImage(1, &source.image), tolmSuccess);

    ASSERT_EQ(tolmStartPrintJob(1), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    ASSERT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);
    const auto stored = received();
    // Moves the starting point past the first pass; otherwise the next received() would return
    // both passes together.
    baseline_ += stored.size();

    // Both callbacks are in place before printing is enabled, so the image can be fetched and
    // given back as soon as the pass runs.
    ASSERT_EQ(tolmSetupPackedImageTransfer(1, nextPacked, &source), tolmSuccess);
    ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, givePackedBack, &source), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    ASSERT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);
    const std::string output = testing::internal::GetCapturedStdout();
    const auto fromCallback = received();
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // Two empty captures would also compare equal, so the first pass must have sent something.
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(stored == fromCallback) << stored.size() << " bytes from the stored sequence, " << fromCallback.size()
                                        << " from the callback";
    EXPECT_EQ(source.givenBack, 1);
}

namespace {
// An 8-bit BMP of the given levels (palette blue bytes 255, 200, 100, 0 read back as levels 0 to 3), rows in file
// order, with its resolutions in pixels per metre.
void writeLevelsBmp(const fs::path& path, int width, int rows, const std::vector<std::uint8_t>& levels, int xDpi,
                    int yDpi)
{
    // Rounds the row length up to a multiple of 4 as BMP requires: 440 stays 440, and 441 would
    // become 444.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
    // The two headers and four palette entries of 4 bytes: 14 + 40 + 16 = 70. The header states 4
    // colours in use so that the palette ends exactly here.
    const std::uint32_t dataOffset = 14 + 40 + 4 * 4;
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint32_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Adding 0.5 before the cut rounds to the nearest whole number: 72 dpi gives 2834.6, stored as
    // 2835, and 300 dpi gives 11811.
    auto perMetre = [](int dpi) { return static_cast<std::uint32_t>(dpi / 0.0254 + 0.5); };
    u16(0x4D42);
    u32(dataOffset + stride * static_cast<std::uint32_t>(rows));
    u32(0);
    u32(dataOffset);
    for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(rows)})
        u32(v);
    u16(1);
    u16(8);
    for (std::uint32_t v : {0u, stride * std::uint32_t(rows), perMetre(xDpi), perMetre(yDpi), 4u, 0u})
        u32(v);
    // The low byte goes first, so blue lands in the entry's first byte and the other three are
    // zero. The entry's index is the level it stands for.
    for (std::uint8_t blue : {255, 200, 100, 0})
        u32(blue);
    for (int r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < stride; ++c)
            b.push_back(c < std::uint32_t(width) ? levels[std::size_t(r) * std::size_t(width) + c] : 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::vector<std::uint8_t> lastGathered(int board)
{
    void* data = nullptr;
    u32 size = 0;
    EXPECT_EQ(tolmGetLastGatheredImage(board, &data, &size), tolmSuccess);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copies the bytes so that they survive the next reset and gather; a null pointer gives an
    // empty vector, which the caller tests for.
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}
} // namespace

// A file loaded into an empty colour takes the x resolution given and the y resolution the file carries: its
// gather equals that of the same levels loaded into a buffer made at those resolutions (300 dpi rows against
// the gather's 600 dpi, so a wrong y resolution would change every jet's samples).
TEST_F(PrintJob, AnImageFileLoadsAtTheGivenXAndItsOwnYResolution)
{
    constexpr int kWidth = 440, kRows = 24;
    std::vector<std::uint8_t> levels(std::size_t(kWidth) * kRows);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 9 & 3);
    const fs::path file = dir_ / "levels.bmp";
    // The file says 72 dpi across while the load below asks for 150, so the comparison fails if
    // the file's x resolution is used.
    writeLevelsBmp(file, kWidth, kRows, levels, 72, 300);

    ASSERT_EQ(tolmResetGather(), tolmSuccess);
    ASSERT_EQ(tolmLoadImageFile(1, file.c_str(), 150, 1), tolmSuccess);
    ASSERT_EQ(tolmGatherImage(1, 0, 0, 0, 0, 600, false), tolmSuccess);
    const auto fromFile = lastGathered(1);

    // Empties colour 1 again, so the second gather cannot draw on the buffer that the file load
    // made.
    ASSERT_EQ(tolmResetGather(), tolmSuccess);
    ASSERT_EQ(tolmCreateImageBuffer(1, kWidth, kRows, 150, 300), tolmSuccess);
    ASSERT_EQ(tolmLoadImage(1, 0, 0, kWidth, kRows, levels.data(), 1), tolmSuccess);
    ASSERT_EQ(tolmGatherImage(1, 0, 0, 0, 0, 600, false), tolmSuccess);
    const auto fromLevels = lastGathered(1);
    ASSERT_FALSE(fromFile.empty());
    EXPECT_TRUE(fromFile == fromLevels);

    const std::string missing = (dir_ / "missing.bmp").string();
    testing::internal::CaptureStdout();
    const TolmStatus refused = tolmLoadImageFile(1, missing.c_str(), 150, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused, tolmFailure);
    EXPECT_NE(out.find("Error trying to open image file " + missing), std::string::npos) << out;
    EXPECT_EQ(tolmResetGather(), tolmSuccess);
    EXPECT_EQ(tolmClearGatheredImages(1), tolmSuccess);
}

// A sequence repeat set without its last entry loops to the end of the sequence; the print waits without a limit
// for the transfer to end; the y offset is kept for the next page set-up, which programs it; the temperature
// outputs read back what was set. Each refuses a board that is not there.
TEST_F(PrintJob, RepeatWaitYOffsetAndTemperatureOutputsOnTheirBoardOrRefused)
{
    ASSERT_EQ(tolmClearGatheredImages(0), tolmSuccess);
    const auto first = gather(1, 40);
    const auto second = gather(2, 40);
    const int sequence[] = {1, 2, 1};
    ASSERT_EQ(tolmSetImageSequence(1, sequence, 3), tolmSuccess);
    // Repeat count 2 from entry 2. The listing below must show 3 as the last entry of the loop,
    // the length of the sequence.
    ASSERT_EQ(tolmSetSeqRepeatCount(1, 2, 2), tolmSuccess);
    EXPECT_EQ(tolmSetSeqRepeatCount(9, 2, 2), tolmFailure);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tolmShowGatheredImages(1), tolmSuccess);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("SequenceRepeatCount: 2, Sequences 2+ start img: 2, Last in repeat loop: 3\n"),
              std::string::npos)
        << shown;

    // Entry 1 once, then entries 2..3 twice.
    std::vector<std::uint8_t> expected;
    for (const auto* image : {&first, &second, &first, &second, &first})
        expected.insert(expected.end(), image->begin(), image->end());
    expected.resize((expected.size() + 4095) / 4096 * 4096, 0);
    testing::internal::CaptureStdout();
    const TolmStatus started = tolmStartPrintJob(1);
    const TolmStatus enabled = tolmEnablePrintingWDelay(0, 0);
    // Has no time limit, so a transfer that never ends hangs the test here instead of failing it.
    const TolmStatus waited = tolmWaitForImageTransferComplete(1);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, tolmSuccess) << output;
    ASSERT_EQ(enabled, tolmSuccess);
    EXPECT_EQ(waited, tolmSuccess);
    EXPECT_TRUE(received() == expected) << received().size() << " bytes, " << expected.size() << " expected";
    EXPECT_EQ(tolmWaitForImageTransferComplete(9), tolmFailure);
    EXPECT_EQ(tolmClearGatheredImages(1), tolmSuccess);

    // Encoder-position clock on the chain master: the preload is four dots per pixel of the y offset.
    constexpr u32 kPreload = 0x2001C;
    ASSERT_EQ(tolmConfigPage(1, 100.0f, 3.0f, 2100, 0), tolmSuccess);
    u32 preload = 0;
    ASSERT_EQ(tolmReadTolm(1, kPreload, &preload, 1), tolmSuccess);
    // The y offset of 3.0 given to tolmConfigPage, times four.
    EXPECT_EQ(preload, 12u);
    ASSERT_EQ(tolmSetYOffset(1, 12.5f), tolmSuccess);
    ASSERT_EQ(tolmReadTolm(1, kPreload, &preload, 1), tolmSuccess);
    EXPECT_EQ(preload, 12u) << "stored only, programmed by the next set-up";
    // Setting the start position runs the page set-up again, which programs the stored offset:
    // 12.5 x 4 = 50.
    ASSERT_EQ(tolmSetPrintStartPos(1, 100.0f), tolmSuccess);
    ASSERT_EQ(tolmReadTolm(1, kPreload, &preload, 1), tolmSuccess);
    EXPECT_EQ(preload, 50u);
    EXPECT_EQ(tolmSetYOffset(9, 1.0f), tolmFailure);

    // Value and scale per heater; a scale of 2.0 is stored as 204722 / 2 and reads back as 2.0 exactly.
    const float set[6] = {40.0f, 2.0f, 55.5f, 2.0f, 60.25f, 2.0f};
    ASSERT_EQ(tolmSetTempAnalogOutputs(1, set), tolmSuccess);
    float got[6] = {};
    ASSERT_EQ(tolmGetTempAnalogOutputs(1, got), tolmSuccess);
    // Exact comparison works because the chosen values, such as 55.5 and 60.25, have exact binary
    // forms, and the stored scale 204722 / 2 = 102361 is a whole number.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], set[i]) << "entry " << i;
    EXPECT_EQ(tolmGetTempAnalogOutputs(9, got), tolmFailure);
}

// A one-bit head's image columns start where its rows put them, less each jet's y delay of waveform 1, whichever
// waveform is active: a delay set on waveform 1 moves its jet's column, one set on waveform 2 moves nothing.
TEST_F(PrintJob, JetDelaysOfTheFirstWaveformMoveTheImageColumns)
{
    // The offsets call is given no buffer length, so each row has room for 1000 entries, well
    // above the head's 440 columns per jet row.
    std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(1000));
    uint32_t* out[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    std::uint8_t delays[880] = {};
    ASSERT_EQ(tolmGetYdelays(1, 1, 880, delays), tolmSuccess);
    ASSERT_EQ(tolmGetImgColOffsets(1, 600, true, false, out, false), tolmSuccess);
    // Adds jet 1's present delay back to get its column without any delay. The bytes hold signed
    // values, so 0xFE must count as -2 and not 254. A column of 100 with a delay of 3 gives 103,
    // and a delay of 7 then puts it at 96.
    const auto start = static_cast<std::int32_t>(rows[0][0]) + static_cast<std::int8_t>(delays[0]);

    ASSERT_EQ(tolmSetJetYdelay(1, 1, 1, 7), tolmSuccess);
    ASSERT_EQ(tolmGetImgColOffsets(1, 600, true, false, out, false), tolmSuccess);
    EXPECT_EQ(static_cast<std::int32_t>(rows[0][0]), start - 7);
    ASSERT_EQ(tolmSetJetYdelay(1, 2, 1, 20), tolmSuccess);
    ASSERT_EQ(tolmGetImgColOffsets(1, 600, true, false, out, false), tolmSuccess);
    // Still the effect of waveform 1 alone; had the 20 set on waveform 2 been used, the column
    // would be start - 20.
    EXPECT_EQ(static_cast<std::int32_t>(rows[0][0]), start - 7);
    // The head has 880 jets numbered from 1, so 881 is the first number out of range.
    EXPECT_EQ(tolmSetJetYdelay(1, 1, 881, 1), tolmFailure);
}
