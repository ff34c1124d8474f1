// Exports of the ink-delivery unit: configuration, start, stop, status and error clearing.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/QorControl.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "tolmapi.h"

#include <cmath>
#include <cstdio>

using namespace tolm;

namespace {
// Takes the ink-delivery unit from configuration through start and stop, and reports its state.
// Configuring fills the board's `qor` settings and marks them initialized; start, stop, error
// clearing and the ink-fill and purge settings refuse a unit without that mark, while the status
// export does not need it. Fill and purge values are stored per head count, at index head count
// minus 1, and start uses the entry of the configured count. Start and stop block the caller while
// they wait, and both read the unit status at the end.
constexpr int kVacuumTimeoutSeconds = 10;
constexpr int kTemperatureTimeoutSeconds = 120;
constexpr std::int64_t kSettleMs = 3000;
constexpr std::int32_t kHeightOffsetMm = 102;
// About 1 psi and 10 psi by kPascalsPerPsi.
constexpr std::uint32_t kMinPurgePascals = 6895, kMaxPurgePascals = 68947;
// 255 tenths of a second, the most that fits the eight bits each time has in the fill control
// register.
constexpr float kMaxFillSeconds = 25.5f;

bool validHeadCount(int headCount)
{
    // The count minus 1 is used as an array index, so 0 must never get past this check.
    return headCount >= 1 && headCount <= 4;
}

float clampedFillSeconds(float seconds)
{
    // Written as a negated comparison so that NaN becomes 0, as negative times do.
    return !(seconds > 0.0f) ? 0.0f : seconds > kMaxFillSeconds ? kMaxFillSeconds : seconds;
}

// Steps 4-7 of a configuration; nonzero leaves the unit unconfigured.
TolmStatus applyConfiguration(int tolmNum, CTolm& board, int heightDeltaMM, float celsius)
{
    if (TolmStatus status = tolmQORTurnOffSolenoids(tolmNum))
        return status;
    // This call refuses a unit that is not marked initialized, which is why the caller sets the
    // mark before it comes here.
    if (TolmStatus status = tolmQORInkFillStop(tolmNum))
        return status;
    // Widened to 64 bits first, so that adding the offset cannot overflow for a very large height
    // difference.
    const std::int64_t heightMM = std::int64_t{heightDeltaMM} + kHeightOffsetMm;
    const float inches = static_cast<float>(heightMM) * qor::kInchesPerMm;
    // The allowed height depends on the restrictor. A difference of 0 mm is 102 mm or about 4.02
    // inches, which passes without a restrictor and fails with one. By this point the solenoids
    // are off and the ink fill is stopped, even if the height is then refused.
    const bool inRange = board.qor.restrictorInstalled == 0 ? inches >= 0.25f && inches <= 20.0f
                                                            : inches >= 8.0f && inches <= 60.0f;
    if (!inRange)
        return tolmFailure;
    board.qor.totalHeightMM = static_cast<std::uint32_t>(heightMM);
    // The height in inches is also the vacuum in inches of water. A difference of 400 mm gives 502
    // mm, about 19.76 inches, stored as 4922 Pa and written as 10119.
    board.qor.vacuumPascals = static_cast<std::uint32_t>(qor::truncated(inches * qor::kPascalsPerInchOfWater));
    if (qor::write(tolmNum, qor::kVacuumSetPoint, static_cast<std::uint32_t>(qor::truncated(inches * 512.0f))))
        return tolmFailure;
    // The temperature is stored and written without a range check.
    board.qor.reservoirTemperatureCelcius = celsius;
    if (qor::write(tolmNum, qor::kTemperatureSetPoint, static_cast<std::uint32_t>(qor::truncated(celsius * 512.0f))))
        return tolmFailure;
    return tolmSuccess;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmQORConfigure(int tolmNum, int hdToQorHeightDeltaMM,
                                                float reservoirTemperatureCelcius, int headCount,
                                                int restrictorInstalled, int interruptMasks)
{
    ExportFrame frame("tolmQORConfigure", ExportFrame::Echo::No, "%d, %d, %g, %d, %d, %d", tolmNum,
                      hdToQorHeightDeltaMM, static_cast<double>(reservoirTemperatureCelcius), headCount,
                      restrictorInstalled, interruptMasks);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // Runs before the head count is checked, so it takes effect even when the call is then
        // refused.
        board->setQORDefaults();
        if (!validHeadCount(headCount))
            return tolmFailure;
        board->qor.headCount = static_cast<std::uint32_t>(headCount);
        board->qor.interruptMasks = static_cast<std::uint32_t>(interruptMasks) & qor::kErrorBits;
        board->qor.restrictorInstalled = static_cast<std::uint32_t>(restrictorInstalled);
        // Set early because tolmQORInkFillStop, one of the steps below, works only on an
        // initialized unit. The head count must already be stored, as that function takes its
        // index from it.
        board->qor.initialized = 1;
        const TolmStatus status = applyConfiguration(tolmNum, *board, hdToQorHeightDeltaMM,
                                                     reservoirTemperatureCelcius);
        // A unit whose set-points were not all written is not configured, whichever step failed.
        if (status != tolmSuccess) {
            // The steps find the board by number each time, and so does this: if the board has
            // gone in the meantime there is no mark left to clear.
            if (CTolm* again = lookupBoard(tolmNum))
                again->qor.initialized = 0;
        }
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmQORConfigureInkFill(int tolmNum, int headCount, float initialFillTimeoutSeconds,
                                                       float subsequentFillTimeoutSeconds)
{
    ExportFrame frame("tolmQORConfigureInkFill", ExportFrame::Echo::No, "%d, %d, %g, %g", tolmNum, headCount,
                      static_cast<double>(initialFillTimeoutSeconds),
                      static_cast<double>(subsequentFillTimeoutSeconds));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = qor::initializedBoard(tolmNum);
        if (!board || !validHeadCount(headCount))
            return tolmFailure;
        // Times out of range are brought to the nearest limit without an error: 30 s is stored as
        // 25.5 s.
        const float initial = clampedFillSeconds(initialFillTimeoutSeconds);
        const float subsequent = clampedFillSeconds(subsequentFillTimeoutSeconds);
        const auto element = static_cast<std::size_t>(headCount - 1);
        board->qor.initialFillTimeoutSeconds[element] = initial;
        board->qor.subsequentFillTimeoutSeconds[element] = subsequent;
        // Values for another head count are only stored. The register holds the time-outs of the
        // configured count, so it is written only when the two match.
        if (static_cast<std::uint32_t>(headCount) != board->qor.headCount)
            return tolmSuccess;
        // Passes no interrupt masks, which clears those in the register; tolmQORStart writes the
        // configured masks again.
        return tolmQORSetInkFillTimeouts(tolmNum, initial, subsequent, 0);
    });
}

extern "C" TOLM_API TolmStatus tolmQORConfigurePurge(int tolmNum, int headCount, int manifoldPurgePressurePascals,
                                                     int jetstackPurgePressurePascals, int purgeRecoveryTimeSeconds,
                                                     int manifoldPurgePressureTimeoutSeconds,
                                                     int jetstackPurgePressureTimeoutSeconds)
{
    ExportFrame frame("tolmQORConfigurePurge", ExportFrame::Echo::No, "%d, %d, %d, %d, %d, %d, %d", tolmNum, headCount,
                      manifoldPurgePressurePascals, jetstackPurgePressurePascals, purgeRecoveryTimeSeconds,
                      manifoldPurgePressureTimeoutSeconds, jetstackPurgePressureTimeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = qor::initializedBoard(tolmNum);
        if (!board || !validHeadCount(headCount))
            return tolmFailure;
        TolmStatus result = tolmSuccess;
        // A pressure out of range is stored at the limit, yet the call reports failure: 5000 Pa
        // stores 6895 and returns tolmFailure. The limits are cast to int so that a negative
        // pressure counts as too low and not as a huge unsigned number.
        auto clamped = [&](int pascals) {
            if (pascals < static_cast<int>(kMinPurgePascals)) {
                result = tolmFailure;
                return kMinPurgePascals;
            }
            if (pascals > static_cast<int>(kMaxPurgePascals)) {
                result = tolmFailure;
                return kMaxPurgePascals;
            }
            return static_cast<std::uint32_t>(pascals);
        };
        const auto element = static_cast<std::size_t>(headCount - 1);
        board->qor.manifoldPurgePascals[element] = clamped(manifoldPurgePressurePascals);
        board->qor.jetstackPurgePascals[element] = clamped(jetstackPurgePressurePascals);
        // This time and the two time-outs below are stored as given, even when a pressure was out
        // of range.
        board->qor.purgeRecoveryTimeSeconds[element] = static_cast<std::uint32_t>(purgeRecoveryTimeSeconds);
        board->qor.manifoldPurgePressureTimeoutSeconds[element] = static_cast<std::uint32_t>(
            manifoldPurgePressureTimeoutSeconds);
        board->qor.jetstackPurgePressureTimeoutSeconds[element] = static_cast<std::uint32_t>(
            jetstackPurgePressureTimeoutSeconds);
        // No register has been written: a manifold pressure takes effect when the unit is next
        // started with this head count.
        return result;
    });
}

namespace {
// Steps 1-5 of a start; the first failure ends it.
TolmStatus startUnit(int tolmNum, const QorSettings& s)
{
    const std::size_t element = s.headCount - 1;
    if (TolmStatus status = tolmQORTurnOffSolenoids(tolmNum))
        return status;
    // With a time-out of 0 these three calls only write the set-points, so that they are in place
    // before the unit is switched on. Their results are not looked at here, because the waits
    // further down write the same values again and do check.
    tolmQORSetHeadVacuumWithTimeout(tolmNum, static_cast<int>(s.vacuumPascals), 0);
    tolmQORSetReservoirTemperatureWithTimeout(tolmNum, s.reservoirTemperatureCelcius, 0);
    tolmQORSetPurgePressureWithTimeout(tolmNum, static_cast<int>(s.manifoldPurgePascals[element]), 0);
    if (TolmStatus status = tolmQORSetInkFillTimeouts(tolmNum, s.initialFillTimeoutSeconds[element],
                                                      s.subsequentFillTimeoutSeconds[element],
                                                      static_cast<int>(s.interruptMasks)))
        return status;
    // Switches unit and pump on and clears old errors. It has to come before the waits, which
    // watch the measured values approach their set-points.
    if (TolmStatus status = qor::write(tolmNum, qor::kUnitControl, qor::kUnitRun))
        return status;
    // Vacuum is awaited first, then temperature, then pressure. Each wait must succeed before the
    // next begins, so the longest start adds up all three time-outs.
    if (tolmQORSetHeadVacuumWithTimeout(tolmNum, static_cast<int>(s.vacuumPascals), kVacuumTimeoutSeconds)) {
        std::printf("vacuum not at setpoint, timeout...\n");
        return tolmFailure;
    }
    std::printf("\nvacuum at setpoint... \n");
    if (tolmQORSetReservoirTemperatureWithTimeout(tolmNum, s.reservoirTemperatureCelcius, kTemperatureTimeoutSeconds)) {
        std::printf("reservoir temperature not at setpoint, timeout...\n");
        return tolmFailure;
    }
    // A set-point of 0 passes the wait above without any measurement, so there is no reached
    // temperature to announce.
    if (s.reservoirTemperatureCelcius > 0.0f)
        std::printf("reservoir temperature at setpoint... \n");
    // The time-out comes from the purge configuration. If it is 0, the set-point is only written
    // again and counts as reached.
    if (tolmQORSetPurgePressureWithTimeout(tolmNum, static_cast<int>(s.manifoldPurgePascals[element]),
                                           static_cast<int>(s.manifoldPurgePressureTimeoutSeconds[element]))) {
        std::printf("pressure below setpoint, timeout...\n");
        return tolmFailure;
    }
    std::printf("pressure at or above setpoint...\n");
    return tolmSuccess;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmQORStart(int tolmNum, u32* unitStatus)
{
    ExportFrame frame("tolmQORStart", ExportFrame::Echo::No, "%d %p", tolmNum, static_cast<void*>(unitStatus));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = qor::initializedBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // A copy, so the values stay the same through a start that can take more than two minutes,
        // and nothing in it points into the board.
        const QorSettings settings = board->qor;
        const TolmStatus status = startUnit(tolmNum, settings);
        // A good start still waits for the unit to settle. After a failed one the ink fill is
        // stopped, and the result of that stop is dropped so that the caller gets the status of
        // the start itself.
        if (status == tolmSuccess)
            wax::Clock::instance().sleepMs(kSettleMs);
        else
            tolmQORInkFillStop(tolmNum);
        // Done after success and failure alike. A failed read shows only as all ones in
        // `unitStatus` and does not change the returned status.
        qor::readUnitStatus(tolmNum, unitStatus);
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmQORStop(int tolmNum, u32* unitStatus)
{
    ExportFrame frame("tolmQORStop", ExportFrame::Echo::No, "%d %p", tolmNum, static_cast<void*>(unitStatus));
    return frame.run([&]() -> TolmStatus {
        // After this check the caller's `unitStatus` is filled on every path; when the check fails
        // it is left unchanged.
        if (!qor::initializedBoard(tolmNum))
            return tolmFailure;
        TolmStatus status = tolmQORTurnOffSolenoids(tolmNum);
        // Unit and pump go off before the set-points drop to 0.
        const std::uint32_t writes[][2] = {{qor::kUnitControl, qor::kUnitStop},
                                           {qor::kVacuumSetPoint, 0},
                                           {qor::kTemperatureSetPoint, 0},
                                           {qor::kPressureSetPoint, 0}};
        // After the first failure, including one from the solenoids above, the remaining writes
        // are skipped and that status is kept.
        for (const auto& [address, value] : writes)
            if (status == tolmSuccess)
                status = qor::write(tolmNum, address, value);
        if (status == tolmSuccess)
            wax::Clock::instance().sleepMs(kSettleMs);
        qor::readUnitStatus(tolmNum, unitStatus);
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmQORStatus(int tolmNum, u32* unitStatus, u32* fillControl, int32_t* vacuumPascals,
                                             int32_t* pressurePascals, float* reservoirTemperatureCelcius,
                                             int32_t* vacuumSetpointPascals, int32_t* pressureSetpointPascals,
                                             float* reservoirTemperatureSetpointCelcius, QorSettings* settings)
{
    ExportFrame frame("tolmQORStatus", ExportFrame::Echo::No, "%d, %p, %p, %p, %p, %p, %p, %p, %p, %p", tolmNum,
                      static_cast<void*>(unitStatus), static_cast<void*>(fillControl),
                      static_cast<void*>(vacuumPascals), static_cast<void*>(pressurePascals),
                      static_cast<void*>(reservoirTemperatureCelcius), static_cast<void*>(vacuumSetpointPascals),
                      static_cast<void*>(pressureSetpointPascals),
                      static_cast<void*>(reservoirTemperatureSetpointCelcius), static_cast<void*>(settings));
    return frame.run([&]() -> TolmStatus {
        // Every output reads "unknown" until its register has been read.
        for (u32* out : {unitStatus, fillControl})
            if (out)
                *out = 0xFFFFFFFFu;
        for (int32_t* out : {vacuumPascals, pressurePascals, vacuumSetpointPascals, pressureSetpointPascals})
            if (out)
                *out = -1;
        for (float* out : {reservoirTemperatureCelcius, reservoirTemperatureSetpointCelcius})
            if (out)
                *out = -1.0f;
        // Marks the settings as not valid in case no board is found; the other fields keep what
        // the caller had in them.
        if (settings)
            settings->initialized = 0;
        // Only the board has to exist, so the registers of an unconfigured unit can be read as
        // well.
        if (!lookupBoard(tolmNum))
            return tolmFailure;

        TolmStatus result = tolmSuccess;
        // A null output is skipped without a register access. A failed read leaves the "unknown"
        // value in its output and makes the whole call fail, but the other registers are still
        // read.
        auto readInto = [&](auto* out, std::uint32_t address, auto convert) {
            if (!out)
                return;
            std::uint32_t raw = 0;
            if (qor::read(tolmNum, address, raw) != tolmSuccess) {
                result = tolmFailure;
                return;
            }
            *out = convert(static_cast<std::int32_t>(raw));
        };
        auto asRead = [](std::int32_t raw) { return static_cast<u32>(raw); };
        auto vacuum = [](std::int32_t raw) {
            // Adding 0.5 before truncating rounds a positive value to the nearest pascal: a raw
            // 10119 is 4922.9 Pa and gives 4923.
            return qor::truncated(static_cast<float>(raw) / 512.0f * qor::kPascalsPerInchOfWater + 0.5f);
        };
        auto pressure = [](std::int32_t raw) {
            // A raw 512 is 1 psi and gives 6895 Pa.
            return qor::truncated(static_cast<float>(raw) / 512.0f * qor::kPascalsPerPsi + 0.5f);
        };
        auto celsius = [](std::int32_t raw) { return static_cast<float>(raw) / 512.0f; };
        readInto(unitStatus, qor::kUnitControl, asRead);
        readInto(fillControl, qor::kInkFillControl, asRead);
        readInto(vacuumPascals, qor::kVacuum, vacuum);
        readInto(pressurePascals, qor::kPressure, pressure);
        readInto(reservoirTemperatureCelcius, qor::kTemperature, celsius);
        readInto(vacuumSetpointPascals, qor::kVacuumSetPoint, vacuum);
        readInto(pressureSetpointPascals, qor::kPressureSetPoint, pressure);
        readInto(reservoirTemperatureSetpointCelcius, qor::kTemperatureSetPoint, celsius);
        if (settings) {
            // Looked up again after the reads. If the board has gone by now, `settings` keeps its
            // initialized mark at 0.
            if (CTolm* board = lookupBoard(tolmNum))
                *settings = board->qor;
        }
        return result;
    });
}

extern "C" TOLM_API TolmStatus tolmQORClearErrors(int tolmNum, int clearErrorMasks)
{
    ExportFrame frame("tolmQORClearErrors", ExportFrame::Echo::No, "%d, %d", tolmNum, clearErrorMasks);
    return frame.run([&]() -> TolmStatus {
        if (!qor::initializedBoard(tolmNum))
            return tolmFailure;
        std::uint32_t value = 0;
        // The write below replaces the whole register, so the enable bits must be read first or
        // clearing an error would switch the unit off.
        if (TolmStatus status = qor::read(tolmNum, qor::kUnitControl, value))
            return status;
        // Only the two enable bits are carried over. The error bits come from the caller's mask
        // alone, since writing a set bit clears that error: reading 0xC005 with a mask of 0x004
        // writes 0xC004, which leaves error bit 0 alone.
        return qor::write(tolmNum, qor::kUnitControl,
                          (value & qor::kEnableBits) | (static_cast<std::uint32_t>(clearErrorMasks) & qor::kErrorBits));
    });
}
