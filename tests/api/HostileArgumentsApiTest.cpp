// The public calls with arguments no caller should send, through the header and libtolmapi.so only: each answers
// with a status, allocates no more than the hardware it describes can hold, and a close from inside one of the
// library's callbacks is refused instead of waiting for itself. A program of its own: it counts every allocation
// of the process through the global operator new.

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The largest single request since the last reset: one buffer of gigabytes is what a column or text past every
// bound used to cost.
std::atomic<std::size_t> largestRequest{0};

void noteRequest(std::size_t size)
{
    std::size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
}
void* allocate(std::size_t size)
{
    noteRequest(size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// What one call may add to the process's peak resident size; the address checker's quarantine keeps up to 256 MiB
// of freed memory (a large text's glyph bitmaps) resident besides.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakGrowthKiB = (64 + 256) * 1024;
#else
constexpr long kPeakGrowthKiB = 64 * 1024;
#endif

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The default machine: three chained boards with one 880-jet head each (two rows of 440 image columns).
class HostileArguments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!dir_.empty())
            return; // the library keeps the machine of its first initialisation
        char pattern[] = "/tmp/tolm-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const std::filesystem::path configs = std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
        std::ofstream description(dir_ / "machine.sim");
        description << "chain = board0 board1 board2\n";
        for (int b = 0; b < 3; ++b)
            description << "[board" << b << "]\nheadType = 1\nheadImage = "
                        << (configs / ("quarlin-" + std::to_string(b) + ".hcd")).string() << "\n";
        description.close();
        setenv("TOLM_SIM", (dir_ / "machine.sim").c_str(), 1);
    }
    void SetUp() override
    {
        u32 boards = 0;
        ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
        ASSERT_EQ(boards, 3u);
        for (int head = 1; head <= 3; ++head)
            ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1 + (head - 1) * 440, 1, 0), tolmSuccess);
        ASSERT_EQ(tolmCreateImageBuffer(1, 100, 100, 600, 600), tolmSuccess);
    }
    void TearDown() override { tolmCloseAllBoards(); }

    struct Folder : std::filesystem::path {
        using std::filesystem::path::operator=;
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(*this, ignored);
        }
    };
    static inline Folder dir_;
};

TEST_F(HostileArguments, EveryCallAnswersWithAStatusWithinItsMemory)
{
    const std::string longText(2000, 'W');
    const std::string megabyteText(kMiB, 'g');
    float degrees = 0;
    WaveformKnot knots[255] = {};
    u32 hz = 0;
    std::uint8_t list[880] = {};
    struct Case {
        const char* call;
        std::function<TolmStatus()> run;
        TolmStatus status;
        std::size_t largest; // bytes, the largest single allocation the call may make
    };
    const Case cases[] = {
        // Gathering and packing resample the buffers' lines to the print resolution: an image past 256 MiB is
        // refused before it is made (the 100 x 100 buffer at 6 x 10^7 dpi would be 10^7 lines per jet). The
        // bar's two-row heads pack colours 1 and 2.
        {"gather at 6 x 10^7 dpi", [] { return tolmGatherImage(1, 0, 1, 0, 0, 60000000, false); }, tolmFailure, kMiB},
        {"gather at 6000 dpi", [] { return tolmGatherImage(1, 0, 1, 0, 0, 6000, false); }, tolmSuccess, 16 * kMiB},
        {"pack at 6 x 10^7 dpi",
         [] {
             return tolmCreateImageBuffer(2, 100, 100, 600, 600) == tolmSuccess ? tolmPackImage(1, 60000000, false)
                                                                                : tolmSuccess;
         },
         tolmFailure, kMiB},
        {"pack at 6 x 10^4 dpi", [] { return tolmPackImage(1, 60000, false); }, tolmSuccess, 16 * kMiB},
        // Head columns past the head's 440 are stored and cost nothing; a first bar column past any bar is refused.
        {"add, last head column 10^8", [] { return tolmAddHeadToPrintBar(1, 1, 1, 1, 1, 100000000); }, tolmSuccess,
         kMiB},
        {"add, last head column INT_MAX", [] { return tolmAddHeadToPrintBar(1, 1, 1, 1, 1, INT_MAX); }, tolmSuccess,
         kMiB},
        {"add, first head column INT_MAX", [] { return tolmAddHeadToPrintBar(1, 1, 1, 1, INT_MAX, 0); }, tolmSuccess,
         kMiB},
        {"add, first bar column INT_MAX", [] { return tolmAddHeadToPrintBar(1, 1, 1, INT_MAX, 1, 0); }, tolmFailure,
         kMiB},
        {"config, last head column 10^8", [] { return tolmConfigPrintBarHead(1, 2, 441, 1, 100000000); }, tolmSuccess,
         kMiB},
        {"config, first bar column 2 x 10^8", [] { return tolmConfigPrintBarHead(1, 2, 200000000, 1, 0); }, tolmFailure,
         kMiB},
        {"config, the head's own last column", [] { return tolmConfigPrintBarHead(1, 2, 441, 1, 440); }, tolmSuccess,
         kMiB},
        // Text into a 100 x 100 buffer: only what reaches it is drawn.
        {"2000 characters at 72 pt", [&] { return tolmDrawText(1, 0, 50, 0, 0, 0, 1, 72, 400, longText.c_str(), 0); },
         tolmSuccess, 4 * kMiB},
        {"2000 characters at 72 pt, right-justified at the far edge, turned and mirrored",
         [&] { return tolmDrawText(1, 99, 99, 90, 2, 3, 1, 72, 400, longText.c_str(), 0); }, tolmSuccess, 4 * kMiB},
        {"1 MiB of text at 12 pt",
         [&] { return tolmDrawText(1, 0, 0, 180, 1, 0, 1, 12, 400, megabyteText.c_str(), 0); }, tolmSuccess, 4 * kMiB},
        {"text far outside the buffer", [&] { return tolmDrawText(1, INT_MIN, INT_MAX, 0, 0, 0, 1, 72, 400, "x", 0); },
         tolmSuccess, kMiB},
        {"40 characters at 491 pt into 200 x 4096 at 1 x 600 dpi",
         [] {
             const std::string text(40, 'W');
             return tolmCreateImageBuffer(2, 200, 4096, 1, 600) == tolmSuccess
                        ? tolmDrawText(2, 0, 0, 0, 0, 0, 1, 491, 400, text.c_str(), 0)
                        : tolmFailure;
         },
         tolmSuccess, 4 * kMiB},
        {"a cell of INT_MAX points", [] { return tolmDrawText(1, 0, 0, 0, 0, 0, 1, INT_MAX, 400, "x", 0); },
         tolmFailure, kMiB},
        // Waveform and heater numbers at the end of int name nothing, without arithmetic past it. A set point of a
        // waveform the head does not hold changes nothing and succeeds; Y delays of none are not available.
        {"set point, INT_MIN numbers", [] { return tolmSetThermalSetpoint(1, INT_MIN, INT_MIN, 40.0F); }, tolmSuccess,
         kMiB},
        {"get set point, INT_MIN numbers", [&] { return tolmGetThermalSetpoint(1, INT_MIN, INT_MIN, &degrees); },
         tolmSuccess, kMiB},
        {"heater temperature, INT_MIN", [&] { return tolmGetHeaterTemp(1, INT_MIN, &degrees); }, tolmFailure, kMiB},
        {"load waveform, INT_MIN", [] { return tolmLoadWaveform(1, INT_MIN, "/nonexistent"); }, tolmFailure, kMiB},
        {"get waveform, INT_MIN", [&] { return tolmGetWaveformV2(1, INT_MIN, knots); }, tolmFailure, kMiB},
        {"set active waveform, INT_MIN", [] { return tolmSetActiveWaveform(1, INT_MIN); }, tolmFailure, kMiB},
        {"adjust waveform, INT_MIN", [] { return tolmAdjustWaveformVoltage(1, INT_MIN, 1.0F); }, tolmFailure, kMiB},
        {"fire rate, INT_MIN", [&] { return tolmGetFireRate(1, INT_MIN, &hz); }, tolmFailure, kMiB},
        {"Y delays, INT_MIN", [&] { return tolmGetYdelays(1, INT_MIN, 880, list); }, tolmHeadInitNotComplete, kMiB},
        // A head image file of 64 MiB (a head memory holds 64 KiB): read no further than an image can reach.
        // Last: the refused image leaves the head undecoded.
        {"head image file of 64 MiB",
         [&] {
             const std::filesystem::path file = dir_ / "large.hcd";
             std::filesystem::resize_file((std::ofstream(file), file), 64 * kMiB);
             return tolmLoadShadowHcdFromFile(1, file.c_str());
         },
         tolmHeadInitNotComplete, kMiB},
    };
    for (const Case& c : cases) {
        largestRequest = 0;
        const long rssBefore = peakRssKiB();
        testing::internal::CaptureStdout();
        const TolmStatus status = c.run();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.call << "\n" << output;
        EXPECT_LE(largestRequest.load(), c.largest) << c.call;
        // The head data and gathered images are aligned blocks that bypass operator new: the peak resident size
        // sees them (it only rises, so a larger peak before hides nothing that this call added past it).
        EXPECT_LE(peakRssKiB() - rssBefore, kPeakGrowthKiB) << c.call;
        std::printf("%-80s peak RSS %ld -> %ld KiB, largest allocation %zu bytes\n", c.call, rssBefore, peakRssKiB(),
                    largestRequest.load());
    }
}

// The one image a pass prints, and what happened to it.
struct PassImage {
    std::vector<std::uint32_t> plane[2] = {std::vector<std::uint32_t>(880 * 8, 0x55555555u),
                                           std::vector<std::uint32_t>(880 * 8, 0xAAAAAAAAu)};
    int fetches = 0;
    int givenBack = 0;
    std::vector<TolmStatus> closeFromCallback;
};

int nextImage(int32_t, PackedImage* out, void* userData)
{
    auto& image = *static_cast<PassImage*>(userData);
    if (image.fetches++ > 0)
        return 0;
    out->plane[0] = image.plane[0].data();
    out->plane[1] = image.plane[1].data();
    out->pixelsPerRow = 256;
    out->rows = 880;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    return 0;
}

int giveBack(int32_t, PackedImage*, void* userData)
{
    ++static_cast<PassImage*>(userData)->givenBack;
    return 0;
}

// One pass of print bar 1; every board's transfer must end.
void printPass(PassImage& image, TolmPackedImageCallback source, TolmFreePackedMemoryCallback free)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmSetupPackedImageTransfer(1, source, &image), tolmSuccess);
    ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, free, &image), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    for (int board = 1; board <= 3; ++board)
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 20000), tolmSuccess) << "board " << board;
    testing::internal::GetCapturedStdout();
}

TEST_F(HostileArguments, ExtremePlacementsCropsAndPassOffsetsPrintWithinTheHeadsMemory)
{
    // A last column far past the head's 440 is kept; the pass below prints up to the head's own last column.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tolmConfigPrintBarHead(1, 3, 881, 1, 100000000), tolmSuccess);
    testing::internal::GetCapturedStdout();
    for (int board = 1; board <= 3; ++board) {
        ASSERT_EQ(tolmSetMarginCrop(board, INT_MAX, INT_MAX), tolmSuccess);
        ASSERT_EQ(tolmSetImageCrop(board, INT_MAX, INT_MAX), tolmSuccess);
        ASSERT_EQ(tolmSetImageStartOffset(board, INT_MAX), tolmSuccess);
    }
    const std::uint8_t reverse[1] = {0};
    const int imageOffset[1] = {INT_MAX};
    const int headOffset[1] = {INT_MAX};
    ASSERT_EQ(tolmConfigPrintJob(1, 1, reverse, imageOffset, headOffset, nullptr, nullptr, 0.0F, 0.0F), tolmSuccess);
    ASSERT_EQ(tolmSetWidthCrop(1, INT_MAX, INT_MAX), tolmSuccess);
    PassImage image;
    largestRequest = 0;
    const long rssBefore = peakRssKiB();
    printPass(image, nextImage, giveBack);
    EXPECT_EQ(image.givenBack, 1);
    EXPECT_LE(largestRequest.load(), 16 * kMiB);
    std::printf("pass after a last column of 10^8: peak RSS %ld -> %ld KiB, largest allocation %zu bytes\n", rssBefore,
                peakRssKiB(), largestRequest.load());
}

TEST_F(HostileArguments, AGapOrCropOfTenMillionPixelsIsRefusedAtThePassWithoutTheMemory)
{
    const std::pair<const char*, std::function<TolmStatus(int)>> settings[] = {
        {"gap of 10^7", [](int board) { return tolmSetImageGap(board, 10000000); }},
        {"crop to pixel 10^7", [](int board) { return tolmSetImageCrop(board, 1, 10000000); }},
        {"gap of 2^32 - 1 after a crop to INT_MAX",
         [](int board) {
             return tolmSetImageCrop(board, 1, INT_MAX) == tolmSuccess ? tolmSetImageGap(board, UINT32_MAX)
                                                                       : tolmFailure;
         }},
    };
    for (const auto& [name, set] : settings) {
        SCOPED_TRACE(name);
        for (int board = 1; board <= 3; ++board)
            ASSERT_EQ(set(board), tolmSuccess); // stored as given
        PassImage image;
        largestRequest = 0;
        const long rssBefore = peakRssKiB();
        testing::internal::CaptureStdout();
        ASSERT_EQ(tolmSetupPackedImageTransfer(1, nextImage, &image), tolmSuccess);
        ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, giveBack, &image), tolmSuccess);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        std::vector<TolmStatus> ends;
        for (int board = 1; board <= 3; ++board)
            ends.push_back(tolmWaitForImageTransferCompleteWto(board, 20000));
        const std::string output = testing::internal::GetCapturedStdout();
        // The boards' data source refuses the image and the data ends; the transfer itself ended as it should.
        EXPECT_EQ(ends, std::vector<TolmStatus>(3, tolmSuccess));
        EXPECT_NE(output.find("over the 268435456-byte limit"), std::string::npos) << output;
        EXPECT_EQ(image.givenBack, 1);
        EXPECT_LE(largestRequest.load(), 16 * kMiB);
        EXPECT_LE(peakRssKiB() - rssBefore, kPeakGrowthKiB);
        ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess);
        SetUp();
    }
}

// Callbacks that try to close the boards (and to initialise them again, which closes first).
int closingSource(int32_t printBarNum, PackedImage* out, void* userData)
{
    auto& image = *static_cast<PassImage*>(userData);
    image.closeFromCallback.push_back(tolmCloseAllBoards());
    image.closeFromCallback.push_back(tolmInitAllBoards(nullptr, true));
    return nextImage(printBarNum, out, userData);
}

int closingGiveBack(int32_t printBarNum, PackedImage* image, void* userData)
{
    auto& pass = *static_cast<PassImage*>(userData);
    pass.closeFromCallback.push_back(tolmCloseAllBoards());
    return giveBack(printBarNum, image, userData);
}

struct RawSource {
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(4096, 0);
    int fetches = 0;
    int givenBack = 0;
    std::vector<TolmStatus> closeFromCallback;
};

int closingRawSource(int32_t, void** data, u32* byteCount, void* userData)
{
    auto& source = *static_cast<RawSource*>(userData);
    source.closeFromCallback.push_back(tolmCloseAllBoards());
    *data = source.fetches++ == 0 ? source.words.data() : nullptr;
    *byteCount = *data ? static_cast<u32>(source.words.size() * sizeof(std::uint32_t)) : 0;
    return 0;
}

int closingRawGiveBack(int32_t, void*, void* userData)
{
    auto& source = *static_cast<RawSource*>(userData);
    ++source.givenBack;
    source.closeFromCallback.push_back(tolmCloseAllBoards());
    return 0;
}

TEST_F(HostileArguments, ACloseFromInsideACallbackIsRefusedAndThePassEnds)
{
    PassImage fromSource;
    printPass(fromSource, closingSource, giveBack);
    EXPECT_EQ(fromSource.givenBack, 1);
    ASSERT_FALSE(fromSource.closeFromCallback.empty());
    for (TolmStatus status : fromSource.closeFromCallback)
        EXPECT_EQ(status, tolmFailure);

    PassImage fromFree;
    printPass(fromFree, nextImage, closingGiveBack);
    EXPECT_EQ(fromFree.givenBack, 1);
    EXPECT_EQ(fromFree.closeFromCallback, std::vector<TolmStatus>{tolmFailure});

    // A board's own data source and free callback.
    RawSource raw;
    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmSetupImageTransfer(1, closingRawSource, &raw), tolmSuccess);
    ASSERT_EQ(tolmSetFreeMemoryCallback(1, closingRawGiveBack, &raw), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    EXPECT_EQ(tolmWaitForImageTransferCompleteWto(1, 20000), tolmSuccess);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(raw.givenBack, 1);
    EXPECT_EQ(raw.closeFromCallback, (std::vector<TolmStatus>{tolmFailure, tolmFailure, tolmFailure}));

    // From the caller's own thread the close goes through.
    EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess);
}

// A call made from inside one of the library's callbacks, and what it answered each time.
struct CallInCallback {
    std::function<TolmStatus()> call;
    std::vector<TolmStatus> answers;
    PassImage image;
    RawSource raw;
};

int callingSource(int32_t printBarNum, PackedImage* out, void* userData)
{
    auto& c = *static_cast<CallInCallback*>(userData);
    if (c.image.fetches == 0)
        c.answers.push_back(c.call());
    return nextImage(printBarNum, out, &c.image);
}

int callingGiveBack(int32_t printBarNum, PackedImage* image, void* userData)
{
    auto& c = *static_cast<CallInCallback*>(userData);
    c.answers.push_back(c.call());
    return giveBack(printBarNum, image, &c.image);
}

int callingRawSource(int32_t, void** data, u32* byteCount, void* userData)
{
    auto& c = *static_cast<CallInCallback*>(userData);
    if (c.raw.fetches == 0)
        c.answers.push_back(c.call());
    *data = c.raw.fetches++ == 0 ? c.raw.words.data() : nullptr;
    *byteCount = *data ? static_cast<u32>(c.raw.words.size() * sizeof(std::uint32_t)) : 0;
    return 0;
}

int callingRawGiveBack(int32_t, void*, void* userData)
{
    auto& c = *static_cast<CallInCallback*>(userData);
    ++c.raw.givenBack;
    c.answers.push_back(c.call());
    return 0;
}

int emptySource(int32_t, PackedImage*, void*)
{
    return 0;
}

TEST_F(HostileArguments, CallsThatWouldWaitForTheirOwnThreadAreRefusedInsideEveryCallback)
{
    const std::pair<const char*, std::function<TolmStatus()>> calls[] = {
        {"stop print job", [] { return tolmStopPrintJob(1); }},
        {"stop another board's job", [] { return tolmStopPrintJob(2); }},
        {"start print job", [] { return tolmStartPrintJob(1); }},
        {"set up packed transfer", [] { return tolmSetupPackedImageTransfer(1, emptySource, nullptr); }},
        {"set up a board's transfer", [] { return tolmSetupImageTransfer(1, nullptr, nullptr); }},
        {"wait for transfer", [] { return tolmWaitForImageTransferComplete(1); }},
        {"wait for transfer with time-out", [] { return tolmWaitForImageTransferCompleteWto(1, 1000); }},
        {"cancel and wait", [] { return tolmCancelImageTransfer(1, true); }},
        {"clear packed images", [] { return tolmClearPackedImages(1); }},
        {"clear every bar's packed images", [] { return tolmClearPackedImages(0); }},
        {"enable printing", [] { return tolmEnablePrintingWDelay(0, 0); }},
    };
    enum Kind { PackedSource, PackedFree, RawSourceKind, RawFree };
    const char* kindNames[] = {"packed image source", "packed free", "board's data source", "board's free"};
    for (const auto& [name, call] : calls) {
        for (int kind = PackedSource; kind <= RawFree; ++kind) {
            SCOPED_TRACE(std::string(name) + " from the " + kindNames[kind]);
            CallInCallback c;
            c.call = call;
            testing::internal::CaptureStdout();
            if (kind == PackedSource || kind == PackedFree) {
                ASSERT_EQ(tolmSetupPackedImageTransfer(1, kind == PackedSource ? callingSource : nextImage,
                                                       kind == PackedSource ? static_cast<void*>(&c) : &c.image),
                          tolmSuccess);
                ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, kind == PackedFree ? callingGiveBack : giveBack,
                                                          kind == PackedFree ? static_cast<void*>(&c) : &c.image),
                          tolmSuccess);
            } else {
                ASSERT_EQ(tolmSetupImageTransfer(1, callingRawSource, &c), tolmSuccess);
                if (kind == RawFree) {
                    ASSERT_EQ(tolmSetFreeMemoryCallback(1, callingRawGiveBack, &c), tolmSuccess);
                }
            }
            ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
            const int boards = kind == PackedSource || kind == PackedFree ? 3 : 1;
            for (int board = 1; board <= boards; ++board)
                EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 20000), tolmSuccess) << "board " << board;
            const std::string output = testing::internal::GetCapturedStdout();
            ASSERT_FALSE(c.answers.empty()) << output;
            for (TolmStatus status : c.answers)
                EXPECT_EQ(status, tolmFailure);
            EXPECT_NE(output.find("not allowed from inside a callback"), std::string::npos) << output;
            if (kind == PackedSource || kind == PackedFree) {
                EXPECT_EQ(c.image.givenBack, 1);
            }
            // The next pass starts from a fresh machine.
            ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess);
            SetUp();
        }
    }
}

// Placing heads and clearing gathered images are allowed from a callback: each answers with a status (a placement
// the pass would reach is refused), and every image of the pass still comes back.
TEST_F(HostileArguments, PlacementsAndClearingGatheredImagesInsideEveryCallbackAnswerAndLoseNoImage)
{
    const struct {
        const char* name;
        std::function<TolmStatus()> call;
        bool placement;
    } calls[] = {
        {"board 2 placed again at its position", [] { return tolmAddHeadToPrintBar(1, 2, 2, 441, 1, 0); }, true},
        {"board 2 placed at a second position", [] { return tolmAddHeadToPrintBar(1, 4, 2, 1321, 1, 0); }, true},
        {"board 2 moved to bar 2", [] { return tolmAddHeadToPrintBar(2, 1, 2, 1, 1, 0); }, true},
        {"every board's gathered images cleared", [] { return tolmClearGatheredImages(0); }, false},
    };
    enum Kind { PackedSource, PackedFree, RawSourceKind, RawFree };
    const char* kindNames[] = {"packed image source", "packed free", "board's data source", "board's free"};
    for (const auto& [name, call, placement] : calls) {
        for (int kind = PackedSource; kind <= RawFree; ++kind) {
            SCOPED_TRACE(std::string(name) + " from the " + kindNames[kind]);
            CallInCallback c;
            c.call = call;
            const bool packed = kind == PackedSource || kind == PackedFree;
            testing::internal::CaptureStdout();
            if (packed) {
                ASSERT_EQ(tolmSetupPackedImageTransfer(1, kind == PackedSource ? callingSource : nextImage,
                                                       kind == PackedSource ? static_cast<void*>(&c) : &c.image),
                          tolmSuccess);
                ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, kind == PackedFree ? callingGiveBack : giveBack,
                                                          kind == PackedFree ? static_cast<void*>(&c) : &c.image),
                          tolmSuccess);
            } else {
                ASSERT_EQ(tolmSetupImageTransfer(1, callingRawSource, &c), tolmSuccess);
                if (kind == RawFree) {
                    ASSERT_EQ(tolmSetFreeMemoryCallback(1, callingRawGiveBack, &c), tolmSuccess);
                }
            }
            ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
            const int boards = packed ? 3 : 1;
            for (int board = 1; board <= boards; ++board)
                EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 20000), tolmSuccess) << "board " << board;
            const std::string output = testing::internal::GetCapturedStdout();
            ASSERT_FALSE(c.answers.empty()) << output;
            for (TolmStatus status : c.answers) {
                if (placement)
                    EXPECT_TRUE(status == tolmSuccess || status == tolmFailure) << status;
                else
                    EXPECT_EQ(status, tolmSuccess);
            }
            if (packed) {
                EXPECT_EQ(c.image.givenBack, 1) << output;
            }
            ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess);
            SetUp();
        }
    }
}

} // namespace
