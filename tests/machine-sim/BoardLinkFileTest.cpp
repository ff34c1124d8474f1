// The board link between the two simulators, both ends in-process: the machine's writer (BoardLink) and the
// simulated boards' reader (MachineLink) and encoder follower. A machine started again on the same path must not
// cut short a file the boards hold (their process would die of SIGBUS), and the boards must follow the new file.
#include "BoardLink.h"

#include "clock/Clock.h"
#include "sim/MachineLink.h"
#include "sim/SimEncoderFollower.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using machinesim::BoardLink;
using tolm::sim::MachineLink;

constexpr std::array<std::int32_t, 6> kLevels{1, 2, 3, 4, 5, 6};

class LinkFile : public ::testing::Test {
protected:
    ~LinkFile() override { std::remove(path_.c_str()); }
    std::string path_ = ::testing::TempDir() + "board-link-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

std::uint32_t wordAt(int fd, off_t offset)
{
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(::pread(fd, bytes, 4, offset), 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

TEST_F(LinkFile, AMachineStartedAgainLeavesTheOldFileWholeAndTheBoardsFollowTheNewOne)
{
    auto first = std::make_unique<BoardLink>(path_);
    first->publish(1234, false, kLevels);
    MachineLink boards(path_);
    const auto before = boards.read();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->x, 1234);
    EXPECT_EQ(before->levels, kLevels);
    // The boards' own hold on the file, as their process has it while the machine starts again.
    const int held = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    BoardLink second(path_);
    first.reset(); // the first machine ends after the second has begun, as a restart's old process may
    struct stat info {};
    ASSERT_EQ(::fstat(held, &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(BoardLink::kSize)) << "the held file was never cut short";
    EXPECT_EQ(wordAt(held, 16), 1234u) << "nor cleared";
    EXPECT_EQ(wordAt(held, 0), BoardLink::kRetiredMagic) << "it is marked retired";
    ::close(held);

    EXPECT_FALSE(boards.read()) << "the new machine has published nothing yet";
    second.publish(77, true, kLevels);
    const auto fresh = boards.read();
    ASSERT_TRUE(fresh) << "the boards follow the new file";
    EXPECT_EQ(fresh->x, 77);
    EXPECT_TRUE(fresh->moving);
    EXPECT_NE(fresh->file, before->file);
    EXPECT_EQ(boards.level(2, true), 4);

    // A file removed between two machines leaves none to retire: the boards still find the new one.
    std::remove(path_.c_str());
    EXPECT_FALSE(boards.read()) << "no machine now";
    BoardLink third(path_);
    third.publish(88, false, kLevels);
    EXPECT_EQ(boards.xPosition(), 88);
}

// A file cut short or emptied under the reader (by a writer of another kind) is a missing record, not a crash.
TEST_F(LinkFile, AFileCutShortUnderTheReaderIsAMissingRecord)
{
    {
        BoardLink machine(path_);
        machine.publish(500, false, kLevels);
    }
    MachineLink boards(path_);
    ASSERT_EQ(boards.xPosition(), 500);
    for (const off_t size : {off_t(20), off_t(0)}) {
        ASSERT_EQ(::truncate(path_.c_str(), size), 0);
        EXPECT_FALSE(boards.read()) << size;
        EXPECT_FALSE(boards.level(1, false)) << size;
        // The futex word beyond the end (or in what is left of the page) is no fault either.
        boards.waitForPublish(2, std::chrono::milliseconds(10));
    }
    BoardLink again(path_);
    again.publish(600, false, kLevels);
    EXPECT_EQ(boards.xPosition(), 600);
}

// The machine wakes the readers' wait when it has something new, and only then: a record equal to the last one
// is not published again.
TEST_F(LinkFile, AWaitingReaderIsWokenByNewsAlone)
{
    BoardLink machine(path_);
    machine.publish(10, false, kLevels);
    MachineLink boards(path_);
    const auto first = boards.read();
    ASSERT_TRUE(first);
    machine.publish(10, false, kLevels);
    EXPECT_EQ(boards.read()->sequence, first->sequence) << "nothing new, nothing written";

    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        // Far longer than the test: only the machine's wake ends it.
        boards.waitForPublish(first->sequence, std::chrono::hours(1));
        returned = true;
    });
    machine.publish(11, false, kLevels);
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(boards.xPosition(), 11);
}

// At rest the encoder follower sleeps on the link, not on the clock (no timed wait of its own); a move the machine
// publishes wakes it without any step of the clock, and while X moves it looks again each millisecond of clock
// time. A new machine's X is where the count goes on from, not a move of the carriage.
TEST_F(LinkFile, TheEncoderFollowerSleepsAtRestAndFollowsMovesAndANewMachine)
{
    wax::ManualClock clock;
    wax::Clock& time = wax::Clock::instance();
    auto machine = std::make_unique<BoardLink>(path_);
    machine->publish(1000, false, kLevels);
    std::atomic<std::int64_t> counts{0};
    std::atomic<std::thread::id> followerThread{};
    tolm::sim::SimEncoderFollower follower(path_, [&](std::int64_t c) {
        followerThread = std::this_thread::get_id();
        counts += c;
    });
    // A minute of real time is only a net for a follower that never gets there, however loaded the machine.
    auto eventually = [](const auto& condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!condition() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    for (int look = 0; look < 20; ++look) {
        EXPECT_EQ(time.timedWaiters(), 0) << "no look on the clock at rest";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    machine->publish(1100, true, kLevels);
    ASSERT_TRUE(eventually([&] { return counts.load() == 100; })) << "woken by the machine: " << counts.load();
    // One step of the clock, and the follower has looked again once it waits for the next (its wait began after
    // the step).
    auto lookAgain = [&] {
        const auto stepped = time.now() + std::chrono::milliseconds(1);
        clock.advanceMs(1);
        return eventually([&] {
            const auto next = time.nextDeadlineOf(followerThread.load());
            return next && *next > stepped;
        });
    };
    machine->publish(1300, true, kLevels);
    ASSERT_TRUE(lookAgain());
    EXPECT_EQ(counts.load(), 300);

    machine = std::make_unique<BoardLink>(path_);
    machine->publish(-5000, true, kLevels);
    ASSERT_TRUE(lookAgain());
    EXPECT_EQ(counts.load(), 300) << "the new machine's X is no move";
    machine->publish(-4990, true, kLevels);
    ASSERT_TRUE(lookAgain());
    EXPECT_EQ(counts.load(), 310);
}

} // namespace
