// Raw request records and blocking waits over the simulated driver, for the simulator's tests.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <clock/Clock.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace tolm::sim::test {

// Packs register and head requests into raw bytes, sends them through the simulated driver's
// deviceControl and waits in finish() for the outcome. A board must be opened first, because the
// request calls look up the handle that open() stored for it, and the harness closes stored
// handles when it is destroyed. Around this sit a temporary folder, control over simulated time
// and a loader for shipped descriptions.
std::vector<std::uint8_t> regRequest(std::uint32_t address, const std::vector<std::uint32_t>& words,
                                     std::uint32_t byteCount)
{
    port::TolmRegRequest r{address, byteCount};
    std::vector<std::uint8_t> bytes(sizeof r + 4 * words.size());
    std::memcpy(bytes.data(), &r, sizeof r);
    if (!words.empty())
        std::memcpy(bytes.data() + sizeof r, words.data(), 4 * words.size());
    return bytes;
}

// byteCount comes from the caller and is not derived from words, because a read sends no words yet
// states how much it wants back: reading 3 words means an empty list and a byteCount of 12.
std::vector<std::uint8_t> headRequest(std::uint32_t space, std::uint32_t word, const std::vector<std::uint32_t>& words,
                                      std::uint32_t byteCount)
{
    port::TolmHeadRamRequest r{space, word, byteCount};
    std::vector<std::uint8_t> bytes(sizeof r + 4 * words.size());
    std::memcpy(bytes.data(), &r, sizeof r);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!words.empty())
        std::memcpy(bytes.data() + sizeof r, words.data(), 4 * words.size());
    return bytes;
}

TempDir::TempDir()
{
    // A random name lets several TempDir objects exist side by side, in one process or in many.
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() / ("simboards-" + std::to_string(random()));
    std::filesystem::create_directories(path);
    path_ = path.string();
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing, and an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Only builds the path; creating the file is up to the caller.
std::string TempDir::file(const std::string& name) const
{
    return (std::filesystem::path(path_) / name).string();
}

void FrozenClock::advanceMs(std::int64_t ms)
{
    wax::Clock::instance().advance(std::chrono::milliseconds(ms));
}

void FrozenClock::advanceNs(std::int64_t ns)
{
    wax::Clock::instance().advance(std::chrono::nanoseconds(ns));
}

std::string configPath(const std::string& name)
{
    return std::string(SIM_CONFIG_DIR) + "/" + name;
}

SimDescription load(const std::string& name)
{
    std::string error;
    auto description = SimDescription::load(configPath(name), error);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The caller carries on with a description that has no boards.
    EXPECT_TRUE(description) << error;
    return description ? *description : SimDescription{};
}

SimDriverHarness::SimDriverHarness(SimDescription description)
    : driver_(std::make_shared<SimBoardDriver>(std::move(description)))
{
    // One slot per board, marked invalid until open() fills it. The destructor skips slots still
    // marked so.
    handles_.assign(static_cast<std::size_t>(driver_->boardCount()), port::kInvalidHandle);
}

SimDriverHarness::~SimDriverHarness()
{
    for (const auto handle : handles_)
        if (handle != port::kInvalidHandle)
            driver_->close(handle);
}

// Finds the board's path by enumeration, then opens that path. A failure is recorded but does not
// stop the test, and the invalid handle is stored. Opening a board again replaces its stored
// handle, so the destructor closes only the latest.
port::DeviceHandle SimDriverHarness::open(int board)
{
    std::string path;
    std::uint32_t error = 0;
    EXPECT_EQ(driver_->enumerateInterface(static_cast<std::uint32_t>(board), path, error),
              port::EnumerateOutcome::Found);
    const auto handle = driver_->open(path, error);
    EXPECT_NE(handle, port::kInvalidHandle) << "open " << path << " failed with " << error;
    handles_.at(static_cast<std::size_t>(board)) = handle;
    return handle;
}

// A request that completes at once returns its own result. Otherwise this waits, and a timeout
// shows as kErrorIoPending with 0 bytes and pending set.
Done SimDriverHarness::finish(port::IoResult result, std::int64_t timeoutMs)
{
    if (result.systemError != port::kErrorIoPending)
        return Done{result.systemError, result.bytesTransferred, false};
    if (!result.pending->wait(timeoutMs))
        return Done{port::kErrorIoPending, 0, true};
    return Done{result.pending->systemError(), result.pending->bytesTransferred(), true};
}

Done SimDriverHarness::readRegs(int board, std::uint32_t address, std::vector<std::uint32_t>& values,
                                std::uint32_t count)
{
    // The filler makes words that the driver did not write stand out from real zeros.
    values.assign(count, 0xDEADBEEF);
    const auto request = regRequest(address, {}, 4 * count);
    // The request and the output buffer are passed by pointer, so finish() waits without limit
    // here: returning earlier would free the request while it may still be in use.
    return finish(driver_->deviceControl(handle(board), port::IOCTL_TOLM_READ_REGS, request.data(),
                                         static_cast<std::uint32_t>(request.size()), values.data(), 4 * count));
}

std::uint32_t SimDriverHarness::readReg(int board, std::uint32_t address)
{
    std::vector<std::uint32_t> values;
    const Done done = readRegs(board, address, values, 1);
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 4u);
    // After a failed read this may be the 0xDEADBEEF filler; the expectations above have then
    // already failed the test.
    return values[0];
}

Done SimDriverHarness::writeRegs(int board, std::uint32_t address, const std::vector<std::uint32_t>& values)
{
    const auto request = regRequest(address, values, static_cast<std::uint32_t>(4 * values.size()));
    return finish(driver_->deviceControl(handle(board), port::IOCTL_TOLM_WRITE_REGS, request.data(),
                                         static_cast<std::uint32_t>(request.size()), nullptr, 0));
}

Done SimDriverHarness::readHead(int board, std::uint32_t space, std::uint32_t word, std::vector<std::uint32_t>& values,
                                std::uint32_t count)
{
    values.assign(count, 0xDEADBEEF);
    const auto request = headRequest(space, word, {}, 4 * count);
    return finish(driver_->deviceControl(handle(board), port::IOCTL_TOLM_READ_HEAD_RAM, request.data(),
                                         static_cast<std::uint32_t>(request.size()), values.data(), 4 * count));
}

Done SimDriverHarness::writeHead(int board, std::uint32_t space, std::uint32_t word,
                                 const std::vector<std::uint32_t>& values)
{
    const auto request = headRequest(space, word, values, static_cast<std::uint32_t>(4 * values.size()));
    return finish(driver_->deviceControl(handle(board), port::IOCTL_TOLM_WRITE_HEAD_RAM, request.data(),
                                         static_cast<std::uint32_t>(request.size()), nullptr, 0));
}

Done SimDriverHarness::setIrqMask(int board, std::uint32_t rising, std::uint32_t falling)
{
    const port::TolmIrqMaskRequest masks{rising, falling};
    return finish(
        driver_->deviceControl(handle(board), port::IOCTL_TOLM_SET_IRQ_MASK, &masks, sizeof masks, nullptr, 0));
}

// Picks out one kind of request and keeps the log's order.
std::vector<RequestRecord> SimDriverHarness::logOf(RequestKind kind) const
{
    std::vector<RequestRecord> records;
    for (auto& record : driver_->requestLog())
        if (record.kind == kind)
            records.push_back(std::move(record));
    return records;
}

} // namespace tolm::sim::test
