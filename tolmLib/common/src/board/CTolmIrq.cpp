// The board's interrupt thread and the waits on page active and DMA under-run.

#include "board/CallerCallback.h"
#include "board/CTolm.h"
#include "board/DriverAccess.h"

#include <cstdio>
#include <mutex>

namespace tolm {

namespace {
// Sources the thread always asks the driver to report: bits 4, 6, 16, 17, 24 and 25.
constexpr std::uint32_t kNotifySources = 0x3030050;
constexpr std::uint32_t kPageActiveBit = 0x10;
constexpr std::uint32_t kDmaUnderRunBit = 0x1000000;
// Pause after a notification that could not even be issued, so that a dead device does not make it spin.
constexpr std::int64_t kReissuePauseMs = 100;

bool edgeMatches(std::uint32_t status, std::uint32_t fired, std::uint32_t rising, std::uint32_t falling)
{
    return ((status & rising & fired) | (fired & falling & ~status)) != 0;
}
// Set on every board's interrupt thread: a handler change made from inside a callback must not wait for
// callbacks to finish (its own would never finish).
thread_local bool onInterruptThread = false;

} // namespace

void CTolm::startIrqThread()
{
    stopRequested_.store(false);
    stopEvent_.reset();
    irqThread_ = std::thread([this] { irqHandler(); });
}

void CTolm::requestThreadsStop()
{
    stopRequested_.store(true);
    stopEvent_.set();
    {
        // Close aborts the notification too; a stop without a close (a close that failed) must end the wait alike.
        std::lock_guard<std::mutex> lock(pendingNotifyMutex_);
        if (pendingNotify_)
            pendingNotify_->cancel();
    }
    imageTransfer.requestStop();
}

void CTolm::joinThreads()
{
    imageTransfer.join();
    if (irqThread_.joinable())
        irqThread_.join();
}

void CTolm::irqHandler()
{
    onInterruptThread = true;
    std::uint32_t status = 0; // a failed status read keeps the last value
    while (!stopRequested_.load()) {
        irqNotifySources = kNotifySources;
        irqFired = 0; // a notification that fails leaves no stale sources behind
        port::IoResult notify = tolmDriverInterruptNotifyAsynch(driverIndex, &irqNotifySources, &irqFired);
        irqDriverIndex = driverIndex;
        if (notify.systemError != port::kErrorSuccess && notify.systemError != port::kErrorIoPending) {
            if (stopRequested_.load())
                break;
            std::printf("In tolmDriverInterruptNotifyAsynch(), error %d \n", static_cast<int>(notify.systemError));
            // Nothing is pending, so nothing would complete: wait for close or retry later.
            stopEvent_.wait(kReissuePauseMs);
            continue;
        }
        std::uint32_t completion = notify.systemError;
        irqBytes = notify.bytesTransferred;
        if (notify.pending) {
            {
                // A stop requested before this is seen here, one after it cancels the wait: an idle board's
                // thread sleeps until its interrupt or its stop, without looking at the clock.
                std::lock_guard<std::mutex> lock(pendingNotifyMutex_);
                if (stopRequested_.load())
                    break; // the request is cancelled as it goes out of scope
                pendingNotify_ = notify.pending.get();
            }
            const bool completed = notify.pending->wait(-1);
            {
                std::lock_guard<std::mutex> lock(pendingNotifyMutex_);
                pendingNotify_ = nullptr;
            }
            if (!completed)
                break;
            completion = notify.pending->systemError();
            irqBytes = notify.pending->bytesTransferred();
            notify.pending.reset();
        }
        if (completion == port::kErrorOperationAborted) {
            if (stopRequested_.load())
                break; // the device was closed
            continue;  // cancelled by someone else: keep listening
        }
        if (completion != port::kErrorSuccess)
            std::printf("Error %d from GetOverlappedResult()\n", static_cast<int>(completion));

        std::uint32_t read = 0;
        if (readRegs(reg::kIrqStatus, &read, 1, "CTolm::irqHandler") == tolmSuccess)
            status = read;
        const std::uint32_t fired = irqFired;

        {
            // Held through the call, so setIrqHandler can promise that no callback still runs with the
            // user pointer it replaces.
            std::lock_guard<std::mutex> calling(irqCallbackMutex_);
            TolmIrqCallback callback = irqUserCallback.load();
            if (callback && edgeMatches(status, fired, irqRisingUser.load(), irqFallingUser.load())) {
                const CallerCallback inCallback;
                callback(tolmNum.load(), fired, irqUserData.load());
            }
        }
        const bool internalEdge = edgeMatches(status, fired, irqRisingInternal.load(), irqFallingInternal.load());
        if ((fired & kPageActiveBit) && internalEdge)
            pageActiveEvent.set();
        if ((fired & kDmaUnderRunBit) && internalEdge)
            dmaUnderRunEvent.set();
    }
}

TolmStatus CTolm::sendIrqMasks()
{
    return tolmDriverSetInterruptMask(driverIndex, irqRisingUser.load() | irqRisingInternal.load(),
                                      irqFallingUser.load() | irqFallingInternal.load());
}

void CTolm::setIrqHandler(TolmIrqCallback callback, std::uint32_t risingMask, std::uint32_t fallingMask, void* userData)
{
    // Waits for a callback in flight (its user object may be about to be released), except on an interrupt
    // thread, where the callback in flight may be the caller itself.
    std::unique_lock<std::mutex> calling(irqCallbackMutex_, std::defer_lock);
    if (!onInterruptThread)
        calling.lock();
    // Callback first, masks after: the thread never calls a callback with masks not meant for it.
    irqUserCallback.store(callback);
    irqUserData.store(userData);
    irqRisingUser.store(risingMask);
    irqFallingUser.store(fallingMask);
    sendIrqMasks();
}

TolmStatus CTolm::waitForIrqLevel(std::uint32_t bit, bool level, int timeoutMs, const char* caller)
{
    Event& event = bit == kPageActiveBit ? pageActiveEvent : dmaUnderRunEvent;
    auto atLevel = [&](std::uint32_t status) { return ((status & bit) != 0) == level; };

    event.reset();
    std::uint32_t status = 0;
    readRegs(reg::kIrqStatus, &status, 1, caller);
    if (atLevel(status))
        return tolmSuccess;

    std::uint32_t arm = bit;
    writeRegs(level ? reg::kIrqArmRising : reg::kIrqArmFalling, &arm, 1, caller);
    std::atomic<std::uint32_t>& internalMask = level ? irqRisingInternal : irqFallingInternal;
    internalMask.fetch_or(bit);
    sendIrqMasks();

    // The level may have changed between the first look and arming the edge; that edge raises no
    // interrupt, and an unlimited wait would then never end.
    TolmStatus result = tolmSuccess;
    readRegs(reg::kIrqStatus, &status, 1, caller);
    while (!atLevel(status)) {
        bool signalled = event.wait(timeoutMs < 1 ? -1 : timeoutMs);
        readRegs(reg::kIrqStatus, &status, 1, caller);
        if (!signalled) {
            result = atLevel(status) ? tolmSuccess : tolmWaitTimeout;
            break;
        }
        event.reset();
    }

    internalMask.fetch_and(~bit);
    sendIrqMasks();
    return result;
}

} // namespace tolm
