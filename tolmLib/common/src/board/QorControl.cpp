// Ink-delivery unit primitives: set-points with a time-out, ink-fill time-outs, solenoids off, ink-fill stop.

#include "board/QorControl.h"

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tolm {

namespace qor {

// Drives the ink-delivery unit through single register accesses, each of which looks the board up
// by number again, so no board pointer has to outlive a wait. The set-point functions convert a
// physical value to 1/512 units and share one helper that writes it and then polls the measured
// register until it is close enough or the rounds run out. The remaining functions write fixed or
// packed words and stop at the first failed write, leaving earlier writes in place. Callers are
// blocked during the polling, for a second or more per round.
TolmStatus write(int tolmNum, std::uint32_t address, std::uint32_t value)
{
    CTolm* board = lookupBoard(tolmNum);
    return board ? board->writeReg(address, value, "tolmWriteTolm") : tolmFailure;
}

TolmStatus read(int tolmNum, std::uint32_t address, std::uint32_t& value)
{
    CTolm* board = lookupBoard(tolmNum);
    return board ? board->readReg(address, value, "tolmReadTolm") : tolmFailure;
}

CTolm* initializedBoard(int tolmNum)
{
    CTolm* board = lookupBoard(tolmNum);
    // A board that exists but has not been configured gives null too, so callers cannot tell the
    // two cases apart.
    return board && board->qor.initialized ? board : nullptr;
}

void readUnitStatus(int tolmNum, u32* unitStatus)
{
    if (!unitStatus)
        return;
    // A failed read is reported only through the all-ones value, since the function returns no
    // status.
    std::uint32_t value = 0;
    *unitStatus = read(tolmNum, kUnitControl, value) == tolmSuccess ? value : 0xFFFFFFFFu;
}

std::int32_t truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483647 has no exact float and becomes 2147483648, the first value that does not fit, so
    // >= catches just the values too large to cast.
    if (value >= 2147483647.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace qor

namespace {

// AtLeast accepts any reading from 95 percent of the set-point upwards; Within also refuses one
// that is 5 percent or more too high.
enum class Reached { AtLeast, Within };

// Writes the set-point, then looks at the measured value once a second for `timeoutSeconds` rounds.
TolmStatus setPointWithTimeout(int tolmNum, std::uint32_t setPoint, std::uint32_t measured, std::int32_t value,
                               int timeoutSeconds, Reached reached)
{
    TraceLog& trace = TraceLog::instance();
    if (qor::write(tolmNum, setPoint, static_cast<std::uint32_t>(value)) != tolmSuccess)
        return tolmFailure;
    trace.write("\ntolmWriteTolm(%d 0x%x %d)", tolmNum, setPoint, value);
    // A zero set-point switches the quantity off, so there is nothing to wait for, and the ratio
    // below would divide by zero.
    if (value == 0)
        return tolmSuccess;
    for (int round = 0; round < timeoutSeconds; ++round) {
        // The sleep comes before the look, so even a value already at its set-point costs one
        // second, and a time-out of 10 takes about 10 seconds plus the reads.
        wax::Clock::instance().sleepMs(1000);
        std::uint32_t raw = 0;
        if (qor::read(tolmNum, measured, raw) != tolmSuccess)
            continue; // a failed look only uses up its round
        const auto now = static_cast<std::int32_t>(raw);
        trace.write("\ntolmReadTolm(%d, 0x%x) = %d", tolmNum, measured, now);
        // Both numbers are in the same register units, so the ratio needs no conversion. For a
        // set-point of 1024, AtLeast passes from 973 up and Within from 973 to 1075.
        const float ratio = static_cast<float>(now) / static_cast<float>(value);
        if (reached == Reached::AtLeast ? ratio >= 0.95f : std::fabs(1.0f - ratio) < 0.05f)
            return tolmSuccess;
    }
    // A time-out of 0 means write only and succeeds without a look. A negative one also runs no
    // round but returns tolmFailure, with the set-point already written.
    return timeoutSeconds != 0 ? tolmFailure : tolmSuccess;
}

} // namespace

TolmStatus tolmQORSetPurgePressureWithTimeout(int tolmNum, int pascals, int timeoutSeconds)
{
    ExportFrame frame("tolmQORSetPurgePressureWithTimeout", ExportFrame::Echo::No, "%d %d %d", tolmNum, pascals,
                      timeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        // Pascals become psi in 1/512 steps: 6895 Pa gives 512, which is 1 psi.
        const std::int32_t value = qor::truncated(static_cast<float>(pascals) / qor::kPascalsPerPsi * 512.0f);
        return setPointWithTimeout(tolmNum, qor::kPressureSetPoint, qor::kPressure, value, timeoutSeconds,
                                   Reached::AtLeast);
    });
}

TolmStatus tolmQORSetHeadVacuumWithTimeout(int tolmNum, int pascals, int timeoutSeconds)
{
    ExportFrame frame("tolmQORSetHeadVacuumWithTimeout", ExportFrame::Echo::No, "%d %d %d", tolmNum, pascals,
                      timeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        // Pascals become inches of water in 1/512 steps: 1000 Pa is about 4.015 inches and gives
        // 2055.
        const std::int32_t value = qor::truncated(static_cast<float>(pascals) / qor::kPascalsPerInchOfWater * 512.0f);
        return setPointWithTimeout(tolmNum, qor::kVacuumSetPoint, qor::kVacuum, value, timeoutSeconds, Reached::Within);
    });
}

TolmStatus tolmQORSetReservoirTemperatureWithTimeout(int tolmNum, float celsius, int timeoutSeconds)
{
    ExportFrame frame("tolmQORSetReservoirTemperatureWithTimeout", ExportFrame::Echo::No, "%d %g %d", tolmNum,
                      static_cast<double>(celsius), timeoutSeconds);
    return frame.run([&]() -> TolmStatus {
        // 1/512 degree steps: 100 degrees gives 51200. NaN turns into 0, which ends the call right
        // after the write.
        const std::int32_t value = qor::truncated(celsius * 512.0f);
        return setPointWithTimeout(tolmNum, qor::kTemperatureSetPoint, qor::kTemperature, value, timeoutSeconds,
                                   Reached::Within);
    });
}

TolmStatus tolmQORSetInkFillTimeouts(int tolmNum, float initialSeconds, float subsequentSeconds, int interruptMasks)
{
    ExportFrame frame("tolmQORSetInkFillTimeouts", ExportFrame::Echo::No, "%d %g %g %d", tolmNum,
                      static_cast<double>(initialSeconds), static_cast<double>(subsequentSeconds), interruptMasks);
    return frame.run([&]() -> TolmStatus {
        // Tenths of a second: the initial time in bits 31..24, the subsequent one in 23..16.
        const auto initial = static_cast<std::uint32_t>(qor::truncated(initialSeconds * 10.0f));
        // Nothing is clamped here, so each time must lie between 0 and 25.5 s to fit its byte; 30
        // s would be 300 tenths and spill into the neighbouring bits.
        const auto subsequent = static_cast<std::uint32_t>(qor::truncated(subsequentSeconds * 10.0f));
        // 12.5 s and 3 s with no masks give 0x7D1E0000. The whole register is replaced, so a mask
        // argument of 0 clears the mask bits that were set before.
        const std::uint32_t word = ((initial << 8 | subsequent) << 16) |
                                   (static_cast<std::uint32_t>(interruptMasks) & qor::kErrorBits);
        return qor::write(tolmNum, qor::kInkFillControl, word);
    });
}

TolmStatus tolmQORTurnOffSolenoids(int tolmNum)
{
    ExportFrame frame("tolmQORTurnOffSolenoids", ExportFrame::Echo::No, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        // The unit's own idle duty and the all-ones on-time that closes a solenoid.
        constexpr std::uint32_t kIdleDuty = 983, kClosed = 0xFFFFFFFF;
        const std::uint32_t writes[][2] = {{qor::kPressureSolenoidDuty, kIdleDuty},
                                           {qor::kPressureSolenoidOnTime, kClosed},
                                           {qor::kFluidSolenoidDuty, kIdleDuty},
                                           {qor::kFluidSolenoidOnTime, kClosed}};
        // Each solenoid gets its duty and then its closing on-time, the pressure solenoid first. A
        // failure ends the loop and leaves the later registers as they were.
        for (const auto& [address, value] : writes)
            if (qor::write(tolmNum, address, value) != tolmSuccess)
                return tolmFailure;
        return tolmSuccess;
    });
}

TolmStatus tolmQORInkFillStop(int tolmNum)
{
    ExportFrame frame("tolmQORInkFillStop", ExportFrame::Echo::No, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = qor::initializedBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // A configured unit has a head count of 1 to 4, so this cannot wrap below 0. The time-outs
        // are read before the writes start.
        const std::uint32_t element = board->qor.headCount - 1;
        const float initial = board->qor.initialFillTimeoutSeconds[element];
        const float subsequent = board->qor.subsequentFillTimeoutSeconds[element];
        // Pressure is removed first, then unit and pump go off, and last the fill time-outs are
        // written again with no interrupt masks. Vacuum and temperature set-points are not
        // touched.
        if (qor::write(tolmNum, qor::kPressureSetPoint, 0) != tolmSuccess ||
            qor::write(tolmNum, qor::kUnitControl, qor::kUnitStop) != tolmSuccess ||
            tolmQORSetInkFillTimeouts(tolmNum, initial, subsequent, 0) != tolmSuccess)
            return tolmFailure;
        return tolmSuccess;
    });
}

} // namespace tolm
