// Stopping a print job in the middle, through the public API, on the paced simulated machine (its boards take
// image data only while printed dots empty their FIFO, so a pass stays in flight until it is stopped).

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Source {
    std::vector<std::uint32_t> plane[2];
    std::atomic<int> fetches{0};
    std::atomic<int> givenBack{0};
};

int next(int32_t, PackedImage* out, void* userData)
{
    auto& source = *static_cast<Source*>(userData);
    if (source.fetches++ > 0)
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
