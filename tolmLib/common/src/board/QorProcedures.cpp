// The ink-delivery unit's timed procedures: the first ink fill with air purges, ink removal, and the
// manifold, jet-stack and recovery purges. They block the calling thread for their whole run.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/QorControl.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "tolmapi.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace tolm;

namespace {
// Solenoid pulses in 0.96 us ticks.
constexpr std::uint32_t kFillFluidPulse = 3125000;        // 3 s
constexpr std::uint32_t kFillPressurePulse = 2604166;     // 2.5 s
constexpr std::uint32_t kRemovalFluidPulse = 16145834;    // 15.5 s
constexpr std::uint32_t kRemovalPressurePulse = 15625000; // 15 s
constexpr std::uint32_t kManifoldFluidPulse = 4687500;    // 4.5 s
constexpr std::uint32_t kManifoldPressurePulse = 4166666; // 4 s
constexpr std::uint32_t kJetstackPressurePulse = 2343750; // 2.25 s
constexpr std::int64_t kBetweenSolenoidsMs = 250;

void sleepMs(std::int64_t ms)
{
    wax::Clock::instance().sleepMs(ms);
}

// Head count of a purge: the configured one, or the heads named by bits 0-3 of a positive mask; 0 when a
// positive mask names none (there are no settings for that).
std::uint32_t purgeHeadCount(const CTolm& board, int hdMask)
{
    // Only the number of set bits counts, not which heads they name: 0x1 and 0x8 both give 1, 0x5
    // gives 2, and 0x10 is masked away to 0. Zero and negative masks fall through to the
    // configured count.
    if (hdMask > 0)
        return static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(hdMask) & 0xFu));
    return board.qor.headCount;
}

// Switches the unit on; both writes must pass.
TolmStatus runUnit(int tolmNum, bool clearFillControl)
{
    // The fill and removal procedures clear the fill control before the unit runs; the purges
    // leave it as it is. The test relies on success being zero, so any other status returns before
    // the run command is written.
    if (clearFillControl)
        if (TolmStatus status = qor::write(tolmNum, qor::kInkFillControl, 0))
            return status;
    return qor::write(tolmNum, qor::kUnitControl, qor::kUnitRun);
}

// Zero is a valid argument and means no recovery pause; only a negative one selects the stored
// time, so -1 with 20 stored seconds gives 20000 ms. The value is widened to 64 bits before the
// multiplication, which could overflow an int.
std::int64_t recoveryMs(int argumentSeconds, std::uint32_t storedSeconds)
{
    return (argumentSeconds >= 0 ? std::int64_t{argumentSeconds} : std::int64_t{storedSeconds}) * 1000;
}

// Stops the unit, switches it on again, sets the pressure and pulses the solenoids once per air
// purge. The waits add up to 30 s, 13 s per purge and a final 10 s, so three purges take at least
// 79 s.
TolmStatus initialFill(int tolmNum, u32* unitStatus, int pascals, int airPurgeCount)
{
    if (TolmStatus status = tolmQORStop(tolmNum, unitStatus))
        return status;
    if (TolmStatus status = runUnit(tolmNum, true))
        return status;
    // The result is kept, not tested here: the purges go ahead and a pressure failure is reported
    // at the end. A failed solenoid write in the loop returns its own status instead.
    const TolmStatus pressure = tolmQORSetPurgePressureWithTimeout(tolmNum, pascals, 0);
    std::printf("%d pascals purge pressure, waiting 30 seconds\n", pascals);
    sleepMs(30000);
    if (airPurgeCount < 1) {
        if (pressure == tolmSuccess)
            sleepMs(10000);
        return pressure;
    }
    for (int n = 1; n <= airPurgeCount; ++n) {
        std::printf(" air purge #%d\n", n);
        std::printf("opening fluid solenoid for 3 seconds...\n");
        if (TolmStatus status = qor::write(tolmNum, qor::kFluidSolenoidOnTime, kFillFluidPulse))
            return status;
        sleepMs(kBetweenSolenoidsMs);
        std::printf("opening pressure solenoid for 2.5 seconds...\n");
        if (TolmStatus status = qor::write(tolmNum, qor::kPressureSolenoidOnTime, kFillPressurePulse))
            return status;
        // Counted from the fluid write, pressure opens at 0.25 s and closes at 2.75 s, and fluid
        // closes at 3 s. This wait reaches 3 s, so neither pulse is still running when the next
        // purge writes its on-times.
        sleepMs(2750);
        std::printf("solenoids should be closd now, waiting 10 seconds...\n");
        sleepMs(10000);
    }
    sleepMs(10000);
    // The purges ran, but a purge pressure that was never set is still a failed fill.
    return pressure;
}

TolmStatus removeInk(int tolmNum, u32* unitStatus, int pascals, int pressureTimeoutSeconds)
{
    if (TolmStatus status = tolmQORStop(tolmNum, unitStatus))
        return status;
    if (TolmStatus status = runUnit(tolmNum, true))
        return status;
    // Unlike in the first fill, a pressure that cannot be set ends the procedure here, before
    // either solenoid opens.
    if (TolmStatus status = tolmQORSetPurgePressureWithTimeout(tolmNum, pascals, pressureTimeoutSeconds))
        return status;
    if (TolmStatus status = qor::write(tolmNum, qor::kFluidSolenoidOnTime, kRemovalFluidPulse))
        return status;
    sleepMs(kBetweenSolenoidsMs);
    const TolmStatus status = qor::write(tolmNum, qor::kPressureSolenoidOnTime, kRemovalPressurePulse);
    if (status == tolmSuccess)
        sleepMs(15000);
    return status;
}

// Works with the settings stored at index element. A count of zero or less opens no solenoid, yet
// still switches the unit on, sets the pressure and returns success.
TolmStatus manifoldPurge(int tolmNum, const QorSettings& s, std::size_t element, int count, int recoverySeconds)
{
    if (TolmStatus status = tolmQORTurnOffSolenoids(tolmNum))
        return status;
    if (TolmStatus status = runUnit(tolmNum, false))
        return status;
    if (TolmStatus status =
            tolmQORSetPurgePressureWithTimeout(tolmNum, static_cast<int>(s.manifoldPurgePascals[element]),
                                               static_cast<int>(s.manifoldPurgePressureTimeoutSeconds[element])))
        return status;
    for (int i = 0; i < count; ++i) {
        if (TolmStatus status = qor::write(tolmNum, qor::kFluidSolenoidOnTime, kManifoldFluidPulse))
            return status;
        sleepMs(kBetweenSolenoidsMs);
        if (TolmStatus status = qor::write(tolmNum, qor::kPressureSolenoidOnTime, kManifoldPressurePulse))
            return status;
        // With the 0.25 s above this makes up the 4.5 s fluid pulse, so the recovery time starts
        // once both pulses are over.
        sleepMs(4250);
        sleepMs(recoveryMs(recoverySeconds, s.purgeRecoveryTimeSeconds[element]));
    }
    return tolmSuccess;
}

// Pulses only the pressure solenoid, unlike the manifold purge, so there is no offset between two
// pulses and the wait equals the 2.25 s pulse.
TolmStatus jetstackPurge(int tolmNum, const QorSettings& s, std::size_t element, int count, int recoverySeconds)
{
    if (TolmStatus status = tolmQORTurnOffSolenoids(tolmNum))
        return status;
    if (TolmStatus status = runUnit(tolmNum, false))
        return status;
    if (TolmStatus status =
            tolmQORSetPurgePressureWithTimeout(tolmNum, static_cast<int>(s.jetstackPurgePascals[element]),
                                               static_cast<int>(s.jetstackPurgePressureTimeoutSeconds[element])))
        return status;
    for (int i = 0; i < count; ++i) {
        if (TolmStatus status = qor::write(tolmNum, qor::kPressureSolenoidOnTime, kJetstackPressurePulse))
            return status;
        sleepMs(2250);
        sleepMs(recoveryMs(recoverySeconds, s.purgeRecoveryTimeSeconds[element]));
    }
    return tolmSuccess;
}

enum class PurgeKind { Manifold, Jetstack };

// A manifold or jet-stack purge with its checks and its ending: the status read, and for the jet-stack purge
// the manifold pressure back.
TolmStatus purge(PurgeKind kind, int tolmNum, u32* unitStatus, int count, int hdMask, int recoverySeconds)
{
    CTolm* board = qor::initializedBoard(tolmNum);
    if (!board)
        return tolmFailure;
    const std::uint32_t heads = purgeHeadCount(*board, hdMask);
    // A mask gives at most 4, so a larger number can only come from the configured count. The
    // limit keeps element within 0 to 3: mask 0x3 names two heads and selects element 1.
    if (heads < 1 || heads > 4)
        return tolmFailure;
    // A copy, because the run blocks for a long time: the purge and the pressure set afterwards
    // use the same values even if the board's settings change meanwhile.
    const QorSettings settings = board->qor;
    const std::size_t element = heads - 1;
    const TolmStatus status = kind == PurgeKind::Manifold
                                  ? manifoldPurge(tolmNum, settings, element, count, recoverySeconds)
                                  : jetstackPurge(tolmNum, settings, element, count, recoverySeconds);
    // Runs after a failed purge too. Neither this read nor the pressure write below alters the
    // returned status, which is the purge's own.
    qor::readUnitStatus(tolmNum, unitStatus);
    if (kind == PurgeKind::Jetstack)
        tolmQORSetPurgePressureWithTimeout(tolmNum, static_cast<int>(settings.manifoldPurgePascals[element]), 0);
    return status;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmQORInitialInkFill(int tolmNum, u32* unitStatus, int inkFillPressurePascals,
                                                     int airPurgeCount, int inkFillPressureTimeoutSeconds,
                                                     int inkFillTimeoutSeconds)
{
    ExportFrame frame("tolmQORInitialInkFill", ExportFrame::Echo::No, "%d, %p, %d, %d, %d, %d", tolmNum,
                      static_cast<void*>(unitStatus), inkFillPressurePascals, airPurgeCount,
                      inkFillPressureTimeoutSeconds, inkFillTimeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        if (!qor::initializedBoard(tolmNum))
            return tolmFailure;
        const TolmStatus status = initialFill(tolmNum, unitStatus, inkFillPressurePascals, airPurgeCount);
        // The status is read before the fill stop, so it describes the unit as the procedure left
        // it. Both calls also run after a failure, since a solenoid write can fail with the unit
        // already switched on.
        qor::readUnitStatus(tolmNum, unitStatus);
        tolmQORInkFillStop(tolmNum);
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmQORRemoveInk(int tolmNum, u32* unitStatus, int inkFillPressurePascals,
                                                int inkFillPressureTimeoutSeconds)
{
    ExportFrame frame("tolmQORRemoveInk", ExportFrame::Echo::No, "%d %p %d %d", tolmNum, static_cast<void*>(unitStatus),
                      inkFillPressurePascals, inkFillPressureTimeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        if (!qor::initializedBoard(tolmNum))
            return tolmFailure;
        const TolmStatus status = removeInk(tolmNum, unitStatus, inkFillPressurePascals, inkFillPressureTimeoutSeconds);
        qor::readUnitStatus(tolmNum, unitStatus);
        tolmQORInkFillStop(tolmNum);
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmQORRunManifoldPurge(int tolmNum, u32* unitStatus, int count, int hdMask,
                                                       int purgeRecoveryTimeSeconds)
{
    ExportFrame frame("tolmQORRunManifoldPurge", ExportFrame::Echo::No, "%d, %p, %d, %d, %d", tolmNum,
                      static_cast<void*>(unitStatus), count, hdMask, purgeRecoveryTimeSeconds);
    return frame.run([&]() -> TolmStatus {
        return purge(PurgeKind::Manifold, tolmNum, unitStatus, count, hdMask, purgeRecoveryTimeSeconds);
    });
}

extern "C" TOLM_API TolmStatus tolmQORRunJetstackPurge(int tolmNum, u32* unitStatus, int count, int hdMask,
                                                       int purgeRecoveryTimeSeconds)
{
    ExportFrame frame("tolmQORRunJetstackPurge", ExportFrame::Echo::No, "%d, %p, %d, %d, %d", tolmNum,
                      static_cast<void*>(unitStatus), count, hdMask, purgeRecoveryTimeSeconds);
    return frame.run([&]() -> TolmStatus {
        return purge(PurgeKind::Jetstack, tolmNum, unitStatus, count, hdMask, purgeRecoveryTimeSeconds);
    });
}

extern "C" TOLM_API TolmStatus tolmQORRunRecoveryPurge(int tolmNum, u32* unitStatus, int countManifold,
                                                       int countJetstack, int hdMask, float processTimeHours,
                                                       int purgeRecoveryTimeSeconds)
{
    ExportFrame frame("tolmQORRunRecoveryPurge", ExportFrame::Echo::No, "%d, %p, %d, %d, %d, %g, %d", tolmNum,
                      static_cast<void*>(unitStatus), countManifold, countJetstack, hdMask,
                      static_cast<double>(processTimeHours), purgeRecoveryTimeSeconds);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = qor::initializedBoard(tolmNum);
        // An infinite time would keep the loop below going for as long as its purges succeed, and
        // NaN has no usable order against the clock.
        if (!board || !std::isfinite(processTimeHours))
            return tolmFailure;
        // Checked here although each purge checks it again: with both counts zero no purge runs,
        // and a bad mask would go unnoticed.
        const std::uint32_t heads = purgeHeadCount(*board, hdMask);
        if (heads < 1 || heads > 4)
            return tolmFailure;
        // Half an hour gives 1800000 ms. Fractions are dropped toward zero, so a tiny negative
        // time such as -0.0000001 h becomes zero and still gets one round of the loop, while a
        // clearly negative one ends after the manifold purge.
        const float durationMs = std::trunc(processTimeHours * 60.0f * 60.0f * 1000.0f);
        TolmStatus result = tolmSuccess;
        if (countManifold != 0) {
            result = tolmQORRunManifoldPurge(tolmNum, unitStatus, countManifold, hdMask, purgeRecoveryTimeSeconds);
            if (result != tolmSuccess)
                return result;
        }
        if (durationMs < 0)
            return result;
        // Elapsed time on the monotonic clock: a calendar step or a change of month neither stretches nor
        // shortens the run.
        const wax::Clock& clock = wax::Clock::instance();
        const auto duration = std::chrono::duration<double, std::milli>(durationMs);
        const auto start = clock.now();
        // The clock is tested only between rounds. A duration of zero therefore still gives one
        // round, and a purge that has begun is finished even when it overruns the duration.
        do {
            if (countJetstack != 0) {
                result = tolmQORRunJetstackPurge(tolmNum, unitStatus, countJetstack, hdMask, purgeRecoveryTimeSeconds);
                if (result != tolmSuccess)
                    return result;
            } else {
                sleepMs(1000); // nothing to run: look at the clock once a second, not in a busy loop
            }
        } while (clock.now() - start <= duration);
        return result;
    });
}
