// The poll loop of the axis waits, fed with scripted motion reports on a fast clock.
#include "MachineTestLog.h"

#include "clock/Clock.h"
#include "machine/AxisWait.h"
#include "machine/WaitCancel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
struct Script {
    std::vector<int> reports; // the last one repeats
    int polls = 0;
    int operator()(int)
    {
        const int report = reports[std::min<std::size_t>(static_cast<std::size_t>(polls), reports.size() - 1)];
        ++polls;
        return report;
    }
};

// Manual time moved by the waits' own sleeps: each case takes its exact count of polls and simulated time.
class AxisWaitTest : public ::testing::Test {
protected:
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
};

AxisWaitRules unbounded(AxisWaitRules rules)
{
    rules.limit = std::chrono::hours(24 * 365);
    return rules;
}
} // namespace

TEST_F(AxisWaitTest, StopIsConfirmedByASecondReportAndOnlyYzCountsFailedConfirmations)
{
    struct Case {
        const char* name;
        AxisWaitRules rules;
        std::vector<int> reports;
        int polls;
        int moving;
    };
    const Case cases[] = {
        {"x at once", kXWaitRules, {0, 0}, 2, 0},
        {"x after moving and a failed confirmation", kXWaitRules, {1, 1, 0, 1, 0, 0}, 6, 2},
        {"yz after moving and a failed confirmation", kYzWaitRules, {1, 1, 0, 1, 0, 0}, 6, 3},
        {"no answer counts as moving", kYzWaitRules, {6, 6, 0, 0}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.reports};
        const AxisWaitOutcome outcome = waitForAxisStop(c.rules, std::ref(script), nullptr);
        EXPECT_TRUE(outcome.stopped);
        EXPECT_EQ(script.polls, c.polls);
        EXPECT_EQ(outcome.movingReports, c.moving);
    }
}

TEST_F(AxisWaitTest, YzGivesUpOnTheTenThousandAndSecondMovingReportEvenWhenItAlternates)
{
    std::vector<int> flip;
    for (int i = 0; i < 30000; ++i)
        flip.push_back(i % 2 == 0 ? 0 : 1);
    Script script{flip};
    const AxisWaitOutcome outcome = waitForAxisStop(unbounded(kYzWaitRules), std::ref(script), nullptr);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.movingReports, 10002);
    EXPECT_EQ(script.polls, 20004);

    Script moving{{1}};
    const AxisWaitOutcome x = waitForAxisStop(unbounded(kXWaitRules), std::ref(moving), nullptr);
    EXPECT_FALSE(x.stopped);
    EXPECT_EQ(x.movingReports, 6002);
    EXPECT_EQ(moving.polls, 6002);
}

TEST_F(AxisWaitTest, AnAlternatingXAndASilentBusEndWithinTheSpan)
{
    auto& clock = wax::Clock::instance();
    std::vector<int> flip;
    for (int i = 0; i < 1000000; ++i)
        flip.push_back(i % 2);
    Script alternating{flip};
    auto start = clock.now();
    EXPECT_FALSE(waitForAxisStop(kXWaitRules, std::ref(alternating), nullptr).stopped);
    EXPECT_GE(clock.now() - start, kXWaitRules.limit);

    // Every poll of a silent bus takes both of its waits; none starts after the span, so the wait ends at most
    // one poll (two time-outs) after it.
    auto silent = [&clock](int timeoutMs) {
        clock.sleepMs(2 * static_cast<std::int64_t>(timeoutMs));
        return 6;
    };
    start = clock.now();
    const AxisWaitOutcome outcome = waitForAxisStop(kYzWaitRules, silent, nullptr);
    const auto took = clock.now() - start;
    EXPECT_FALSE(outcome.stopped);
    EXPECT_GE(took, kYzWaitRules.limit);
    EXPECT_LE(took, kYzWaitRules.limit + std::chrono::seconds(2));
    EXPECT_LT(outcome.movingReports, 200); // not 10002 polls of two seconds each
}

TEST_F(AxisWaitTest, CancelEndsAWaitOnAStuckAxis)
{
    {
        // While time stands still, a sleep that can be cut short waits for time or the cancel: the cancel from
        // another thread ends it.
        const wax::ManualClock still(wax::Clock::ManualSleeps::Wait);
        WaitCancel cancel;
        Script stuck{{1}};
        AxisWaitOutcome outcome;
        std::thread waiter([&] { outcome = waitForAxisStop(kYzWaitRules, std::ref(stuck), &cancel); });
        while (wax::Clock::instance().timedWaiters() == 0)
            std::this_thread::yield();
        cancel.cancel();
        waiter.join();
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(stuck.polls, 1);
    }
    {
        // Where sleeps move time, they still sleep: a cancel that comes meanwhile (here with the fifth report) ends
        // the wait at its next look, long before it would give up.
        WaitCancel cancel;
        int polls = 0;
        const auto stuck = [&](int) {
            if (++polls == 5)
                cancel.cancel();
            return 1;
        };
        const AxisWaitOutcome outcome = waitForAxisStop(kXWaitRules, stuck, &cancel);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(polls, 5);
    }

    // A token that is already cancelled stops the wait before its first poll.
    WaitCancel cancel;
    cancel.cancel();
    Script untouched{{1}};
    EXPECT_TRUE(waitForAxisStop(kXWaitRules, std::ref(untouched), &cancel).cancelled);
    EXPECT_EQ(untouched.polls, 0);
}
