// Exports of the motors and solenoids: register values with their unit conversions, the process-wide motor
// settings and the backlash-compensated moves.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/MotorSettings.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

#include <cmath>

using namespace tolm;

namespace {
// Turns physical units into register words for two motors and five solenoids, and back again. A
// setter opens its export frame and hands tracedWrite a lambda that checks the arguments and makes
// the word; a getter goes through readConverted with a lambda for the opposite conversion.
// Register addresses are worked out before the arguments are checked, so an address only counts
// once the check has passed. Current, stall threshold, backlash and scale also go into the
// process-wide motor settings, which are not locked, so calls must be serialised by the
// application.
constexpr const char* kWriteCaller = "tolmWriteTolm";
constexpr const char* kReadCaller = "tolmReadTolm";

bool validMotor(int motorNumber)
{
    // motor::reg maps every number except 2 to motor 1's registers, so without this check a call
    // for motor 3 would reach motor 1.
    return motorNumber == 1 || motorNumber == 2;
}

// The board, when the arguments passed their checks.
CTolm* boardIf(int tolmNum, bool argumentsValid)
{
    // Bad arguments skip the lookup, so they and a missing board give the caller the same
    // tolmFailure.
    return argumentsValid ? lookupBoard(tolmNum) : nullptr;
}

// A traced register write: `value` is written when `word` gave it (the arguments' checks and conversion passed).
template <class Word>
TolmStatus tracedWrite(ExportFrame& frame, int tolmNum, std::uint32_t address, Word word,
                       const char* caller = kWriteCaller)
{
    return frame.run([&]() -> TolmStatus {
        std::uint32_t value = 0;
        // `word` runs as an argument of boardIf, so it comes before the board lookup and runs even
        // for a board that does not exist. A lambda that changes shared settings therefore has to
        // look the board up itself first.
        CTolm* board = boardIf(tolmNum, word(value));
        return board ? board->writeReg(address, value, caller) : tolmFailure;
    });
}

// An untraced getter: one register read, converted; `out` becomes 0 when nothing was read.
template <class T, class Convert>
TolmStatus readConverted(const char* name, int tolmNum, bool argumentsValid, std::uint32_t address, T* out,
                         Convert convert)
{
    return ExportFrame(name).run([&]() -> TolmStatus {
        // Bad arguments or a missing board return before `out` is looked at or changed, so a null
        // `out` together with a bad motor number gives tolmFailure, not tolmNullPtrProvided. Only
        // a failed register read sets `out` to 0.
        CTolm* board = boardIf(tolmNum, argumentsValid);
        if (!board)
            return tolmFailure;
        if (!out)
            return tolmNullPtrProvided;
        std::uint32_t value = 0;
        const TolmStatus status = board->readReg(address, value, kReadCaller);
        *out = status == tolmSuccess ? convert(value) : T{};
        return status;
    });
}

std::uint32_t onTimeRegister(u32 solenoid)
{
    // Keeps the table index in bounds, since callers ask for the address before their own check
    // has run. The 0 is never used as an address: the same test, solenoid <= 4, makes both callers
    // stop first.
    return solenoid <= 4 ? motor::kSolenoidOnTime[solenoid] : 0;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetSolenoidPwmDuty(int tolmNum, int solenoid, u32 dutyPercent)
{
    ExportFrame frame("tolmSetSolenoidPwmDuty", ExportFrame::Echo::No, "%d, %d, %d", tolmNum, solenoid,
                      static_cast<int>(dutyPercent));
    const bool valid = solenoid >= 0 && solenoid <= 4 && dutyPercent <= 100;
    // The address is picked before the lambda runs, so the index needs the check here as well as
    // in the lambda's result.
    return tracedWrite(frame, tolmNum, valid ? motor::kSolenoidDuty[solenoid] : 0, [&](std::uint32_t& value) {
        // Integer division rounds down: 100 gives 2048, 50 gives 1024 and 33 gives 675. An
        // oversized percentage may wrap here, but `valid` is then false and the word is dropped.
        value = dutyPercent * 2048 / 100;
        return valid;
    });
}

extern "C" TOLM_API TolmStatus tolmSetSolenoidOnTime(int tolmNum, u32 solenoid, float seconds)
{
    ExportFrame frame("tolmSetSolenoidOnTime", ExportFrame::Echo::No, "%d, %d, %f", tolmNum, static_cast<int>(solenoid),
                      static_cast<double>(seconds));
    // A time of 0.5 s becomes 520833 ticks. Any negative time becomes the unlimited marker instead
    // of an error, while NaN is refused.
    return tracedWrite(frame, tolmNum, onTimeRegister(solenoid),
                       [&](std::uint32_t& value) { return solenoid <= 4 && motor::onTimeWord(seconds, value); });
}

extern "C" TOLM_API TolmStatus tolmGetSolenoidOnTime(int tolmNum, u32 solenoid, float* seconds)
{
    return readConverted("tolmGetSolenoidOnTime", tolmNum, solenoid <= 4, onTimeRegister(solenoid), seconds,
                         [](std::uint32_t v) {
                             // The markers are not translated back: the unlimited word 0x40000001
                             // reads as about 1030.8 s, and the all-ones word as minus one tick.
                             return static_cast<float>(static_cast<std::int32_t>(v) * motor::kTickSeconds);
                         });
}

extern "C" TOLM_API TolmStatus tolmSetMotorCurrent(int tolmNum, int motorNumber, float amps)
{
    ExportFrame frame("tolmSetMotorCurrent", ExportFrame::Echo::No, "%d, %d, %f", tolmNum, motorNumber,
                      static_cast<double>(amps));
    TraceLog::instance().write("\n"); // this export's entry line ends with a line end
    return tracedWrite(
        frame, tolmNum, motor::reg(motorNumber, motor::kCurrent),
        [&](std::uint32_t& value) {
            // NaN fails both range comparisons, so it is refused here. 0.45 A gives the word 88.
            // The board is looked up before the shared setting changes, so a call for a missing
            // board leaves that setting alone.
            if (!(validMotor(motorNumber) && amps >= 0.0f && amps <= 1.3f && motor::currentWord(amps, value)) ||
                !lookupBoard(tolmNum))
                return false;
            // Kept for the whole process, not per motor or board, and kept even if the register
            // write that follows fails.
            motorSettings().motorCurrent = amps;
            return true;
        },
        "CTolm::setMotorCurrent");
}

extern "C" TOLM_API TolmStatus tolmSetMotorStallThreshold(int tolmNum, int motorNumber, int threshold)
{
    ExportFrame frame("tolmSetMotorStallThreshold", ExportFrame::Echo::No, "%d, %d, %d", tolmNum, motorNumber,
                      threshold);
    return tracedWrite(
        frame, tolmNum, motor::reg(motorNumber, motor::kThreshold),
        [&](std::uint32_t& value) {
            // Same order as for the current: nothing is stored until the motor, the threshold and
            // the board have all passed.
            if (!validMotor(motorNumber) || threshold < 0 || !lookupBoard(tolmNum))
                return false;
            motorSettings().stallThreshold = threshold;
            value = static_cast<std::uint32_t>(threshold);
            return true;
        },
        "CTolm::setMotorStallThreshold");
}

extern "C" TOLM_API TolmStatus tolmSetMotorVelocity(int tolmNum, int motorNumber, float stepsPerSecond)
{
    ExportFrame frame("tolmSetMotorVelocity", ExportFrame::Echo::No, "%d, %d, %f", tolmNum, motorNumber,
                      static_cast<double>(stepsPerSecond));
    return tracedWrite(frame, tolmNum, motor::reg(motorNumber, motor::kVelocity), [&](std::uint32_t& value) {
        // The limits reach the ends of the signed 16-bit range: -2034.5 truncates to -32768 and
        // 2034.4 to 32767. In between, 1000 steps/s gives 16106.
        return validMotor(motorNumber) && stepsPerSecond >= -2034.5f && stepsPerSecond <= 2034.4f &&
               motor::velocityWord(stepsPerSecond, value);
    });
}

extern "C" TOLM_API TolmStatus tolmGetMotorVelocity(int tolmNum, int motorNumber, float* stepsPerSecond)
{
    return readConverted("tolmGetMotorVelocity", tolmNum, validMotor(motorNumber),
                         motor::reg(motorNumber, motor::kVelocity), stepsPerSecond, [](std::uint32_t v) {
                             // The word is taken as signed so that reverse speeds come back
                             // negative. Truncation on the way in shows here: 1000 steps/s reads
                             // back as about 999.97.
                             return static_cast<float>(static_cast<std::int32_t>(v) * motor::kVelocityFullScale /
                                                       32767);
                         });
}

extern "C" TOLM_API TolmStatus tolmSetMotorTime(int tolmNum, int motorNumber, float seconds)
{
    ExportFrame frame("tolmSetMotorTime", ExportFrame::Echo::No, "%d, %d, %f", tolmNum, motorNumber,
                      static_cast<double>(seconds));
    return tracedWrite(frame, tolmNum, motor::reg(motorNumber, motor::kMoveTime), [&](std::uint32_t& value) {
        // The register holds ticks minus 1, so 1 s is 1041666 ticks and the word 1041665.
        return validMotor(motorNumber) && seconds >= 0.0f && motor::moveTimeWord(seconds, value);
    });
}

extern "C" TOLM_API TolmStatus tolmSetMotorPos(int tolmNum, int motorNumber, float steps)
{
    ExportFrame frame("tolmSetMotorPos", ExportFrame::Echo::No, "%d, %d, %f", tolmNum, motorNumber,
                      static_cast<double>(steps));
    return tracedWrite(frame, tolmNum, motor::reg(motorNumber, motor::kPosition), [&](std::uint32_t& value) {
        // Positions are in 1/256 steps, so 10.5 steps gives 2688. The word must fit a positive
        // signed 32-bit value, which keeps `steps` below 8388608.
        return validMotor(motorNumber) && steps >= 0.0f && motor::positionWord(steps, value);
    });
}

extern "C" TOLM_API TolmStatus tolmGetMotorPos(int tolmNum, int motorNumber, float* steps)
{
    // The getter reads the word as signed, so it can return a position below 0 although the setter
    // accepts none.
    return readConverted("tolmGetMotorPos", tolmNum, validMotor(motorNumber), motor::reg(motorNumber, motor::kPosition),
                         steps,
                         [](std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) / 256.0); });
}

extern "C" TOLM_API TolmStatus tolmClearMotorStallCount(int tolmNum, int motorNumber)
{
    ExportFrame frame("tolmClearMotorStallCount", ExportFrame::Echo::No, "%d, %d", tolmNum, motorNumber);
    return tracedWrite(frame, tolmNum, motor::reg(motorNumber, motor::kStallStatus), [&](std::uint32_t& value) {
        value = 0;
        return validMotor(motorNumber);
    });
}

extern "C" TOLM_API TolmStatus tolmGetMotorStallCount(int tolmNum, int motorNumber, u32* count)
{
    return readConverted("tolmGetMotorStallCount", tolmNum, validMotor(motorNumber),
                         motor::reg(motorNumber, motor::kStallStatus), count, [](std::uint32_t v) { return v; });
}

extern "C" TOLM_API TolmStatus tolmAdjustStitch(int tolmNum, u32 distanceUm)
{
    // The unsigned parameter carries a signed distance: 0xFFFFFFF6 means -10.
    const auto distance = static_cast<std::int32_t>(distanceUm);
    ExportFrame frame("tolmAdjustStitch", ExportFrame::Echo::No, "%d, %d", tolmNum, distance);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->adjustStitch(distance) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmAdjustRoll(int tolmNum, int angleUrad)
{
    ExportFrame frame("tolmAdjustRoll", ExportFrame::Echo::No, "%d, %d", tolmNum, angleUrad);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->adjustRoll(angleUrad) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetStitchRollBacklash(int stitchBacklash, int rollBacklash)
{
    ExportFrame frame("tolmSetStitchRollBacklash", ExportFrame::Echo::No, "%d, %d", stitchBacklash, rollBacklash);
    return frame.run([&]() -> TolmStatus {
        // No board is involved and no range is checked; both values apply to the moves of every
        // board.
        motorSettings().stitchBacklash = stitchBacklash;
        motorSettings().rollBacklash = rollBacklash;
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmSetStitchRollScale(float stitchScale, float rollScale)
{
    ExportFrame frame("tolmSetStitchRollScale", ExportFrame::Echo::No, "%f, %f", static_cast<double>(stitchScale),
                      static_cast<double>(rollScale));
    return frame.run([&]() -> TolmStatus {
        // Every move divides by the scale: a scale of 0, below 0 or not a number has no meaning.
        if (!(stitchScale > 0.0f && rollScale > 0.0f && std::isfinite(stitchScale) && std::isfinite(rollScale)))
            return tolmFailure;
        // Both scales have passed by now, so a pair with one bad value leaves the old pair in
        // place.
        motorSettings().stitchScale = stitchScale;
        motorSettings().rollScale = rollScale;
        return tolmSuccess;
    });
}
