#pragma once
// Runs the board library against simulated boards in a scratch working directory.

#include "HeadImageRecipe.h"
#include "clock/Clock.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolm::test {

// A calibration image the head stand-in accepts: format 46 and `pages` pages of 16 bytes.
std::vector<std::uint8_t> validHeadImage(int pages = 4);
// The Quarlin head the simulated boards carry: the generator's recipe, its active waveform free of norm regions.
gen::HeadImageRecipe generatedQuarlinRecipe();
// That head's memory from the image's first byte: the image and its disabled-jet partition.
std::vector<std::uint8_t> generatedHeadMemory();

class SimBoardsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A board in discovery order, driven by `upstream` (-1: heads a chain), carrying a generated image of its
    // head's family.
    sim::SimBoardDescription board(int upstream, std::uint32_t headTypeCode = 1);
    // Installs simulated boards described by `description` as the driver.
    sim::SimBoardDriver& install(sim::SimDescription description);
    // Boards 0..count-1 chained in discovery order.
    sim::SimBoardDriver& installChain(int count, std::uint32_t headTypeCode = 1);
    // Stops the clock for the rest of the test: from here on it moves only by the library's own sleeps and the
    // test's advances. Elapsed seconds in the trace log are then exact however long the machine takes; on a
    // running clock a busy machine can push a line into the next second. Call it before init().
    void holdClock();
    // Initialises and returns the status; the standard output of the call lands in `initOutput`.
    TolmStatus init(u32* numBoards = nullptr);

    // Waits until the board's interrupt thread has its notification outstanding, so that the request log
    // holds nothing else from it afterwards.
    void awaitInterruptThread(int boardIndex);
    std::vector<sim::RequestRecord> requests(sim::RequestKind kind, int boardIndex = -1) const;
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& text) const;

    std::filesystem::path dir;
    std::string imagePath;
    std::string badImagePath;
    std::shared_ptr<sim::SimBoardDriver> driver;
    std::string initOutput;

private:
    std::filesystem::path previousDir_;
    std::string veldenImagePath_;
    std::string brantorImagePath_;
    std::unique_ptr<wax::ManualClock> heldClock_;
};

// The lines of standard output that one call printed.
template <class F>
std::string captureStdout(F&& call)
{
    ::testing::internal::CaptureStdout();
    call();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

} // namespace tolm::test
