// Stopping a print job in the middle, through the public API, on the paced simulated machine (its boards take
// image data only while printed dots empty their FIFO, so a pass stays in flight until it is stopped).

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Source {
    int images = 1; // handed out before the end
    std::vector<std::uint32_t> plane[2];
    std::atomic<int> fetches{0};
    std::atomic<int> givenBack{0};
};

int next(int32_t, PackedImage* out, void* userData)
{
    auto& source = *static_cast<Source*>(userData);
    if (source.fetches++ >= source.images)
        return 0;
    out->plane[0] = source.plane[0].data();
    out->plane[1] = source.plane[1].data();
    out->pixelsPerRow = 8192;
    out->rows = 1320;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    out->yResDpi = 600;
    return 0;
}

int giveBack(int32_t, PackedImage*, void* userData)
{
    ++static_cast<Source*>(userData)->givenBack;
    return 0;
}

// Gives the image back after clearing every board's gathered images, as a caller tidying up at the end of a pass
// may.
std::atomic<int> clearsAnswered{0};
int clearingGiveBack(int32_t printBarNum, PackedImage* image, void* userData)
{
    if (tolmClearGatheredImages(0) == tolmSuccess)
        ++clearsAnswered;
    return giveBack(printBarNum, image, userData);
}

} // namespace

TEST(PrintJobStop, StoppingMidJobHandsEveryImageBack)
{
    setenv("TOLM_SIM", (std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs/paced.sim").c_str(), 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);
    for (int head = 1; head <= 3; ++head)
        ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1 + 440 * (head - 1), 1, 0), tolmSuccess);
    Source source;
    for (auto& plane : source.plane)
        plane.assign(1320u * 256u, 0x5A5A5A5Au);

    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmSetupPackedImageTransfer(1, next, &source), tolmSuccess);
    ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, giveBack, &source), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    // A safety net only: the boards' threads fetch the image as soon as printing is enabled.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source.fetches.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(source.fetches.load(), 1);
    // The heads give the image back once all three have built their streams from it, which a loaded machine may
    // finish before this line: whether the stop meets it in flight is timing, what it leaves behind is not.

    EXPECT_EQ(tolmStopPrintJob(1), tolmSuccess);
    EXPECT_EQ(source.givenBack.load(), 1) << "after stopping one head every image the bar held is back";
    for (int board = 2; board <= 3; ++board)
        tolmStopPrintJob(board);
    for (int board = 1; board <= 3; ++board)
        tolmWaitForImageTransferCompleteWto(board, 20000);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(source.givenBack.load(), 1) << "and never twice";
    tolmCloseAllBoards();
}

TEST(PrintJobStop, EveryBoardsGatheredImagesClearedFromTheFreeCallbackOfAStoppedPass)
{
    // The stop gives the image back on the caller's thread while the boards' threads give their buffers back: the
    // callback must not wait for a head's list while the bar's list is held for it.
    setenv("TOLM_SIM", (std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs/paced.sim").c_str(), 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    for (int head = 1; head <= 3; ++head)
        ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1 + 440 * (head - 1), 1, 0), tolmSuccess);
    Source source;
    for (auto& plane : source.plane)
        plane.assign(1320u * 256u, 0x5A5A5A5Au);
    testing::internal::CaptureStdout();
    ASSERT_EQ(tolmSetupPackedImageTransfer(1, next, &source), tolmSuccess);
    ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, clearingGiveBack, &source), tolmSuccess);
    ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source.fetches.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(source.fetches.load(), 1);
    for (int board = 1; board <= 3; ++board)
        EXPECT_EQ(tolmStopPrintJob(board), tolmSuccess);
    for (int board = 1; board <= 3; ++board)
        EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 20000), tolmSuccess);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(source.givenBack.load(), 1);
    EXPECT_EQ(clearsAnswered.load(), 1);
    EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess);
}

TEST(PrintJobStop, AHeadPlacedWhileItsBarPrintsIsRefusedAndEveryImageComesBack)
{
    setenv("TOLM_SIM", (std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs/paced.sim").c_str(), 1);
    const struct {
        const char* name;
        int bar, position, board;
    } placements[] = {
        {"board 2 placed again at its position", 1, 2, 2},
        {"board 2 placed at a second position", 1, 4, 2},
        {"board 2 moved to bar 2", 2, 1, 2},
        {"its position emptied by a board that does not exist", 1, 2, 9},
        {"board 3 placed on bar 2 beside the printing one", 2, 1, 3},
    };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.name);
        u32 boards = 0;
        ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
        for (int head = 1; head <= 3; ++head)
            ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1 + 440 * (head - 1), 1, 0), tolmSuccess);
        // More images than the paced boards take before their dots are printed: the pass stays in flight.
        Source source;
        source.images = 40;
        for (auto& plane : source.plane)
            plane.assign(1320u * 256u, 0x5A5A5A5Au);

        testing::internal::CaptureStdout();
        ASSERT_EQ(tolmShowPrintBar(0), tolmSuccess);
        ASSERT_EQ(tolmSetupPackedImageTransfer(1, next, &source), tolmSuccess);
        ASSERT_EQ(tolmSetFreePackedMemoryCallback(1, giveBack, &source), tolmSuccess);
        ASSERT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        // The paced boards keep the pass in flight until it is stopped.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (source.fetches.load() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(source.fetches.load(), 1);
        EXPECT_EQ(tolmAddHeadToPrintBar(placement.bar, placement.position, placement.board, 1, 1, 0), tolmFailure);
        ASSERT_EQ(tolmShowPrintBar(0), tolmSuccess);
        for (int board = 1; board <= 3; ++board)
            tolmStopPrintJob(board);
        for (int board = 1; board <= 3; ++board)
            EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 20000), tolmSuccess);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(source.givenBack.load(), std::min(source.fetches.load(), source.images)) << output;
        EXPECT_NE(output.find("is printing: heads are placed between passes"), std::string::npos) << output;
        // The bars as they were: shown the same before and after the refused placement.
        const std::size_t shown = output.find("PrintBar 1:");
        ASSERT_NE(shown, std::string::npos) << output;
        const std::string bars = output.substr(shown, output.find("    Head 3", shown) - shown);
        EXPECT_NE(output.find(bars, shown + bars.size()), std::string::npos) << output;
        EXPECT_EQ(output.find("PrintBar 2:"), std::string::npos) << output;
        ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess);
    }
}
