// Console print starts against simulated boards: the operator's stop flag ends printMultiPassPos's wait for
// page active.

#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

class PrintStart : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        dir_ = fs::path(testing::TempDir()) / ("console-print-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        std::string error;
        auto machine =
            sim::SimDescription::load(std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/default.sim", error);
        ASSERT_TRUE(machine) << error;
        driver_ = std::make_shared<sim::SimBoardDriver>(std::move(*machine));
        port::installDriverPort(driver_);
        saved_ = corvane()->settings;
        run("discoverHw");
        run("mapTolm 1,1,1");
    }
    void TearDown() override
    {
        run("stop");
        corvane()->resetHeads();
        tolmCloseAllBoards();
        corvane()->settings = saved_;
        port::installDriverPort(nullptr);
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    std::string run(const std::string& line)
    {
        testing::internal::CaptureStdout();
        corvane()->executeCmdLine(line.c_str(), false);
        return testing::internal::GetCapturedStdout();
    }

    // Runs the line on a thread of its own while `drive` is called until the line has ended (or a generous
    // safety net has passed); answers the line's output.
    template <typename Drive>
    std::string runWhile(const std::string& line, Drive drive)
    {
        std::atomic<bool> done{false};
        testing::internal::CaptureStdout();
        std::thread console([&] {
            corvane()->executeCmdLine(line.c_str(), false);
            done.store(true);
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < giveUp) {
            drive();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!done.load())
            stopFlag.store(1);   // let the thread end before the test fails
        console.join();
        EXPECT_TRUE(done.load()) << line << " did not end";
        return testing::internal::GetCapturedStdout();
    }

    fs::path previous_, dir_;
    std::shared_ptr<sim::SimBoardDriver> driver_;
    ConsoleSettings saved_;
};

TEST_F(PrintStart, StopFlagEndsTheWait)
{
    run("setPrintStartPos 0,-1000");
    std::string out = runWhile("printMultiPassPos", [] { stopFlag.store(1); });
    EXPECT_NE(out.find("Waiting for printJob pass 1 completion"), std::string::npos) << out;
    EXPECT_EQ(corvane()->settings.dotClockType, 3);
    // No crop was set: the image length of 11 inches at 600 dpi crops every board to 1..6600.
    EXPECT_EQ(corvane()->settings.imageCropLead, 1);
    EXPECT_EQ(corvane()->settings.imageCropTrail, 6600);
}

// The carriage moves only while the console waits for the page signal of board 1 (it has armed the page-active
// edge): a page that came and went before the wait began would never be seen, as on the machine, where the
// motion starts after the print is set up.
TEST_F(PrintStart, MultiPassPrintEndsOnEncoderMoves)
{
    constexpr std::uint32_t kPageActiveBit = 0x10;
    run("mapTolm 1,2,2");
    run("mapTolm 1,3,3");
    for (const int passes : {1, 3}) {
        SCOPED_TRACE(passes);
        run("setPrintStartPos 0,-1000");
        run("setNumPasses " + std::to_string(passes));
        driver_->clearRequestLog();
        int moves = 0;
        const std::string out = runWhile("printMultiPassPos", [&] {
            if (((driver_->irqMask(0, true) | driver_->irqMask(0, false)) & kPageActiveBit) == 0)
                return;
            driver_->advanceEncoder(0, 500);
            ++moves;
        });
        for (int p = 1; p <= passes; ++p)
            EXPECT_NE(out.find("Waiting for printJob pass " + std::to_string(p) + " completion"), std::string::npos)
                << out;
        EXPECT_EQ(out.find("Waiting for printJob pass " + std::to_string(passes + 1)), std::string::npos);
        EXPECT_GT(moves, 0);
        for (int board = 0; board < 3; ++board)
            EXPECT_EQ(driver_->sourceLevels(board) & kPageActiveBit, 0u) << "the last page has ended on " << board;
    }
}

} // namespace
} // namespace tolm::console::test
