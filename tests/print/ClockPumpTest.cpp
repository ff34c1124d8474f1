// The job tests' clock pump: it moves the test's clock only while the code under test waits for time and no other
// thread of the process has work in hand.

#include "ClockPump.h"

#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using wax::Clock;

namespace {

// Real time given to a pump that must not step: a step it should not take would come within microseconds.
constexpr auto kLongEnoughToStep = 300ms;
// Net for a step that must come; never decides a passing run.
constexpr auto kNet = 20s;

template <class Predicate>
bool waitReal(Predicate done, std::chrono::steady_clock::duration limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Case {
    const char* name;
    bool busyThread;    // another thread runs (it has work that needs no time)
    bool answerAwaited; // an answer from outside is on its way (its grace is longer than the test)
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ClockPumpTest : public testing::TestWithParam<Case> {};

TEST_P(ClockPumpTest, StepsOnlyWhileTheCodeWaitsForTimeAndNoOtherThreadRuns)
{
    const Case c = GetParam();
    wax::ManualClock manual(Clock::ManualSleeps::Wait);
    std::atomic<bool> spin{c.busyThread};
    std::atomic<bool> awaiting{c.answerAwaited};
    std::thread busy([&] {
        while (spin) {}
    });
    std::atomic<bool> slept{false};
    std::thread sleeper([&] {
        Clock::instance().sleepMs(10);
        slept = true;
    });
    std::atomic<int> steps{0};
    ClockPump pump(ClockPump::Gate{[&] { return awaiting.load(); }, 1h, [] { return std::thread::id(); }}, [&] {
        ++steps;
        manual.advanceMs(5);
        return true;
    });

    const bool held = c.busyThread || c.answerAwaited;
    if (held) {
        std::this_thread::sleep_for(kLongEnoughToStep);
        EXPECT_EQ(steps, 0) << "a step while " << (c.busyThread ? "another thread ran" : "an answer was awaited");
        spin = false;
        awaiting = false;
    }
    EXPECT_TRUE(waitReal([&] { return slept.load(); }, kNet)) << "the sleeper's time never came";
    EXPECT_EQ(steps, 2) << "two steps of 5 ms end a sleep of 10 ms";
    pump.stop();
    spin = false;
    busy.join();
    sleeper.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockPumpTest,
                         testing::Values(Case{"nothingHolds", false, false}, Case{"aThreadRuns", true, false},
                                         Case{"anAnswerIsAwaited", false, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
