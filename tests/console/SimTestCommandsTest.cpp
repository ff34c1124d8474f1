// The simulator test commands of tolmconsole-simtest against simulated boards opened by the library.

#include "ConsoleFixture.h"
#include "SimTestCommands.h"

#include "board/CTolm.h"
#include "board/CTolmArray.h"
#include "console/Corvane.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <unistd.h>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

class SimTestCommandsTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-sim", defaultMachine());
        simtest::registerSimTestCommands();
        u32 boards = 0;
        testing::internal::CaptureStdout();
        status_ = tolmInitAllBoards(&boards, true);
        testing::internal::GetCapturedStdout();
    }
    TolmStatus status_ = tolmFailure;
};

TEST_F(SimTestCommandsTest, DriveTheBoardsAndShowWhatTheyWereAsked)
{
    ASSERT_EQ(status_, tolmSuccess);
    run("simLog -1"); // empties the log
    EXPECT_EQ(run("simReg 0,0x100,0x55"), "");
    u32 value = 0;
    ASSERT_EQ(tolmReadTolm(1, 0x100, &value, 1), tolmSuccess); // board 1 heads the default chain: index 0
    EXPECT_EQ(value, 0x55u);
    const std::string log = run("simLog 0,ReadRegs");
    EXPECT_NE(log.find("sim 0 ReadRegs addr 0x100 space 0 bytes 4 err 0 0x00000055\n"), std::string::npos) << log;
    EXPECT_EQ(run("simLog 0,ReadRegs").find("addr 0x100 "), std::string::npos); // shown once

    run("simIrq 2,0x11");
    EXPECT_EQ(driver_->sourceLevels(2), 0x11u);
    run("simFault board=0 kind=ReadRegs count=always");
    EXPECT_NE(tolmReadTolm(1, 0x100, &value, 1), tolmSuccess);
    run("simFault clear");
    EXPECT_EQ(tolmReadTolm(1, 0x100, &value, 1), tolmSuccess);
    EXPECT_EQ(run("simReg 7,0,0"), "simReg:error.....no simulated board 7\n");
}

// Re-created Heads leave nothing behind on the boards' interrupt callbacks: the old objects detached
// themselves, so an interrupt cannot reach a released Head.
TEST_F(SimTestCommandsTest, ReleasedHeadsAreDetachedFromTheInterruptCallback)
{
    ASSERT_EQ(status_, tolmSuccess);
    Corvane& console = *corvane();
    const std::int32_t savedBoards = console.settings.numBoards;
    console.settings.numBoards = 3;
    EXPECT_EQ(run("mapTolm 1,1,1"), "");
    EXPECT_EQ(run("notifyInterrupts 1,1,0x10,0"), "");
    CTolm* board = lookupBoard(1);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->irqUserData.load(), console.headSlot(1));
    EXPECT_EQ(board->irqRisingUser.load(), 0x10u);
    console.resetHeads();
    EXPECT_EQ(board->irqUserData.load(), nullptr);
    EXPECT_EQ(board->irqRisingUser.load(), 0u);
    console.settings.numBoards = savedBoards;
}

// Interrupts keep arriving while discoverHw re-creates the Heads and closes and opens the boards: every
// callback finds a live Head or none (run under TSan and ASan as well).
TEST_F(SimTestCommandsTest, InterruptsDuringRepeatedDiscoveryReachOnlyLiveHeads)
{
    ASSERT_EQ(status_, tolmSuccess);
    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    testing::internal::CaptureStdout();
    std::thread source([&] {
        for (int i = 0; !stop.load() || i < 200; ++i) {
            driver_->setSourceLevel(0, 4, (i & 1) != 0);
            toggles.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 5; ++round) {
        corvane()->executeCmdLine("discoverHw", false);
        corvane()->executeCmdLine("mapTolm 1,1,1", false);
        corvane()->executeCmdLine("notifyInterrupts 1,1,0x10,0x10", false);
    }
    stop.store(true);
    source.join();
    corvane()->resetHeads();
    testing::internal::GetCapturedStdout();
    EXPECT_GE(toggles.load(), 200);
}

} // namespace
} // namespace tolm::console::test
