// Image transfers on simulated boards: chunking, the order buffers come back in, the done signal of each pass,
// refusing a second set-up, writes that never finish, cancel and close in the middle of a pass, the
// statuses of bad numbers and the cores a transfer thread may use.

#include "SimBoardsFixture.h"

#include "board/CImageTransfer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tolm;
using namespace tolm::test;

namespace {

TEST(TransferChunks, LargeBuffersAreCutIntoAtMostFiftyMebibytes)
{
    constexpr std::uint64_t MiB = 1048576;
    const struct {
        std::uint64_t bytes;
        std::vector<std::uint32_t> chunks;
    } cases[] = {
        {60 * MiB, {31457280, 31457280}},
        {50 * MiB, {26214400, 26214400}},
        {120 * MiB, {52428800, 36700160, 36700160}},
        {150 * MiB, {52428800, 52428800, 26214400, 26214400}},
        {80 * MiB + 1000, {41943040, 41944040}},
        {4096, {4096}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> chunks;
        for (std::uint64_t remaining = c.bytes; remaining > 0; remaining -= chunks.back())
            chunks.push_back(CImageTransfer::chunkBytes(remaining));
        EXPECT_EQ(chunks, c.chunks) << c.bytes;
    }
}

// A raw data source: `count` buffers of `bytes`, then the end; the log shows the order of calls and returns.
struct RawSource {
    int count = 6;
    std::vector<std::vector<std::uint8_t>> buffers;
    int calls = 0;
    std::vector<std::string> log;
    explicit RawSource(std::size_t bytes = 1048576, int n = 6)
        : count(n), buffers(static_cast<std::size_t>(n), std::vector<std::uint8_t>(bytes, 7))
    {
    }
};

int rawNext(int32_t, void** data, u32* byteCount, void* user)
{
    auto& source = *static_cast<RawSource*>(user);
    ++source.calls;
    if (source.calls > source.count) {
        *data = nullptr;
        return 0;
    }
    source.log.push_back("take " + std::to_string(source.calls));
    *data = source.buffers[static_cast<std::size_t>(source.calls - 1)].data();
    *byteCount = static_cast<u32>(source.buffers[0].size());
    return 0;
}

int rawFree(int32_t, void* data, void* user)
{
    auto& source = *static_cast<RawSource*>(user);
    for (std::size_t i = 0; i < source.buffers.size(); ++i)
        if (source.buffers[i].data() == data)
            source.log.push_back("back " + std::to_string(i + 1));
    return 0;
}

class Transfer : public SimBoardsFixture {
protected:
    void installBoards(int count, sim::ImageWriteMode mode)
    {
        sim::SimDescription description;
        for (int i = 0; i < count; ++i) {
            description.boards.push_back(board(i - 1));
            description.boards.back().imageWrites = mode;
        }
        install(std::move(description));
        ASSERT_EQ(init(), tolmSuccess);
    }
    // Print bar 1 as the application sets it up.
    void setUpBar()
    {
        const int pbCol[3] = {1, 443, 881}, hdCol[3] = {1, 5, 5};
        for (int p = 1; p <= 3; ++p)
            ASSERT_EQ(tolmAddHeadToPrintBar(1, p, p, pbCol[p - 1], hdCol[p - 1], 0), tolmSuccess);
    }
};

TEST_F(Transfer, BuffersComeBackWhenTheirSlotIsReusedOrAtTheDrain)
{
    installBoards(1, sim::ImageWriteMode::Immediate);
    RawSource source;
    captureStdout([&] {
        ASSERT_EQ(tolmSetupImageTransfer(1, rawNext, &source), tolmSuccess);
        ASSERT_EQ(tolmSetFreeMemoryCallback(1, rawFree, &source), tolmSuccess);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        ASSERT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);
    });
    EXPECT_EQ(source.log, (std::vector<std::string>{"take 1", "take 2", "take 3", "take 4", "take 5", "back 1",
                                                    "take 6", "back 2", "back 3", "back 4", "back 5", "back 6"}));
    EXPECT_EQ(requests(sim::RequestKind::ImageWrite, 0).size(), 6u);
}

TEST_F(Transfer, EachPassSignalsItsOwnEndAndOneTransferAtATime)
{
    installBoards(1, sim::ImageWriteMode::Immediate);
    RawSource first(4096, 1), second(4096, 1);
    captureStdout([&] {
        ASSERT_EQ(tolmSetupImageTransfer(1, rawNext, &first), tolmSuccess);
        EXPECT_EQ(tolmSetupImageTransfer(1, rawNext, &second), tolmFailure) << "a transfer is set up";
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        ASSERT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);

        ASSERT_EQ(tolmSetupImageTransfer(1, rawNext, &second), tolmSuccess);
        // The end of the previous pass does not answer for this one, which has not started.
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(1, 20), tolmWaitTimeout);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);
    });
    EXPECT_EQ(second.calls, 2);
}

// The cores the calling thread may run on.
cpu_set_t allowedCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    pthread_getaffinity_np(pthread_self(), sizeof cores, &cores);
    return cores;
}

std::vector<int> coreList(const cpu_set_t& cores)
{
    std::vector<int> list;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &cores))
            list.push_back(c);
    return list;
}

// One buffer; notes the cores the transfer thread may run on when it asks for it.
struct CoreSource {
    int calls = 0;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4096, 7);
    std::vector<int> transferCores;
};

int coreNext(int32_t, void** data, u32* byteCount, void* user)
{
    auto& source = *static_cast<CoreSource*>(user);
    if (source.calls++ > 0) {
        *data = nullptr;
        return 0;
    }
    source.transferCores = coreList(allowedCores());
    *data = source.buffer.data();
    *byteCount = static_cast<u32>(source.buffer.size());
    return 0;
}

TEST_F(Transfer, TheTransferThreadMayRunOnEveryCoreItsMakerMay)
{
    // The thread starts on its maker's core, so that it runs as soon as the maker waits; once running it must not
    // stay tied to that core, nor spread beyond the cores its maker may use.
    installBoards(1, sim::ImageWriteMode::Immediate);
    const cpu_set_t whole = allowedCores();
    struct Restore {
        cpu_set_t cores;
        ~Restore() { pthread_setaffinity_np(pthread_self(), sizeof cores, &cores); }
    } restore{whole};
    cpu_set_t allButFirst = whole;
    const std::vector<int> all = coreList(whole);
    if (all.size() > 1)
        CPU_CLR(all.front(), &allButFirst);
    // Passes one after another on the same board, each made by a thread with other cores.
    const cpu_set_t passes[] = {whole, allButFirst, whole};
    for (const cpu_set_t& makers : passes) {
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof makers, &makers), 0);
        CoreSource source;
        captureStdout([&] {
            ASSERT_EQ(tolmSetupImageTransfer(1, coreNext, &source), tolmSuccess);
            ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
            ASSERT_EQ(tolmWaitForImageTransferCompleteWto(1, 10000), tolmSuccess);
        });
        EXPECT_EQ(source.transferCores, coreList(makers));
    }
}

struct BarSource {
    std::vector<u32> plane = std::vector<u32>(1320 * 32, 0x12345678);
    int fetches = 0;
    int givenBack = 0;
    int handOutDelayMs = 0; // how long the hand-out keeps the transfer thread busy
};

int barNext(int32_t, PackedImage* out, void* user)
{
    auto& source = *static_cast<BarSource*>(user);
    if (source.fetches++ > 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(source.handOutDelayMs));
    out->plane[0] = out->plane[1] = source.plane.data();
    out->pixelsPerRow = 1024;
    out->rows = 1320;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    out->reverse = 1;
    return 0;
}

int barFree(int32_t, PackedImage*, void* user)
{
    ++static_cast<BarSource*>(user)->givenBack;
    return 0;
}

TEST_F(Transfer, AStuckPassTimesOutAndCancelHandsEverythingBack)
{
    installBoards(3, sim::ImageWriteMode::Never);
    BarSource source;
    captureStdout([&] {
        setUpBar();
        ASSERT_EQ(tolmSetupPackedImageTransfer(1, barNext, &source), tolmSuccess);
        ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, barFree, &source), tolmSuccess);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        for (int b = 1; b <= 3; ++b)
            EXPECT_EQ(tolmWaitForImageTransferCompleteWto(b, 50), tolmWaitTimeout) << "board " << b;
        for (int b = 1; b <= 3; ++b) {
            EXPECT_EQ(source.givenBack, 0) << "board " << b << " still prints it";
            EXPECT_EQ(tolmCancelImageTransfer(b, true), tolmSuccess);
        }
    });
    EXPECT_EQ(source.givenBack, 1);
    EXPECT_EQ(source.fetches, 2) << "one image, one end of the images";
    for (int b = 1; b <= 3; ++b)
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(b, 0), tolmSuccess);
}

TEST_F(Transfer, AStoppedPassCanBeSetUpAgainAtOnceEveryTime)
{
    // Stopping returns only once each board's transfer thread has ended, so the next set-up always finds the board
    // free, however soon it follows (a print loop stops and starts transfers all the time).
    installBoards(3, sim::ImageWriteMode::Never);
    captureStdout([&] { setUpBar(); });
    for (int round = 0; round < 40; ++round) {
        BarSource source;
        source.handOutDelayMs = 5; // a stop that meets the hand-out has to wait for it
        std::string output = captureStdout([&] {
            ASSERT_EQ(tolmSetupPackedImageTransfer(1, barNext, &source), tolmSuccess) << "round " << round;
            ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, barFree, &source), tolmSuccess);
            ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
            for (int b = 1; b <= 3; ++b)
                EXPECT_EQ(tolmStopPrintJob(b), tolmSuccess) << "round " << round << " board " << b;
        });
        EXPECT_EQ(output.find("already a callback"), std::string::npos) << "round " << round << ": " << output;
        // Whatever the stop met (the image not yet taken, or in flight), nothing is held once it has returned.
        EXPECT_EQ(source.givenBack, source.fetches > 0 ? 1 : 0) << "round " << round;
        if (HasFailure())
            break;
    }
}

TEST_F(Transfer, CloseInTheMiddleOfAPassEndsTheThreadsAndHandsTheImageBack)
{
    installBoards(3, sim::ImageWriteMode::Never);
    BarSource source;
    captureStdout([&] {
        setUpBar();
        ASSERT_EQ(tolmSetupPackedImageTransfer(1, barNext, &source), tolmSuccess);
        ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, barFree, &source), tolmSuccess);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        // In the middle: every board has taken its first write (which never finishes). How long the transfer
        // threads take to get there is the scheduler's; the limit is only a safety net.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto allWriting = [&] {
            for (int b = 0; b < 3; ++b)
                if (requests(sim::RequestKind::ImageWrite, b).empty())
                    return false;
            return true;
        };
        while (!allWriting() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(allWriting());
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(1, 1), tolmWaitTimeout);
        EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess);
    });
    EXPECT_EQ(source.givenBack, 1);
}

TEST_F(Transfer, BadNumbersGiveAStatus)
{
    installBoards(1, sim::ImageWriteMode::Immediate);
    BarSource source;
    captureStdout([&] {
        EXPECT_EQ(tolmAddHeadToPrintBar(21, 1, 1, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmAddHeadToPrintBar(0, 1, 1, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmAddHeadToPrintBar(1, 0, 1, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmAddHeadToPrintBar(1, 21, 1, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmAddHeadToPrintBar(1, 2, 9, 1, 1, 0), tolmSuccess) << "an unknown board leaves the position empty";
        EXPECT_EQ(tolmConfigPrintBarHead(1, 2, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmConfigPrintBarHead(2, 1, 1, 1, 0), tolmFailure);
        EXPECT_EQ(tolmSetPrintBarRes(21, 300), tolmFailure);
        EXPECT_EQ(tolmShowPrintBar(-1), tolmFailure);
        EXPECT_EQ(tolmSetupPackedImageTransfer(0, barNext, &source), tolmFailure);
        EXPECT_EQ(tolmSetupPackedImageTransfer(21, barNext, &source), tolmFailure);
        EXPECT_EQ(tolmSetFreePackedMemoryCallback(21, barFree, &source), tolmFailure);
        EXPECT_EQ(tolmSetupImageTransfer(2, rawNext, nullptr), tolmFailure);
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(2, 1), tolmFailure);
        EXPECT_EQ(tolmCancelImageTransfer(0, false), tolmFailure);
        EXPECT_EQ(tolmClearPackedImages(99), tolmSuccess);
    });
}

} // namespace
