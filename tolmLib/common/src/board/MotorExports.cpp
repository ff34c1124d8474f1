// Exports of the motors and solenoids: register values with their unit conversions, the process-wide motor
// settings and the backlash-compensated moves.

#include "board/CTolmArray.h"
#include "board/MotorSettings.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

#include <cmath>

using namespace tolm;

namespace {
constexpr const char* kWriteCaller = "tolmWriteTolm";
constexpr const char* kReadCaller = "tolmReadTolm";

bool validMotor(int motorNumber)
{
    return motorNumber == 1 || motorNumber == 2;
}

TolmStatus traced(TolmStatus status)
{
    TraceLog::instance().exit(status);
    return status;
}

// The board, when the arguments passed their checks.
CTolm* boardIf(int tolmNum, bool argumentsValid)
{
    return argumentsValid ? lookupBoard(tolmNum) : nullptr;
}

// One register read of an untraced getter, converted; `out` becomes 0 when nothing was read.
template <class T, class Convert>
TolmStatus readConverted(int tolmNum, bool argumentsValid, std::uint32_t address, T* out, Convert convert)
{
    CTolm* board = boardIf(tolmNum, argumentsValid);
    if (!board)
        return tolmFailure;
    if (!out)
        return tolmNullPtrProvided;
    std::uint32_t value = 0;
    const TolmStatus status = board->readReg(address, value, kReadCaller);
    *out = status == tolmSuccess ? convert(value) : T{};
    return status;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetSolenoidPwmDuty(int tolmNum, int solenoid, u32 dutyPercent)
{
    TraceLog::instance().entry("tolmSetSolenoidPwmDuty", "%d, %d, %d", tolmNum, solenoid,
                               static_cast<int>(dutyPercent));
    CTolm* board = boardIf(tolmNum, solenoid >= 0 && solenoid <= 4 && dutyPercent <= 100);
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::kSolenoidDuty[solenoid], dutyPercent * 2048 / 100, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmSetSolenoidOnTime(int tolmNum, u32 solenoid, float seconds)
{
    TraceLog::instance().entry("tolmSetSolenoidOnTime", "%d, %d, %f", tolmNum, static_cast<int>(solenoid),
                               static_cast<double>(seconds));
    std::uint32_t word = 0;
    CTolm* board = boardIf(tolmNum, solenoid <= 4 && motor::onTimeWord(seconds, word));
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::kSolenoidOnTime[solenoid], word, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmGetSolenoidOnTime(int tolmNum, u32 solenoid, float* seconds)
{
    return readConverted(tolmNum, solenoid <= 4, solenoid <= 4 ? motor::kSolenoidOnTime[solenoid] : 0, seconds,
                         [](std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) * motor::kTickSeconds); });
}

extern "C" TOLM_API TolmStatus tolmSetMotorCurrent(int tolmNum, int motorNumber, float amps)
{
    TraceLog& trace = TraceLog::instance();
    trace.entry("tolmSetMotorCurrent", "%d, %d, %f", tolmNum, motorNumber, static_cast<double>(amps));
    trace.write("\n");
    std::uint32_t word = 0;
    CTolm* board = boardIf(tolmNum, validMotor(motorNumber) && amps >= 0.0f && amps <= 1.3f &&
                                        motor::currentWord(amps, word));
    if (!board)
        return traced(tolmFailure);
    motorSettings().motorCurrent = amps;
    return traced(board->writeReg(motor::reg(motorNumber, motor::kCurrent), word, "CTolm::setMotorCurrent"));
}

extern "C" TOLM_API TolmStatus tolmSetMotorStallThreshold(int tolmNum, int motorNumber, int threshold)
{
    TraceLog::instance().entry("tolmSetMotorStallThreshold", "%d, %d, %d", tolmNum, motorNumber, threshold);
    CTolm* board = boardIf(tolmNum, validMotor(motorNumber) && threshold >= 0);
    if (!board)
        return traced(tolmFailure);
    motorSettings().stallThreshold = threshold;
    return traced(board->writeReg(motor::reg(motorNumber, motor::kThreshold), static_cast<std::uint32_t>(threshold),
                                  "CTolm::setMotorStallThreshold"));
}

extern "C" TOLM_API TolmStatus tolmSetMotorVelocity(int tolmNum, int motorNumber, float stepsPerSecond)
{
    TraceLog::instance().entry("tolmSetMotorVelocity", "%d, %d, %f", tolmNum, motorNumber,
                               static_cast<double>(stepsPerSecond));
    std::uint32_t word = 0;
    CTolm* board = boardIf(tolmNum, validMotor(motorNumber) && stepsPerSecond >= -2034.5f &&
                                        stepsPerSecond <= 2034.4f && motor::velocityWord(stepsPerSecond, word));
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::reg(motorNumber, motor::kVelocity), word, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmGetMotorVelocity(int tolmNum, int motorNumber, float* stepsPerSecond)
{
    return readConverted(tolmNum, validMotor(motorNumber), motor::reg(motorNumber, motor::kVelocity), stepsPerSecond,
                         [](std::uint32_t v) {
                             return static_cast<float>(static_cast<std::int32_t>(v) * motor::kVelocityFullScale / 32767);
                         });
}

extern "C" TOLM_API TolmStatus tolmSetMotorTime(int tolmNum, int motorNumber, float seconds)
{
    TraceLog::instance().entry("tolmSetMotorTime", "%d, %d, %f", tolmNum, motorNumber, static_cast<double>(seconds));
    std::uint32_t word = 0;
    CTolm* board =
        boardIf(tolmNum, validMotor(motorNumber) && seconds >= 0.0f && motor::moveTimeWord(seconds, word));
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::reg(motorNumber, motor::kMoveTime), word, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmSetMotorPos(int tolmNum, int motorNumber, float steps)
{
    TraceLog::instance().entry("tolmSetMotorPos", "%d, %d, %f", tolmNum, motorNumber, static_cast<double>(steps));
    std::uint32_t word = 0;
    CTolm* board = boardIf(tolmNum, validMotor(motorNumber) && steps >= 0.0f && motor::positionWord(steps, word));
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::reg(motorNumber, motor::kPosition), word, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmGetMotorPos(int tolmNum, int motorNumber, float* steps)
{
    return readConverted(tolmNum, validMotor(motorNumber), motor::reg(motorNumber, motor::kPosition), steps,
                         [](std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) / 256.0); });
}

extern "C" TOLM_API TolmStatus tolmClearMotorStallCount(int tolmNum, int motorNumber)
{
    TraceLog::instance().entry("tolmClearMotorStallCount", "%d, %d", tolmNum, motorNumber);
    CTolm* board = boardIf(tolmNum, validMotor(motorNumber));
    if (!board)
        return traced(tolmFailure);
    return traced(board->writeReg(motor::reg(motorNumber, motor::kStallStatus), 0, kWriteCaller));
}

extern "C" TOLM_API TolmStatus tolmGetMotorStallCount(int tolmNum, int motorNumber, u32* count)
{
    return readConverted(tolmNum, validMotor(motorNumber), motor::reg(motorNumber, motor::kStallStatus), count,
                         [](std::uint32_t v) { return v; });
}

extern "C" TOLM_API TolmStatus tolmAdjustStitch(int tolmNum, u32 distanceUm)
{
    const auto distance = static_cast<std::int32_t>(distanceUm);
    TraceLog::instance().entry("tolmAdjustStitch", "%d, %d", tolmNum, distance);
    CTolm* board = lookupBoard(tolmNum);
    return traced(board ? board->adjustStitch(distance) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmAdjustRoll(int tolmNum, int angleUrad)
{
    TraceLog::instance().entry("tolmAdjustRoll", "%d, %d", tolmNum, angleUrad);
    CTolm* board = lookupBoard(tolmNum);
    return traced(board ? board->adjustRoll(angleUrad) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetStitchRollBacklash(int stitchBacklash, int rollBacklash)
{
    TraceLog::instance().entry("tolmSetStitchRollBacklash", "%d, %d", stitchBacklash, rollBacklash);
    motorSettings().stitchBacklash = stitchBacklash;
    motorSettings().rollBacklash = rollBacklash;
    return traced(tolmSuccess);
}

extern "C" TOLM_API TolmStatus tolmSetStitchRollScale(float stitchScale, float rollScale)
{
    TraceLog::instance().entry("tolmSetStitchRollScale", "%f, %f", static_cast<double>(stitchScale),
                               static_cast<double>(rollScale));
    // Every move divides by the scale: a scale of 0, below 0 or not a number has no meaning.
    if (!(stitchScale > 0.0f && rollScale > 0.0f && std::isfinite(stitchScale) && std::isfinite(rollScale)))
        return traced(tolmFailure);
    motorSettings().stitchScale = stitchScale;
    motorSettings().rollScale = rollScale;
    return traced(tolmSuccess);
}
