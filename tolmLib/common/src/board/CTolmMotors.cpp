// Backlash-compensated head alignment moves and the stall check that follows each move.

#include "board/CTolm.h"

#include "board/MotorSettings.h"
#include "clock/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolm {

namespace {
constexpr double kMoveSpeed = 1000.0; // steps per second
// Added to each leg's computed run time, so position and stall status are read only after the
// timed move should have ended.
constexpr std::int64_t kSettleMs = 50;
constexpr std::uint32_t kStallLimit = 5;

struct Axis {
    int motor;
    const char* caller;
    // The sign names the side: a positive value makes every move end in the positive direction, a
    // negative one in the negative direction, and 0 turns compensation off.
    std::int32_t backlash;
    // Distance units per motor step. adjust() divides by it to get steps and multiplies by it to
    // print a position, so it must not be 0.
    float scale;
    int minimumFirstMove;
    const char* unit; // in the position report
};

struct Split {
    int first, second;
};

// Approaching from the wrong side, the move overshoots by the backlash and comes back, so the gears always
// take up their play in the same direction.
Split splitMove(int distance, std::int32_t backlash, int minimumFirstMove)
{
    // With backlash 20, a distance of 30 goes in one leg. A distance of 5 is on the wrong side and
    // becomes -15 then +20, so the last leg still runs forward.
    const bool wrongSide = backlash > 0 ? distance < backlash : distance > backlash;
    if (backlash == 0 || !wrongSide)
        return {distance, 0};
    const std::int64_t overshoot = std::int64_t{distance} - backlash;
    std::int64_t first = overshoot;
    // A short overshoot is stretched to the minimum and the return leg grows by the same amount,
    // so the sum stays the distance. With backlash 20, minimum 10 and distance 15, the overshoot
    // of -5 becomes -10 and the second leg 25.
    if (std::llabs(overshoot) < minimumFirstMove)
        first = overshoot < 0 ? -minimumFirstMove : minimumFirstMove;
    return {static_cast<int>(first), static_cast<int>(distance - first)};
}

// Sets current and stall threshold once, then runs each non-zero leg as a timed move: clear the
// stall status, write velocity and move time, sleep, print the position, check for a stall. It
// blocks the caller for the whole motion. With distance 0 and no backlash there is no leg, and the
// status of the threshold write is returned.
TolmStatus adjust(CTolm& board, const Axis& axis, int distance)
{
    const MotorSettings& settings = motorSettings();
    std::uint32_t current = 0;
    motor::currentWord(settings.motorCurrent, current);
    board.writeReg(motor::reg(axis.motor, motor::kCurrent), current, axis.caller);
    TolmStatus result = board.writeReg(motor::reg(axis.motor, motor::kThreshold),
                                       static_cast<std::uint32_t>(settings.stallThreshold), axis.caller);

    const Split split = splitMove(distance, axis.backlash, axis.minimumFirstMove);
    std::printf("move1: %d, move2: %d\n", split.first, split.second);
    for (const int move : {split.first, split.second}) {
        if (move == 0)
            continue;
        const double speed = move >= 0 ? kMoveSpeed : -kMoveSpeed;
        // Distance 500 at scale 0.5 is 1000 steps, so 1 second at 1000 steps per second and a
        // sleep of 1050 ms below. Direction is carried by the velocity alone, hence the absolute
        // value.
        const double seconds = std::fabs(move / static_cast<double>(axis.scale) / speed);
        std::uint32_t velocity = 0, moveTime = 0;
        motor::velocityWord(static_cast<float>(speed), velocity);
        // A move too long for its register would run for a wrapped time: it is not started at all.
        if (!motor::moveTimeWord(seconds, moveTime)) {
            std::printf("Motor %d move of %d is too long for the move-time register\n", axis.motor, move);
            return tolmFailure;
        }
        // Zeroed before each leg, so that checkForStall() judges this leg and not counts left from
        // an earlier one.
        board.writeReg(motor::reg(axis.motor, motor::kStallStatus), 0, axis.caller);
        board.writeReg(motor::reg(axis.motor, motor::kVelocity), velocity, axis.caller);
        board.writeReg(motor::reg(axis.motor, motor::kMoveTime), moveTime, axis.caller);
        wax::Clock::instance().sleepMs(static_cast<std::int64_t>(seconds * 1000 + kSettleMs));

        std::uint32_t position = 0;
        // The register holds signed 1/256 steps: 0xFFFFFF00 is -256, or -1.0 step. The value is
        // only printed, so a failed read shows 0 and does not change the result.
        const double steps = board.readReg(motor::reg(axis.motor, motor::kPosition), position, "CTolm::getMotorPos") ==
                                     tolmSuccess
                                 ? static_cast<std::int32_t>(position) / 256.0
                                 : 0.0;
        std::printf("Motor %d posSteps: %f %s: %f\n", axis.motor, steps, axis.unit, steps * axis.scale);
        result = board.checkForStall(axis.motor);
    }
    return result;
}
} // namespace

TolmStatus CTolm::adjustStitch(int distanceUm)
{
    const MotorSettings& s = motorSettings();
    return adjust(*this, {1, "CTolm::adjustStitch", s.stitchBacklash, s.stitchScale, 10, "posUm"}, distanceUm);
}

TolmStatus CTolm::adjustRoll(int angleUrad)
{
    const MotorSettings& s = motorSettings();
    return adjust(*this, {2, "CTolm::adjustRoll", s.rollBacklash, s.rollScale, 50, "posUrad"}, angleUrad);
}

// Prints every condition that holds, but returns the one furthest down the table, so the order of
// the rows is a priority. A status of 0x00010007 reports both a stall count of 7 and an open coil
// 2, and returns tolmMotorOpenDetected.
TolmStatus CTolm::checkForStall(int motorNumber)
{
    std::uint32_t status = 0;
    if (readReg(motor::reg(motorNumber, motor::kStallStatus), status, "CTolm::checkForStall") != tolmSuccess)
        return tolmFailure;
    struct Check {
        bool holds;
        const char* text;
        TolmStatus result;
    };
    const std::uint32_t count = status & 0xFFFF;
    const Check checks[] = {
        {count >= kStallLimit, ":error.......Motor stall detected, count = ", tolmMotorStallDetected},
        {(status & (1u << 19)) != 0, ":error.......Motor coil 1 short-circuit detected", tolmMotorShortDetected},
        {(status & (1u << 18)) != 0, ":error.......Motor coil 1 open-circuit detected", tolmMotorOpenDetected},
        {(status & (1u << 17)) != 0, ":error.......Motor coil 2 short-circuit detected", tolmMotorShortDetected},
        {(status & (1u << 16)) != 0, ":error.......Motor coil 2 open-circuit detected", tolmMotorOpenDetected},
    };
    TolmStatus result = tolmSuccess;
    for (std::size_t i = 0; i < std::size(checks); ++i) {
        if (!checks[i].holds)
            continue;
        // Only the stall row prints a number, so it must stay first in the table.
        if (i == 0)
            std::printf("CTolm::checkForStall%s%u\n", checks[i].text, count);
        else
            std::printf("CTolm::checkForStall%s\n", checks[i].text);
        result = checks[i].result;
    }
    return result;
}

} // namespace tolm
