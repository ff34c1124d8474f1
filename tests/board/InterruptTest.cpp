// The interrupt thread, the user callback and the waits on page active and DMA under-run.

#include "SimBoardsFixture.h"
#include "board/CTolmArray.h"
#include "board/DriverAccess.h"
#include "Event.h"
#include "ThreadParked.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace tolm::test {
namespace {

constexpr int kPageActive = 4;
constexpr int kDmaUnderRun = 24;
// Generous bound so a broken interrupt path fails the test instead of hanging it.
constexpr std::int64_t kNoHangMs = 20000;

struct CallbackLog {
    std::mutex mutex;
    std::vector<std::pair<int, u32>> calls;
    Event called{Event::Reset::Automatic};

    static int record(int32_t tolmNum, u32 fired, void* self)
    {
        auto* log = static_cast<CallbackLog*>(self);
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->calls.emplace_back(tolmNum, fired);
        }
        log->called.set();
        return 0;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

class Interrupts : public SimBoardsFixture {
protected:
    CTolm& start()
    {
        installChain(1);
        EXPECT_EQ(init(), tolmSuccess);
        awaitInterruptThread(0);
        return *lookupBoard(1);
    }
    std::vector<sim::RequestRecord> maskRequests() { return requests(sim::RequestKind::SetIrqMask, 0); }

    // Outlives the boards: the fixture closes them before its members go.
    CallbackLog log;
};

TEST_F(Interrupts, CallbackSeesTheEdgesItAskedFor)
{
    start();
    ASSERT_EQ(captureStdout([&] { tolmSetIrqHandler(1, &CallbackLog::record, 0x10, 0, &log); }), "");
    auto masks = maskRequests();
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back().data, (std::vector<std::uint32_t>{0x10, 0}));

    driver->setSourceLevel(0, kPageActive, true);
    ASSERT_TRUE(log.called.wait(kNoHangMs));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first, 1);
        EXPECT_TRUE(log.calls[0].second & 0x10);
    }

    // Now the falling edge only.
    captureStdout([&] { tolmSetIrqHandler(1, &CallbackLog::record, 0, 0x10, &log); });
    driver->setSourceLevel(0, kPageActive, false);
    ASSERT_TRUE(log.called.wait(kNoHangMs));
    EXPECT_EQ(log.count(), 2u);
}

// A handler change waits for a callback in flight, so the caller may release the old user object at once;
// a change made from inside a callback (on the interrupt thread) must not wait for itself.
struct SlowCallback {
    Event entered{Event::Reset::Manual};
    Event release{Event::Reset::Manual};
    std::atomic<bool> finished{false};
    std::atomic<bool> reregisteredInside{false};

    static int hold(int32_t, u32, void* self)
    {
        auto* slow = static_cast<SlowCallback*>(self);
        slow->entered.set();
        slow->release.wait(kNoHangMs);
        slow->finished.store(true);
        return 0;
    }
    static int reregister(int32_t tolmNum, u32, void* self)
    {
        auto* slow = static_cast<SlowCallback*>(self);
        tolmSetIrqHandler(tolmNum, &SlowCallback::reregister, 0, 0, nullptr);
        slow->reregisteredInside.store(true);
        slow->entered.set();
        return 0;
    }
};

TEST_F(Interrupts, HandlerChangeWaitsForTheCallbackInFlight)
{
    start();
    SlowCallback slow;
    captureStdout([&] { tolmSetIrqHandler(1, &SlowCallback::hold, 0x10, 0, &slow); });
    driver->setSourceLevel(0, kPageActive, true);
    ASSERT_TRUE(slow.entered.wait(kNoHangMs));
    // Released once this thread sleeps in the change, so the change has to wait for the callback to end.
    const pid_t changer = testsupport::currentThreadId();
    std::thread releaser([&] {
        EXPECT_TRUE(testsupport::waitUntilParked(changer));
        slow.release.set();
    });
    captureStdout([&] { tolmSetIrqHandler(1, &SlowCallback::hold, 0, 0, nullptr); });
    EXPECT_TRUE(slow.finished.load());
    releaser.join();
}

TEST_F(Interrupts, HandlerChangeFromInsideTheCallbackDoesNotWaitForItself)
{
    start();
    SlowCallback slow;
    captureStdout([&] { tolmSetIrqHandler(1, &SlowCallback::reregister, 0x10, 0, &slow); });
    driver->setSourceLevel(0, kPageActive, true);
    ASSERT_TRUE(slow.entered.wait(kNoHangMs));
    EXPECT_TRUE(slow.reregisteredInside.load());
}

TEST_F(Interrupts, WaitReturnsAtOnceWhenTheLevelIsThere)
{
    start();
    driver->setSourceLevel(0, kPageActive, true);
    driver->clearRequestLog();
    EXPECT_EQ(tolmWaitForPageActive(1, true, 100), tolmSuccess);
    EXPECT_TRUE(maskRequests().empty());
}

TEST_F(Interrupts, WaitTimesOutAndWithdrawsItsMask)
{
    CTolm& b = start();
    driver->clearRequestLog();
    EXPECT_EQ(tolmWaitForPageActive(1, true, 100), tolmWaitTimeout);
    EXPECT_EQ(b.irqRisingInternal.load(), 0u);
    auto masks = maskRequests();
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].data, (std::vector<std::uint32_t>{0x10, 0}));
    EXPECT_EQ(masks[1].data, (std::vector<std::uint32_t>{0, 0}));
    auto writes = requests(sim::RequestKind::WriteRegs, 0);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].address, 0x10010u);
}

TEST_F(Interrupts, WaitEndsOnTheEdge)
{
    CTolm& b = start();
    driver->setSourceLevel(0, kDmaUnderRun, true);
    driver->clearRequestLog();
    std::thread hardware([&] {
        // Drop the level once the wait has armed its falling edge.
        while (b.irqFallingInternal.load() == 0 || maskRequests().empty())
            std::this_thread::yield();
        driver->setSourceLevel(0, kDmaUnderRun, false);
    });
    EXPECT_EQ(tolmWaitForDmaUnderRun(1, false, static_cast<int>(kNoHangMs)), tolmSuccess);
    hardware.join();
    EXPECT_EQ(b.irqFallingInternal.load(), 0u);
    auto writes = requests(sim::RequestKind::WriteRegs, 0);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].address, 0x10014u);
}

TEST_F(Interrupts, CloseEndsTheThreadWithoutCallingBack)
{
    start();
    captureStdout([&] { tolmSetIrqHandler(1, &CallbackLog::record, 0x10, 0x10, &log); });
    captureStdout([] { EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess); });
    EXPECT_EQ(driver->pendingRequests(0), 0);
    driver->setSourceLevel(0, kPageActive, true);
    EXPECT_EQ(log.count(), 0u);
}

// An idle board's thread sleeps until its interrupt or its stop, not in slices of the clock: a stop without a close
// (the device still open) ends its wait at once, also when the clock stands still.
TEST_F(Interrupts, AStopWithoutACloseEndsTheIdleThreadsWait)
{
    holdClock();
    CTolm& board = start();
    board.requestThreadsStop();
    // The clock stands still, so the guard against a hang is in real time.
    std::promise<void> joined;
    std::thread joiner([&] {
        board.joinThreads();
        joined.set_value();
    });
    const bool ended = joined.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        tolmCloseBoard(0); // aborts the notification, which frees the joiner
    joiner.join();
    EXPECT_TRUE(ended) << "the interrupt thread still waits after its stop";
    EXPECT_EQ(driver->pendingRequests(0), 0) << "the stop cancels the outstanding notification";
}

TEST_F(Interrupts, NotificationThatCannotBeIssuedDoesNotSpinOrHangClose)
{
    start();
    sim::FaultRule rule;
    rule.board = 0;
    rule.kind = sim::RequestKind::IrqNotify;
    rule.count = -1;
    driver->addFault(rule);
    // The pending notification completes and the next ones fail at once.
    driver->setSourceLevel(0, kPageActive, true);
    captureStdout([] { EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess); });
    EXPECT_EQ(driver->pendingRequests(0), 0);
}

TEST_F(Interrupts, RepeatedInitialisationAndCloseLeaveNothingBehind)
{
    installChain(3);
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(init(), tolmSuccess) << "cycle " << cycle;
        captureStdout([] { ASSERT_EQ(tolmCloseAllBoards(), tolmSuccess); });
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(driver->pendingRequests(i), 0) << "cycle " << cycle;
    }
}

} // namespace
} // namespace tolm::test
