/*
 * Feeds wax by reading the feeding node's status first and sending a feed request only when the
 * busy byte of the side concerned is zero. The nozzle functions look once and leave quietly when
 * the side is busy, while the valve functions can poll until it is idle and return true when
 * nothing was fed. Nothing is remembered between calls, so each decision rests on a fresh status
 * reading.
 */
#include "machine/WaxFeeding.h"

#include "core/LogLine.h"
#include "machine/MachineHooks.h"
#include "machine/MachineRequest.h"
#include "machine/WaitCancel.h"

namespace {
constexpr std::uint8_t kFeedingStatus = 0x50;
// Busy bytes of the feeding status answer.
constexpr int kSupportBusyByte = 1;
constexpr int kStructureBusyByte = 2;

bool isDataIndex(int index)
{
    return index >= 1 && index <= 7;
}

// A status request without an answer counts as busy, so a silent node gets no feed request.
bool sideIdle(int busyByte)
{
    const MachineExchange status = readMachine(kFeedingNode, kFeedingStatus);
    return status.answered() && status.answer.data[static_cast<std::size_t>(busyByte)] == 0;
}

bool waitSideIdle(int busyByte, bool wait, const WaitCancel* cancel)
{
    for (;;) {
        if (sideIdle(busyByte))
            return false;
        // The sleep comes before the look at wait, so a busy side costs up to 200 ms even for a
        // caller that does not wait. The token matters only after a busy reading: an idle side
        // returns false even when the token is already cancelled.
        if (!sleepUnlessCancelled(cancel, 200) || !wait)
            return true;
    }
}
} // namespace

bool waitStrFeedingIdle(bool wait, const WaitCancel* cancel)
{
    return waitSideIdle(kStructureBusyByte, wait, cancel);
}

bool waitSupFeedingIdle(bool wait, const WaitCancel* cancel)
{
    return waitSideIdle(kSupportBusyByte, wait, cancel);
}

void strNozzleFeedingWax(std::uint8_t head)
{
    if (!isDataIndex(head)) {
        MLOG(QStringLiteral("head %1 out of range 1..7, nothing fed").arg(head));
        return;
    }
    if (!sideIdle(kStructureBusyByte))
        return;
    // The number is the index of the data byte that is set to 1: head 2 sets data byte 2.
    const MachineExchange feed = exchangeWithMachine(kFeedingNode, 0x43, {{head, 1}});
    if (!feed.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(feed.result));
}

void supNozzleFeedingWax(std::uint8_t head)
{
    if (!isDataIndex(head)) {
        MLOG(QStringLiteral("head %1 out of range 1..7, nothing fed").arg(head));
        return;
    }
    if (!sideIdle(kSupportBusyByte))
        return;
    const MachineExchange feed = exchangeWithMachine(kFeedingNode, 0x42, {{head, 1}});
    if (!feed.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(feed.result));
}

bool strValveFeedingWax(std::uint8_t bottle, bool wait, const WaitCancel* cancel)
{
    if (!isDataIndex(bottle)) {
        MLOG(QStringLiteral("bottle %1 out of range 1..7, nothing fed").arg(bottle));
        return true;
    }
    if (waitStrFeedingIdle(wait, cancel))
        return true;
    const MachineExchange feed = exchangeWithMachine(kFeedingNode, 0x41, {{bottle, 1}});
    MLOG(feed.logText());
    if (!feed.answered())
        return true;
    return false;
}

bool supValveFeedingWax(std::uint8_t bottle, bool wait, const WaitCancel* cancel)
{
    if (!isDataIndex(bottle)) {
        MLOG(QStringLiteral("bottle %1 out of range 1..7, nothing fed").arg(bottle));
        return true;
    }
    if (waitSupFeedingIdle(wait, cancel))
        return true;
    const MachineExchange feed = exchangeWithMachine(kFeedingNode, 0x40, {{bottle, 1}});
    MLOG(feed.logText());
    if (!feed.answered())
        return true;
    notifySupportWaxFed();
    // This second wait only serves the log line. The feed request was answered, so the function
    // returns false even if the side is still busy or the wait was cancelled.
    const bool stillBusy = waitSupFeedingIdle(wait, cancel);
    MLOG(QStringLiteral("support feeding %1").arg(stillBusy ? QStringLiteral("still busy") : QStringLiteral("idle")));
    return false;
}
