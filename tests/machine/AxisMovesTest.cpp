// Axis moves and waits over the bus against a small axis model: moves that finish, axes left stuck (each
// time-out code of the print results), a silent bus and a cancelled wait.
#include "MachineTestLog.h"
#include "PtyPeer.h"
#include "SleepStepping.h"

#include "UnansweredExchanges.h"

#include "clock/Clock.h"
#include "machine/AxisMoves.h"
#include "machine/AxisTimeout.h"
#include "machine/AxisWait.h"
#include "machine/Usb2Can.h"
#include "machine/WaitCancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {
// Node 2's motion: a move keeps its axis moving for a few status polls, or for ever when it is stuck.
class AxisModel {
public:
    // Set by the test while the peer thread answers.
    std::atomic<bool> xStuck = false;
    std::atomic<bool> yzStuck = false;
    std::atomic<bool> silent = false;

    QByteArray respond(const CanFrame& request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent)
            return {};
        CanFrame answer = PtyPeer::answerFrame(request.nodeId & ~0x40u, request.command());
        switch (request.command()) {
        case 0x83:
        case 0x85:
        case 0x86:
            xPolls_ = xStuck ? -1 : 3;
            ++moves_;
            break;
        case 0x60:
        case 0x62:
        case 0x63:
        case 0x65:
            yzPolls_ = yzStuck ? -1 : 3;
            ++moves_;
            break;
        case 0x70:
            answer.data[1] = step(yzPolls_);
            answer.data[3] = step(xPolls_);
            ++statusPolls_;
            break;
        default: break;
        }
        return PtyPeer::serial(answer);
    }
    int moves() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return moves_;
    }
    int statusPolls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return statusPolls_;
    }

private:
    static std::uint8_t step(int& polls)
    {
        if (polls < 0)
            return 1;
        if (polls == 0)
            return 0;
        --polls;
        return 1;
    }

    mutable std::mutex mutex_;
    int xPolls_ = 0;
    int yzPolls_ = 0;
    int moves_ = 0;
    int statusPolls_ = 0;
};

class AxisMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineTestLog::clear();
        // Manual time: the waits' sleeps move it, exchanges end on their answer (or, unanswered, on the peer's
        // advance), so no result depends on how busy the machine is.
        clock_.emplace(wax::Clock::ManualSleeps::Jump);
        peer_.setResponder([this](const CanFrame& r) { return axes_.respond(r); });
        // An unanswered exchange ends at its own time-out, not at another timer's (the bus event's registry keeps
        // one).
        peer_.setSilenceHandler(
            [this](const std::function<bool()>& moreQueued) { exchanges_.endNext(stopping_, moreQueued); });
        env_ = std::make_unique<ScopedEnv>("WAX_SERIAL_COM16", peer_.devicePath());
        machineBus().close();
        ASSERT_EQ(machineBus().open(16, 115200), 1);
    }
    void TearDown() override
    {
        stopping_ = true;
        machineBus().close();
        clock_.reset();
    }

    std::optional<wax::ManualClock> clock_;
    UnansweredExchanges exchanges_; // the peer's thread only
    std::atomic<bool> stopping_{false};
    AxisModel axes_;
    PtyPeer peer_;
    std::unique_ptr<ScopedEnv> env_;
};

// A wait on a stuck axis gives up after its count of moving reports or at the end of its span, whichever comes
// first (the poll loop's own tests count them). The tests below end the wait's first sleeps by their own length,
// then move the clock on by its span: it gives up at once, after a handful of polls.
constexpr int kSleepsBeforeSpan = 3;

void expectGaveUpAtTheSpan(const SpanRun& run, std::chrono::milliseconds span)
{
    // Still polling after the sleeps before the span, and not a poll after it.
    EXPECT_EQ(run.sleepsStepped, kSleepsBeforeSpan);
    EXPECT_TRUE(run.spanReached);
    EXPECT_EQ(run.sleepsAfterSpan, 0);
    EXPECT_GE(run.took, span);
}
} // namespace

TEST_F(AxisMovesTest, MovesFinishAndTheirWaitsReportStopped)
{
    EXPECT_EQ(xMovePos_Wait(1000, true), 0);
    EXPECT_FALSE(xMovePos(2000, true));
    EXPECT_EQ(xMoveZero(true), 0);
    EXPECT_EQ(yMovePos(8000.0f, true), 0);
    EXPECT_EQ(yMoveZero(), 0);
    EXPECT_FALSE(zMovePos(145000.0f, true));
    EXPECT_EQ(zMoveZero(true), 0);
    EXPECT_TRUE(xStartMove());
    EXPECT_EQ(waitXStop(), 0);
    EXPECT_EQ(axes_.moves(), 8);
    // Three moving reports and two stopped ones per wait.
    EXPECT_EQ(axes_.statusPolls(), 8 * 5 + 1); // and zMovePos's check before its move
}

TEST_F(AxisMovesTest, StuckXGivesTheXTimeout)
{
    axes_.xStuck = true;
    const SpanRun wait = runUntilSpanEnds([] { return xMovePos_Wait(1000, true); }, kSleepsBeforeSpan,
                                          kXWaitRules.limit);
    EXPECT_EQ(wait.result, kXWaitGaveUp);
    EXPECT_EQ(xAxisResult(wait.result), kXAxisTimeout);
    expectGaveUpAtTheSpan(wait, kXWaitRules.limit);
    const SpanRun move = runUntilSpanEnds([] { return int(xMovePos(1000, true)); }, kSleepsBeforeSpan,
                                          kXWaitRules.limit);
    EXPECT_EQ(move.result, 1);
    expectGaveUpAtTheSpan(move, kXWaitRules.limit);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("x is not stop 4")), 2);
    EXPECT_EQ(axes_.statusPolls(), 2 * (kSleepsBeforeSpan + 1));
}

TEST_F(AxisMovesTest, StuckYGivesTheYTimeout)
{
    axes_.yzStuck = true;
    const SpanRun wait = runUntilSpanEnds([] { return yMovePos(8000.0f, true); }, kSleepsBeforeSpan,
                                          kYzWaitRules.limit);
    EXPECT_EQ(wait.result, kYzWaitGaveUp);
    EXPECT_EQ(yAxisResult(wait.result), kYAxisTimeout);
    expectGaveUpAtTheSpan(wait, kYzWaitRules.limit);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("wait yz zistop timeout")), 1);
    EXPECT_EQ(axes_.statusPolls(), kSleepsBeforeSpan + 1);
}

TEST_F(AxisMovesTest, StuckZGivesTheZTimeoutAndRefusesTheNextMove)
{
    axes_.yzStuck = true;
    const SpanRun wait = runUntilSpanEnds([] { return int(zMovePos(145000.0f, true)); }, kSleepsBeforeSpan,
                                          kYzWaitRules.limit);
    EXPECT_EQ(zAxisResult(wait.result), kZAxisTimeout);
    expectGaveUpAtTheSpan(wait, kYzWaitRules.limit);
    // The status check before the move, then the wait's polls.
    EXPECT_EQ(axes_.statusPolls(), 1 + kSleepsBeforeSpan + 1);
    // Still moving: the next Z move is refused without a request.
    const int moves = axes_.moves();
    EXPECT_EQ(zMovePos_Wait(100.0f, true), 1);
    EXPECT_EQ(axes_.moves(), moves);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("z is not stop!")), 1);
}

TEST_F(AxisMovesTest, OnASilentBusMovesFailAndWaitsEndWithinTheirSpan)
{
    axes_.silent = true;
    EXPECT_EQ(xMovePos_Wait(1000, true), 3);
    EXPECT_TRUE(xMovePos(1000, true));
    EXPECT_EQ(xMoveZero(true), kAxisNotAnswered);
    EXPECT_EQ(yMovePos(1.0f, true), kAxisNotAnswered);

    auto& clock = wax::Clock::instance();
    const auto start = clock.now();
    EXPECT_EQ(waitXStop(), kXWaitGaveUp);
    // The last poll may begin just inside the span and take both of its time-outs.
    EXPECT_LE(clock.now() - start, kXWaitRules.limit + std::chrono::seconds(3));
}

TEST_F(AxisMovesTest, CancelledWaitReportsTheAxisAsNotStopped)
{
    // The wait's sleeps can be cut short, so they wait for time or the cancel; time does not move here.
    axes_.yzStuck = true;
    WaitCancel cancel;
    int result = -1;
    std::thread mover([&] { result = yMovePos(10.0f, true, &cancel); });
    // The move and the first status poll: the wait is then in (or on its way to) its first sleep.
    EXPECT_TRUE(peer_.waitForRequests(2));
    cancel.cancel();
    mover.join();
    EXPECT_EQ(result, kYzWaitGaveUp);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("wait yz cancelled")), 1);
}
