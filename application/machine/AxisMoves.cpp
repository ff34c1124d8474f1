#include "machine/AxisMoves.h"

#include "clock/Clock.h"
#include "core/LogLine.h"
#include "machine/AxisWait.h"
#include "machine/MachineCommands.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "machine/WaitCancel.h"

#include <atomic>
#include <optional>

namespace {
constexpr std::uint8_t kMotionStatus = 0x70;
constexpr int kXMovingByte = 3;
constexpr int kYzMovingByte = 1;
constexpr int kHomingSpeed = 400;
constexpr int kNotAnsweredX = 3;

int motionStatus(int movingByte, int timeoutMs)
{
    const MachineExchange status = readMachine(machineRequest(kMotionNode, kMotionStatus), timeoutMs);
    if (!status.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(status.result));
        return kAxisNotAnswered;
    }
    return status.answer.data[static_cast<std::size_t>(movingByte)];
}

MachineExchange sendMove(std::uint8_t command, std::int32_t value)
{
    CanFrame request = machineRequest(kMotionNode, command);
    setFrameInt32(request.data.data(), value, 4);
    return commandMachine(request);
}

// The X moves share one shape: the request, then the wait when asked for.
int moveX(std::uint8_t command, std::int32_t value, bool wait, int resultWithoutWait, int notAnswered,
          const WaitCancel* cancel)
{
    const MachineExchange move = sendMove(command, value);
    if (!move.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(move.result));
        return notAnswered;
    }
    return wait ? waitXStop(cancel) : resultWithoutWait;
}

// The Y/Z status before a Z move: asked until the machine answers, as long as the wait for a stop would wait (a
// silent node is the bus's matter, no axis in motion); kAxisNotAnswered when the bus stays silent that long, is
// gone, or the wait is cancelled.
int knownYzStatus(const WaitCancel* cancel)
{
    const auto& clock = wax::Clock::instance();
    const auto deadline = clock.now() + kYzWaitRules.limit;
    for (;;) {
        const int status = motionStatus(kYzMovingByte, kMachineExchangeTimeoutMs);
        if (status != kAxisNotAnswered || !machineBus().isOpen() || clock.now() >= deadline ||
            !sleepUnlessCancelled(cancel, kYzWaitRules.pollPeriodMs))
            return status;
    }
}

// The Z move behind zMovePos and zMovePos_Wait: 1 refused, 0 nothing to do or done, 6 not answered,
// otherwise the wait's result.
int moveZ(float z, bool wait, const WaitCancel* cancel)
{
    const int yz = knownYzStatus(cancel);
    if (yz == kAxisNotAnswered)
        return kAxisNotAnswered; // the bus is named; silence is no moving axis
    if (yz != 0) {
        MLOG(QStringLiteral("z is not stop!\r\n"));
        return 1;
    }
    if (z == 0.0f)
        return 0;
    std::int32_t target = 0;
    if (!positionToInt32(z, &target)) {
        MLOG(QStringLiteral("z target is not a number"));
        return kAxisNotAnswered;
    }
    const MachineExchange move = sendMove(0x65, target);
    if (!move.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(move.result));
        return kAxisNotAnswered;
    }
    return wait ? waitYzStop(cancel) : 0;
}
} // namespace

int xIsStop()
{
    return motionStatus(kXMovingByte, kMachineExchangeTimeoutMs);
}

int yzIsStop()
{
    return motionStatus(kYzMovingByte, kMachineExchangeTimeoutMs);
}

// The motion status for a wait: kAxisBusGone when the request could not go out because the adapter is gone.
static int waitPoll(int movingByte, int timeoutMs)
{
    const int status = motionStatus(movingByte, timeoutMs);
    return status == kAxisNotAnswered && !machineBus().isOpen() ? kAxisBusGone : status;
}

int waitXStop(const WaitCancel* cancel)
{
    const AxisWaitOutcome outcome = waitForAxisStop(
        kXWaitRules, [](int timeoutMs) { return waitPoll(kXMovingByte, timeoutMs); }, cancel);
    if (outcome.stopped)
        return 0;
    if (outcome.busGone)
        MLOG(QStringLiteral("x wait ended: the machine bus is gone\n"));
    else if (outcome.cancelled)
        MLOG(QStringLiteral("x wait cancelled\n"));
    else
        MLOG(QStringLiteral("x is not stop %1\n").arg(outcome.movingReports));
    return kXWaitGaveUp;
}

int waitYzStop(const WaitCancel* cancel)
{
    const AxisWaitOutcome outcome = waitForAxisStop(
        kYzWaitRules, [](int timeoutMs) { return waitPoll(kYzMovingByte, timeoutMs); }, cancel);
    if (outcome.stopped)
        return 0;
    if (outcome.busGone)
        MLOG(QStringLiteral("wait yz ended: the machine bus is gone\r\n"));
    else if (outcome.cancelled)
        MLOG(QStringLiteral("wait yz cancelled\r\n"));
    else
        MLOG(QStringLiteral("wait yz zistop timeout\r\n"));
    return kYzWaitGaveUp;
}

namespace {
std::atomic<std::uint64_t> sweepsStarted{0};

// The print sweep's effect: X under way, or X no longer where it stood before the sweep was sent. Sent twice the
// sweep turns the carriage round, so only what the machine says decides whether it goes out again.
std::optional<bool> sweepTook(std::optional<int> stoodAt)
{
    const int moving = xIsStop();
    if (moving == kAxisNotAnswered)
        return std::nullopt;
    if (moving != 0)
        return true;
    if (!stoodAt)
        return std::nullopt;
    bool answered = false;
    const int now = getXPos(&answered);
    if (!answered)
        return std::nullopt;
    return now != *stoodAt;
}
} // namespace

bool xStartMove()
{
    bool answered = false;
    const int x = getXPos(&answered);
    const std::optional<int> stoodAt = answered ? std::optional<int>(x) : std::nullopt;
    const MachineExchange start = commandMachineOnce(machineRequest(kMotionNode, 0x83),
                                                     [stoodAt] { return sweepTook(stoodAt); });
    if (!start.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(start.result));
    else
        sweepsStarted.fetch_add(1);
    return start.answered();
}

std::uint64_t printSweepsStarted()
{
    return sweepsStarted.load();
}

bool xMovePos(int pos, bool wait, const WaitCancel* cancel)
{
    return moveX(0x86, pos, wait, 0, 1, cancel) != 0;
}

int xMoveZero(bool wait, const WaitCancel* cancel)
{
    setXSpeed(kHomingSpeed);
    return moveX(0x85, 0, wait, 1, kAxisNotAnswered, cancel);
}

int xMovePos_Wait(int pos, bool wait, const WaitCancel* cancel)
{
    return moveX(0x86, pos, wait, 0, kNotAnsweredX, cancel);
}

int xMoveZero_Wait(bool wait, const WaitCancel* cancel)
{
    setXSpeed(kHomingSpeed);
    return moveX(0x85, 0, wait, 0, kNotAnsweredX, cancel);
}

int yMovePos(float pos, bool wait, const WaitCancel* cancel)
{
    rememberYTarget(pos);
    std::int32_t target = 0;
    if (!positionToInt32(pos, &target)) {
        MLOG(QStringLiteral("y target is not a number"));
        return kAxisNotAnswered;
    }
    const MachineExchange move = sendMove(0x60, target);
    if (!move.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(move.result));
        return kAxisNotAnswered;
    }
    return wait ? waitYzStop(cancel) : 0;
}

int yMoveZero(const WaitCancel* cancel)
{
    const MachineExchange home = commandMachine(kMotionNode, 0x62);
    if (!home.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(home.result));
        return kAxisNotAnswered;
    }
    // A wait that gives up is logged by the wait; the second request goes out whatever it brought.
    waitYzStop(cancel);
    const MachineExchange done = commandMachine(kMotionNode, 0x80);
    if (!done.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(done.result));
        return kAxisNotAnswered;
    }
    return 0;
}

bool zMovePos(float z, bool wait, const WaitCancel* cancel)
{
    return moveZ(z, wait, cancel) != 0;
}

int zMovePos_Wait(float z, bool wait, const WaitCancel* cancel)
{
    return moveZ(z, wait, cancel);
}

int zMoveZero(bool wait, const WaitCancel* cancel)
{
    const MachineExchange home = commandMachine(kMotionNode, 0x63);
    if (!home.answered()) {
        MLOG(QStringLiteral("can request msg error=%1").arg(home.result));
        return kAxisNotAnswered;
    }
    if (wait)
        return waitYzStop(cancel);
    MLOG(QStringLiteral("move z zero false"));
    return 0;
}
