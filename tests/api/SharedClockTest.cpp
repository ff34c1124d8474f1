// A program that links libtolmapi.so and the clock has one clock: the library's sleeps and time-outs are the
// program's, so a test's manual clock decides them (the library keeps no clock of its own).

#include "clock/Clock.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using wax::Clock;

namespace {

// Enabling printing pauses 100 ms and then 400 ms for the boards to settle, with or without boards.
constexpr auto kEnableSettle = 500ms;

TEST(SharedClock, TheLibrarysSleepsMoveTheProgramsManualClock)
{
    wax::ManualClock manual(Clock::ManualSleeps::Jump);
    const Clock::SteadyPoint start = Clock::instance().now();
    ASSERT_EQ(tolmEnablePrinting(), tolmSuccess);
    EXPECT_EQ(Clock::instance().now() - start, kEnableSettle);
}

TEST(SharedClock, TheLibrarysSleepsEndOnlyWhenTheProgramsManualClockIsMoved)
{
    wax::ManualClock manual(Clock::ManualSleeps::Wait);
    Clock& clock = Clock::instance();
    const Clock::SteadyPoint start = clock.now();
    auto enabled = std::async(std::launch::async, [] { return tolmEnablePrinting(); });
    // The library's first pause is a deadline on the program's clock, and nothing but an advance ends it.
    EXPECT_TRUE(clock.advanceToNextDeadline()) << "the library's pause is no deadline on the program's clock";
    EXPECT_EQ(clock.now() - start, 100ms);
    while (clock.now() - start < kEnableSettle && enabled.wait_for(0s) != std::future_status::ready &&
           clock.advanceToNextDeadline()) {}
    EXPECT_EQ(clock.now() - start, kEnableSettle);
    // A pause still under way then ends in real time, so a failure above cannot leave the library asleep.
    clock.setRunning();
    EXPECT_EQ(enabled.get(), tolmSuccess);
}

} // namespace
