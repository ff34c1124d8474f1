// Printing passes the way the printer application does, through the public header and libtolmapi.so only:
// print bar 1 with the three heads of the simulated machine, packed images from callbacks, and the bytes each
// simulated board received compared with a stream worked out here, independently, from the head's layout.

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <climits>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

#if defined(PRINT_PATH_BRANTOR)
// The Brantor machine (brantor.sim): grey-scale heads of two jet rows of 2828 columns at 600 dpi, 5544 jets, two
// bits per pixel. Each group of four stream slots takes column c of row 2, then of row 1, then column c + 1 of
// row 2 and of row 1, skipping the columns the head data lists as having no jet in that row.
#define PRINT_PATH_SUITE PrintPathBrantor
constexpr int kJetsPerRow = 2828;
constexpr int kJetCount = 5544;
constexpr int kHeadType = 0;
constexpr int kImageXResDpi = 600;
constexpr const char* kImagePrefix = "brantor-";
constexpr int kBitsPerPixel = 2;
constexpr int kRowOrderLength = 24;
constexpr std::int32_t kRowOrder[kRowOrderLength] = {1, 15, 7,  21, 2, 16, 8,  22, 3, 17, 9,  23,
                                                     4, 18, 10, 24, 5, 13, 11, 19, 6, 14, 12, 20};
constexpr int kBarRows = 8400; // the third head's last columns lie past the image
constexpr int kFirstPbCol[3] = {1, 2829, 5653};
constexpr int kFirstHdCol[3] = {1, 5, 5};
#elif defined(PRINT_PATH_VELDEN)
// The Velden machine (velden.sim): two jet rows of 618 columns at 75 dpi each, 1236 jets, one bit per pixel, laid
// out in the stream as the Quarlin heads below; its images mask no jet.
#define PRINT_PATH_SUITE PrintPathVelden
constexpr int kJetsPerRow = 618;
constexpr int kJetCount = 1236;
constexpr int kHeadType = 2;
constexpr int kImageXResDpi = 75; // the head's jets per inch in one jet row
constexpr const char* kImagePrefix = "velden-";
constexpr bool kImagesMaskJets = false;
constexpr int kBitsPerPixel = 1;
// The two jet rows interleave over the head's 12 physical rows.
constexpr int kRowOrderLength = 12;
constexpr std::int32_t kRowOrder[kRowOrderLength] = {1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12};
#else
#define PRINT_PATH_SUITE PrintPath
// The machine's heads: two jet rows of 440 columns at 150 dpi, 880 jets, one bit per pixel. Each group of four
// stream slots takes two neighbouring columns of row 1, then the same two of row 2.
constexpr int kJetsPerRow = 440;
constexpr int kJetCount = 880;
constexpr int kHeadType = 1;
constexpr int kImageXResDpi = 150;
constexpr const char* kImagePrefix = "quarlin-";
constexpr bool kImagesMaskJets = true;
constexpr int kBitsPerPixel = 1;
// The Quarlin row order for heads of two jet rows: image column c of jet row r lies in the physical row at
// entry (2c + r) mod 16.
constexpr int kRowOrderLength = 16;
constexpr std::int32_t kRowOrder[kRowOrderLength] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16};
#endif

#ifdef PRINT_PATH_BRANTOR
// The heads calibrate their waveforms at initialisation: the library's clock runs this many times fast through
// the waits.
constexpr int kClockScale = 20;
#else
constexpr int kClockScale = 1;
#endif
// A pass's transfer has ten seconds of real time, however fast the library's clock runs: the limit is only a net
// for a pass that never ends, never a race with how quickly a loaded machine builds the heads' streams.
constexpr int kPassLimitMs = 10000 * kClockScale;
#ifndef PRINT_PATH_BRANTOR
constexpr int kBarRows = 1320;
// Where the application places its heads: bar column, first head column.
constexpr int kFirstPbCol[3] = {1, 443, 881};
constexpr int kFirstHdCol[3] = {1, 5, 5};
#endif
constexpr int kPixelsPerWord = 32 / kBitsPerPixel;

struct TestImage {
    std::uint32_t pixels;
    std::uint8_t reverse;
    std::vector<std::uint32_t> plane[2];

    std::uint32_t wordsPerRow() const { return (pixels + kPixelsPerWord - 1) / kPixelsPerWord; }
    // The drop level of pixel p (0: no drop).
    std::uint32_t pixel(int colour, int row, std::uint32_t p) const
    {
        const std::uint32_t word = plane[colour][std::size_t(row) * wordsPerRow() + p / kPixelsPerWord];
        return (word >> (p % kPixelsPerWord * kBitsPerPixel)) & ((1u << kBitsPerPixel) - 1);
    }
};

TestImage randomImage(std::uint32_t pixels, std::uint8_t reverse, unsigned seed)
{
    TestImage image{pixels, reverse, {}};
    std::mt19937 random(seed);
    for (auto& plane : image.plane) {
        plane.resize(std::size_t(kBarRows) * image.wordsPerRow());
        for (auto& word : plane)
            word = random();
        // Bits after a row's last pixel are zero in a packed row.
        if (pixels % kPixelsPerWord)
            for (int r = 0; r < kBarRows; ++r)
                plane[std::size_t(r) * image.wordsPerRow() + image.wordsPerRow() - 1] &=
                    (1u << (pixels % kPixelsPerWord * kBitsPerPixel)) - 1;
    }
    return image;
}

// The print resolution along a pass, as the application sets up the dot clocks.
constexpr int kPrintResDpi = 600;

// A head's calibration as its image holds it, read back through the public queries.
struct HeadCalibration {
    std::vector<std::int32_t> rowSpacing; // micrometres, one per physical row of the row order
    std::vector<std::int8_t> yDelays;     // pixels, one per jet number (waveform 1)
    std::vector<std::int32_t> jetMask;    // nonzero: the jet prints nothing
};

int nearestPixel(double value)
{
    return static_cast<int>(std::lround(value));
} // halves away from zero

#ifdef PRINT_PATH_BRANTOR
// The head data's jet maps: the columns (from 1) in which jet row 1 (the first colour plane) and jet row 2 have
// no jet.
bool columnHasNoJet(int plane, int column)
{
    if (plane == 0)
        return (column <= 12 && column % 2 == 0) || (column >= 2773 && column <= 2785 && column % 2 == 1) ||
               column >= 2786;
    return column <= 44 || (column >= 46 && column <= 56 && column % 2 == 0) ||
           (column >= 2817 && column <= 2827 && column % 2 == 1);
}

// A jet's share of the stream: its pixels one after another from bit 0 of its words.
struct JetBits {
    std::vector<std::uint32_t> words;
    std::uint32_t open = 0;
    int used = 0;

    void put(std::uint32_t value)
    {
        open |= value << used;
        used += kBitsPerPixel;
        if (used == 32) {
            words.push_back(open);
            open = 0;
            used = 0;
        }
    }
    // The open word goes out as it is (a zero word when none is open); the next pixel starts a new word.
    void closeWord()
    {
        words.push_back(open);
        open = 0;
        used = 0;
    }
};

// Non-fire: a jet's window with i drops (counted up to 30) is preceded by a pattern of n pixels of level 2,
// n = 0 below 10 drops, else 66 + (i - 10) x 133 / 20 rounded down, 19 words long.
constexpr int kNonFireWords = 19;
std::vector<std::uint32_t> nonFirePattern(int drops)
{
    const float slope = float(199 - 66) / float(30 - 10);
    int n = drops < 10 ? 0 : static_cast<int>(float(drops - 10) * slope) + 66;
    std::vector<std::uint32_t> words(kNonFireWords, 0);
    for (std::size_t w = 0; n > 0; ++w) {
        const int k = std::min(n, 16);
        words[w] = 0xAAAAAAAAu >> (32 - 2 * k);
        n -= k;
    }
    return words;
}

// What one Brantor head of the bar streams for one image after it was enabled afresh. Jets are numbered column
// by column, row 2 before row 1, skipping the columns without a jet; word k of stream slot s lies at
// k x 5544 + s. A jet starts at its physical row's distance from the leading row (no Y delays and no jet mask on
// these heads): a late start puts blank pixels first, an early one drops its first pixels. Then come the open
// word and the non-fire pattern for the jet's drop count, then its pixels. The stream is as long as the head's
// buffer estimate: 5544 x (2 x pixels + 32 x 20 + 2 x (spread + 20)) bits rounded down to words, plus one word
// per jet.
std::vector<std::uint8_t> referenceStream(const TestImage& image, int head, const HeadCalibration& calibration)
{
    const auto& s = calibration.rowSpacing;
    const auto spread = static_cast<std::uint32_t>(std::abs(s.back() - s.front()) * double(kPrintResDpi) / 25400 + 0.5);
    const std::size_t imageBits = std::size_t(kBitsPerPixel) * image.pixels + 32 * (kNonFireWords + 1);
    const std::size_t words = std::size_t(kJetCount) * (imageBits + (spread + 20) * kBitsPerPixel) / 32 + kJetCount;
    std::vector<std::uint32_t> stream(words, 0);
    const bool reverse = image.reverse != 0;
    const double pixelsPerMicron = kPrintResDpi / 25400.0;
    const std::int32_t lead = reverse ? s.back() : s.front();
    int slot = 0;
    int overflow = 0; // words no buffer estimate has room for
    const int slotPlane[4] = {1, 0, 1, 0};
    const int slotColumn[4] = {0, 0, 1, 1};
    for (int jb = 0; jb < kJetsPerRow; jb += 2) {
        for (int k = 0; k < 4; ++k) {
            const int plane = slotPlane[k];
            const int column = jb + slotColumn[k] + 1;
            if (column > kJetsPerRow || columnHasNoJet(plane, column))
                continue;
            const int jet = slot++;
            const std::size_t physical = std::size_t(kRowOrder[((column - 1) * 2 + plane) % kRowOrderLength] - 1);
            const int offset = nearestPixel((s[physical] - s.front()) * pixelsPerMicron) * (reverse ? 1 : -1) +
                               nearestPixel((s.front() - lead) * pixelsPerMicron);
            const int imageRow = kFirstPbCol[head] - 1 + (column - kFirstHdCol[head]);
            const bool printing = column >= kFirstHdCol[head] && imageRow < kBarRows;
            int drops = 0;
            for (std::uint32_t p = 0; printing && p < image.pixels && drops < 30; ++p)
                drops += image.pixel(plane, imageRow, p) != 0;
            JetBits bits;
            for (int b = 0; b < -offset; ++b)
                bits.put(0);
            bits.closeWord();
            for (const std::uint32_t w : nonFirePattern(drops))
                bits.words.push_back(w);
            for (std::uint32_t p = offset > 0 ? std::uint32_t(offset) : 0; p < image.pixels; ++p)
                bits.put(printing ? image.pixel(plane, imageRow, p) : 0);
            if (bits.used > 0)
                bits.words.push_back(bits.open);
            for (std::size_t w = 0; w < bits.words.size(); ++w) {
                const std::size_t at = w * kJetCount + std::size_t(jet);
                if (at < words)
                    stream[at] = bits.words[w];
                else
                    ++overflow;
            }
        }
    }
    EXPECT_EQ(slot, kJetCount);
    EXPECT_EQ(overflow, 0);
    std::vector<std::uint8_t> bytes(words * 4);
    for (std::size_t i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(stream[i] >> (8 * b));
    return bytes;
}
#else
// Where a jet starts along the pass, in pixels: its physical row's distance from the row that leads in the pass
// direction (the first row printing forward, the last printing in reverse), less its own Y delay.
int jetStartOffset(const HeadCalibration& calibration, int row, int column, int jet, bool reverse)
{
    const auto& s = calibration.rowSpacing;
    const double pixelsPerMicron = kPrintResDpi / 25400.0;
    const std::size_t physical = std::size_t(kRowOrder[(column * 2 + row) % kRowOrderLength] - 1);
    const std::int32_t lead = reverse ? s.back() : s.front();
    const int offset = nearestPixel((s[physical] - s.front()) * pixelsPerMicron) * (reverse ? 1 : -1) +
                       nearestPixel((s.front() - lead) * pixelsPerMicron);
    return offset - calibration.yDelays[std::size_t(jet)];
}

// What one head of the bar streams for one image, after it was enabled afresh: every jet's pixels one after
// another from bit 0 of its words, word k of stream slot s at k x 880 + s. A jet that starts late (negative
// offset) is preceded by that many blank pixels, one that starts early drops its first pixels, and a masked jet
// keeps its slot but stays blank. The stream is as long as the head's buffer estimate: 880 x (pixels + spread
// of the rows + 20) bits rounded down to words, plus one word per jet.
std::vector<std::uint8_t> referenceStream(const TestImage& image, int head, const HeadCalibration& calibration)
{
    const auto& s = calibration.rowSpacing;
    const auto spread = static_cast<std::uint32_t>(std::abs(s.back() - s.front()) * double(kPrintResDpi) / 25400 + 0.5);
    const std::size_t words = std::size_t(kJetCount) * (image.pixels + spread + 20) / 32 + kJetCount;
    std::vector<std::uint32_t> stream(words, 0);
    for (int row = 0; row < 2; ++row) {
        for (int column = 1; column <= kJetsPerRow; ++column) {
            const int j = column - 1;
            const int slot = 4 * (j / 2) + 2 * row + j % 2; // every column holds a jet: slot = jet number
            if (column < kFirstHdCol[head] || calibration.jetMask[std::size_t(slot)] != 0)
                continue;
            const int imageRow = kFirstPbCol[head] - 1 + (column - kFirstHdCol[head]);
            if (imageRow >= kBarRows)
                continue;
            const int offset = jetStartOffset(calibration, row, j, slot, image.reverse != 0);
            const std::uint32_t dropped = offset > 0 ? std::uint32_t(offset) : 0;
            const std::uint32_t blank = offset < 0 ? std::uint32_t(-offset) : 0;
            for (std::uint32_t p = dropped; p < image.pixels; ++p) {
                const std::uint32_t bit = blank + p - dropped;
                if (image.pixel(row, imageRow, p))
                    stream[std::size_t(bit / 32) * kJetCount + slot] |= 1u << (bit % 32);
            }
        }
    }
    std::vector<std::uint8_t> bytes(words * 4);
    for (std::size_t i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(stream[i] >> (8 * b));
    return bytes;
}

#endif

// The application's side of a pass: one image, then the end of the images.
struct PassSource {
    const TestImage* image = nullptr;
    int fetches = 0;
    int endRequests = 0;
    int givenBack = 0;
    bool givenBackIntact = true;
};

int nextImage(int32_t printBarNum, PackedImage* out, void* userData)
{
    auto& source = *static_cast<PassSource*>(userData);
    if (printBarNum != 1 || source.fetches > 0) {
        ++source.endRequests;
        return 0; // plane[0] stays null: no more images
    }
    ++source.fetches;
    out->plane[0] = const_cast<std::uint32_t*>(source.image->plane[0].data());
    out->plane[1] = const_cast<std::uint32_t*>(source.image->plane[1].data());
    out->pixelsPerRow = source.image->pixels;
    out->rows = kBarRows;
    out->bitsPerPixel = kBitsPerPixel;
    out->xResDpi = kImageXResDpi; // one image row per head column
    out->yResDpi = 600;
    out->reverse = source.image->reverse;
    return 0;
}

int giveBack(int32_t printBarNum, PackedImage* image, void* userData)
{
    auto& source = *static_cast<PassSource*>(userData);
    ++source.givenBack;
    source.givenBackIntact = source.givenBackIntact && printBarNum == 1 &&
                             image->plane[0] == source.image->plane[0].data() &&
                             image->plane[1] == source.image->plane[1].data() && image->plane[2] == nullptr &&
                             image->pixelsPerRow == source.image->pixels && image->rows == kBarRows &&
                             image->reverse == source.image->reverse;
    return 0;
}

// The library picks its simulated machine once per process, so the machine and its capture files serve the
// whole suite; each test looks only at what the boards received after it began.
class PRINT_PATH_SUITE : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!dir_.empty())
            return; // a repeated run: the library still drives the machine of the first
        char pattern[] = "/tmp/tolm-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The default machine's boards and head images, each board with a capture of what it receives.
        const std::filesystem::path configs = std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
        std::ofstream description(dir_ / "machine.sim");
        description << "chain = board0 board1 board2\n";
        for (int b = 0; b < 3; ++b)
            description << "[board" << b << "]\nheadType = " << kHeadType
                        << "\nheadImage = " << (configs / (kImagePrefix + std::to_string(b) + ".hcd")).string()
                        << "\ncapture = " << (dir_ / ("board" + std::to_string(b) + ".bin")).string() << "\n";
        description.close();
        setenv("TOLM_SIM", (dir_ / "machine.sim").c_str(), 1);
        if (kClockScale != 1)
            setenv("WAX_CLOCK_SCALE", std::to_string(kClockScale).c_str(), 1);
    }
    static void TearDownTestSuite() { tolmCloseAllBoards(); }
    void SetUp() override
    {
        initialise();
        for (int head = 0; head < 3; ++head)
            baseline_[head] = readCapture(head).size();
    }
    void TearDown() override { tolmCloseAllBoards(); }

    void initialise()
    {
        u32 boards = 0;
        ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
        ASSERT_EQ(boards, 3u);
        // As the application sets the bar up: every head at column 1 first, then placed for printing.
        for (int head = 1; head <= 3; ++head)
            ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1, 1, 0), tolmSuccess);
        for (int head = 1; head <= 3; ++head)
            ASSERT_EQ(tolmConfigPrintBarHead(1, head, kFirstPbCol[head - 1], kFirstHdCol[head - 1], 0), tolmSuccess);
        // The dot clocks follow the X encoder at the print resolution, as the application sets them up.
        DotClockConfig clock{};
        clock.type = 3;
        clock.fAutofireFreqHz = 5000.0f;
        clock.bAutoFireFromMasterTolm = 1;
        clock.fEncoderResolution = 1200.0f;
        clock.uPrintResDpi = kPrintResDpi;
        clock.bEnablePageStart = 1;
        clock.bWaveAmpPresent = 1;
        ASSERT_EQ(tolmSetupAllDotclocks(&clock), tolmSuccess);
        for (int board = 1; board <= 3; ++board) {
            HeadCalibration& c = calibration_[board - 1];
            c.rowSpacing.assign(kRowOrderLength, 0);
            ASSERT_EQ(tolmGetRowSpacing(board, kRowOrderLength, c.rowSpacing.data()), tolmSuccess) << "board " << board;
            c.yDelays.assign(kJetCount, 0);
            ASSERT_EQ(tolmGetYdelays(board, 1, kJetCount, reinterpret_cast<std::uint8_t*>(c.yDelays.data())),
                      tolmSuccess);
            std::int32_t length = 0;
            const std::int32_t* order = nullptr;
            ASSERT_EQ(tolmGetRowOrder(board, &length, &order), tolmSuccess);
            ASSERT_GT(length, 0);
            EXPECT_EQ(std::vector<std::int32_t>(order, order + length),
                      std::vector<std::int32_t>(std::begin(kRowOrder), std::end(kRowOrder)));
            c.jetMask.assign(kJetCount, 0);
            ASSERT_EQ(tolmGetJetMaskList(board, kJetCount, c.jetMask.data()), tolmSuccess);
        }
    }

    static std::vector<std::uint8_t> readCapture(int board)
    {
        std::ifstream in(dir_ / ("board" + std::to_string(board) + ".bin"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // What board `board` (0-based) received since the test began.
    std::vector<std::uint8_t> captured(int board) const
    {
        auto bytes = readCapture(board);
        bytes.erase(bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(baseline_[board], bytes.size())));
        return bytes;
    }

    // One pass as the application prints it; every board must finish within its time, and nothing the library
    // writes meanwhile may report an error (a head that cannot read its calibration says so and prints without).
    void printPass(PassSource& source)
    {
        testing::internal::CaptureStdout();
        std::vector<std::pair<std::string, TolmStatus>> steps;
        steps.emplace_back("set-up", tolmSetupPackedImageTransfer(1, nextImage, &source));
        steps.emplace_back("free callback", tolmSetFreePackedMemoryCallback(1, giveBack, &source));
        steps.emplace_back("enable", tolmEnablePrintingWDelay(0, 0));
        for (int board = 1; board <= 3; ++board)
            steps.emplace_back("board " + std::to_string(board),
                               tolmWaitForImageTransferCompleteWto(board, kPassLimitMs));
        const std::string output = testing::internal::GetCapturedStdout();
        for (const auto& [step, status] : steps)
            ASSERT_EQ(status, tolmSuccess) << step;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    }

    // The machine's folder goes when the program ends.
    struct Folder : std::filesystem::path {
        using std::filesystem::path::operator=;
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(*this, ignored);
        }
    };
    static inline Folder dir_;
    std::size_t baseline_[3] = {};
    HeadCalibration calibration_[3];
};

TEST_F(PRINT_PATH_SUITE, ForwardAndReversePassesReachEveryBoardAsTheHeadLayoutSays)
{
    // Forward and reverse passes as the application alternates them; a width that is no multiple of a word;
    // and a pass too short to fill the first buffer on its own.
    const TestImage images[] = {randomImage(1024, 1, 1), randomImage(1000, 0, 2), randomImage(2048, 1, 3),
                                randomImage(96, 0, 4)};
    // The heads' calibration bends every stream: rows spread along the pass, delayed jets and masked ones.
    for (const HeadCalibration& c : calibration_) {
        EXPECT_NE(c.rowSpacing.front(), c.rowSpacing.back());
#ifndef PRINT_PATH_BRANTOR // these heads print without Y delays and jet masks
        EXPECT_TRUE(std::any_of(c.yDelays.begin(), c.yDelays.end(), [](std::int8_t d) { return d != 0; }));
        EXPECT_EQ(std::any_of(c.jetMask.begin(), c.jetMask.end(), [](std::int32_t m) { return m != 0; }),
                  kImagesMaskJets);
#endif
    }
    std::vector<std::uint8_t> expected[3];
    for (const TestImage& image : images) {
        SCOPED_TRACE("pixels per row " + std::to_string(image.pixels));
        PassSource source;
        source.image = &image;
        printPass(source);
        EXPECT_EQ(source.fetches, 1) << "one fetch serves all three heads";
        EXPECT_EQ(source.givenBack, 1) << "the image comes back once";
        EXPECT_TRUE(source.givenBackIntact);
        for (int head = 0; head < 3; ++head) {
            const auto pass = referenceStream(image, head, calibration_[head]);
            expected[head].insert(expected[head].end(), pass.begin(), pass.end());
            const auto received = captured(head);
            ASSERT_EQ(received.size(), expected[head].size()) << "board " << head + 1;
            EXPECT_TRUE(received == expected[head]) << "board " << head + 1 << " received other bytes";
        }
    }
}

TEST_F(PRINT_PATH_SUITE, ReinitialisingDropsTheBarAndPrintsAgain)
{
    const TestImage image = randomImage(512, 1, 5);
    PassSource first;
    first.image = &image;
    printPass(first);
    ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess);
    EXPECT_EQ(tolmShowPrintBar(1), tolmFailure) << "no bar outlives the heads it refers to";
    EXPECT_EQ(tolmSetupPackedImageTransfer(1, nextImage, &first), tolmFailure);

    initialise();
    PassSource second;
    second.image = &image;
    printPass(second);
    EXPECT_EQ(second.givenBack, 1);
    // The boards keep what they took before the close; the second pass follows it.
    for (int head = 0; head < 3; ++head) {
        const auto pass = referenceStream(image, head, calibration_[head]);
        auto expected = pass;
        expected.insert(expected.end(), pass.begin(), pass.end());
        const auto received = captured(head);
        EXPECT_EQ(received.size(), expected.size()) << "board " << head + 1;
        EXPECT_TRUE(received == expected) << "board " << head + 1;
    }
}

TEST_F(PRINT_PATH_SUITE, ALastColumnPastTheHeadPrintsUpToTheHeadsOwnLast)
{
    // "9999 = to the end": kept as placed, shown as the head's column count, printed as a last column of 0.
    testing::internal::CaptureStdout();
    for (int head = 1; head <= 3; ++head)
        EXPECT_EQ(tolmConfigPrintBarHead(1, head, kFirstPbCol[head - 1], kFirstHdCol[head - 1], 9999), tolmSuccess);
    tolmShowPrintBar(1);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown.find("lastHdCol 9999"), std::string::npos) << shown;
    const TestImage image = randomImage(1024, 0, 6);
    PassSource source;
    source.image = &image;
    printPass(source);
    EXPECT_EQ(source.givenBack, 1);
    for (int head = 0; head < 3; ++head) {
        const auto expected = referenceStream(image, head, calibration_[head]);
        const auto received = captured(head);
        ASSERT_EQ(received.size(), expected.size()) << "board " << head + 1;
        EXPECT_TRUE(received == expected) << "board " << head + 1 << " received other bytes";
    }

    // A re-add refused for a first bar column past every bar still empties the position it names.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tolmAddHeadToPrintBar(1, 3, 3, INT_MAX, 1, 0), tolmFailure);
    EXPECT_EQ(tolmConfigPrintBarHead(1, 3, 1, 1, 0), tolmFailure);
    testing::internal::GetCapturedStdout();
}

} // namespace
