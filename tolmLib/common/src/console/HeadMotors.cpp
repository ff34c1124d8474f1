// The head's stitch and roll motors (moves with backlash compensation, stall and coil checks) and its ink
// solenoids.

#include "console/Corvane.h"
#include "console/Head.h"

#include "board/CTolmArray.h"
#include "clock/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolm::console {

// What sets one motor apart from the other, so that moveMotor can serve both. backlash and
// minimumFirstMove are in the same unit as the request (um for stitch, urad for roll), because
// splitMotorMove compares them with it directly; steps come in only when the running time is
// worked out.
struct Head::MotorAxis {
    std::int32_t motor;
    std::int32_t backlash;
    std::int32_t minimumFirstMove;
    float unitsPerStep;
    // Used as a printf format by moveMotor, so it must take two integers and then two doubles, in
    // that order.
    const char* positionLabel;
};

namespace {

// Indexed by motor number minus one, so the motor must be checked as 1 or 2 first.
constexpr std::uint32_t kMotorStatus[2] = {0x30058, 0x30078};
// The stall count fills the low 16 bits and the coil faults sit just above it, so one register
// read serves both reports.
constexpr std::uint32_t kStallCountMask = 0xFFFF;
constexpr std::uint32_t kStallReportCount = 5;
constexpr std::int64_t kSettleMs = 50;

struct CoilFault {
    std::uint32_t bit;
    const char* text;
};
constexpr CoilFault kCoilFaults[] = {
    {1u << 19, "Motor coil 1 short-circuit detected"},
    {1u << 18, "Motor coil 1 open-circuit detected"},
    {1u << 17, "Motor coil 2 short-circuit detected"},
    {1u << 16, "Motor coil 2 open-circuit detected"},
};

} // namespace

// The two parts always add up to the request. With backlash 20 and minimum 10, a request of 50
// stays {50, 0}, while -30 becomes {-50, 20}. A request equal to the backlash is not split, and a
// backlash of 0 never splits.
MotorMoves splitMotorMove(std::int32_t request, std::int32_t backlash, std::int32_t minimumFirstMove)
{
    // Every move ends with a run of at least |backlash| in the direction of the backlash's sign.
    if (!((backlash > 0 && request < backlash) || (backlash < 0 && request > backlash)))
        return {request, 0};
    std::int32_t first = request - backlash;
    // A short first part is widened and the second part takes up the difference: request 15 with
    // backlash 20 gives first -5, widened to -10, then 25, which still sums to 15.
    if (std::abs(first) < minimumFirstMove)
        first = first < 0 ? -minimumFirstMove : minimumFirstMove;
    return {first, request - first};
}

float Head::adjustStitch(std::int32_t distUm, bool dontWait)
{
    const ConsoleSettings& s = corvane()->settings;
    return moveMotor({1, s.stitchBacklashUm, 10, s.stitchUmPerStep, "%d:Motor %d posSteps: %f posUm: %f\n"}, distUm,
                     dontWait);
}

float Head::adjustRoll(std::int32_t angleUrad, bool dontWait)
{
    const ConsoleSettings& s = corvane()->settings;
    return moveMotor({2, s.rollBacklashUrad, 50, s.rollUradPerStep, "%d:Motor %d posSteps: %f posUrad: %f\n"},
                     angleUrad, dontWait);
}

void Head::waitForMove(float seconds)
{
    // A time that is not a number (no velocity) must not leave the console asleep for ever.
    const std::int64_t moveMs = std::isfinite(seconds) ? static_cast<std::int64_t>(seconds * 1000.0f) : 0;
    // The settle time is added even when the move time counts as 0, so 0.5 s sleeps 550 ms.
    wax::Clock::instance().sleepMs(moveMs + kSettleMs);
}

// Returns 0 once the move has been waited for, or when there was nothing to move. With dontWait it
// returns the running time of the last part, without the settle time, and the position print and
// stall check for that part are not done here.
float Head::moveMotor(const MotorAxis& axis, std::int32_t request, bool dontWait)
{
    const char* who = axis.motor == 1 ? "Head::adjustStitch" : "Head::adjustRoll";
    if (!isMapped()) {
        printNotMapped(who);
        return 0.0f;
    }
    const ConsoleSettings& s = corvane()->settings;
    tolmSetMotorCurrent(tolmNum, axis.motor, s.motorCurrentAmps);
    tolmSetMotorStallThreshold(tolmNum, axis.motor, s.motorStallThreshold);
    const MotorMoves moves = splitMotorMove(request, axis.backlash, axis.minimumFirstMove);
    std::printf("move1: %d, move2: %d\n", moves.first, moves.second);
    std::fflush(stdout);
    const std::int32_t parts[2] = {moves.first, moves.second};
    // A second part of 0 means a single move, so dontWait then applies to the first part. Of two
    // parts the first is always waited for, since both drive the same motor.
    const int last = moves.second != 0 ? 1 : 0;
    for (int k = 0; k <= last; ++k) {
        const std::int32_t move = parts[k];
        if (move == 0)
            continue;
        // Cleared before each part, so that checkForStall afterwards reports stalls of this part
        // and not of an earlier one.
        tolmClearMotorStallCount(tolmNum, axis.motor);
        // A negative setting turns every direction round, as it always has.
        const float velocity = move < 0 ? -s.motorVelocitySteps : s.motorVelocitySteps;
        // Distance to steps to seconds: 50 um at 2.5 um per step is 20 steps, which at 10 steps
        // per second takes 2 s. The absolute value keeps the time positive whatever the direction.
        const float seconds = std::fabs(static_cast<float>(move) / axis.unitsPerStep / velocity);
        tolmSetMotorVelocity(tolmNum, axis.motor, velocity);
        tolmSetMotorTime(tolmNum, axis.motor, seconds);
        if (k == last && dontWait)
            return seconds;
        waitForMove(seconds);
        float steps = 0.0f;
        tolmGetMotorPos(tolmNum, axis.motor, &steps);
        std::printf(axis.positionLabel, tolmNum, axis.motor, static_cast<double>(steps),
                    static_cast<double>(steps * axis.unitsPerStep));
        std::fflush(stdout);
        checkForStall(axis.motor);
    }
    return 0.0f;
}

// Only prints what it finds; moveMotor carries on with its next part even after a stall or a coil
// fault.
void Head::checkForStall(std::int32_t motor)
{
    const char* who = "Head::checkForStall";
    if (!isMapped()) {
        printNotMapped(who);
        return;
    }
    CTolm* board = lookupBoard(tolmNum);
    std::uint32_t status = 0;
    // The motor test has to stand before the read, because the read indexes kMotorStatus with
    // motor - 1.
    if (!board || (motor != 1 && motor != 2) ||
        board->readRegs(kMotorStatus[motor - 1], &status, 1, "Head::checkForStall") != tolmSuccess)
        return;
    const std::uint32_t stalls = status & kStallCountMask;
    if (stalls >= kStallReportCount)
        std::printf("%s:error.......Motor stall detected, count = %u\n", who, stalls);
    for (const CoilFault& fault : kCoilFaults)
        if (status & fault.bit)
            std::printf("%s:error.......%s\n", who, fault.text);
    std::fflush(stdout);
}

TolmStatus Head::setSolenoidOnTime(std::int32_t solenoid, float seconds)
{
    const char* who = "Head::setSolenoidOnTime";
    if (!isMapped()) {
        printNotMapped(who);
        return tolmFailure;
    }
    if (solenoid < 1 || solenoid > 4) {
        std::printf("%s:error..............bad solenoid number: %dS/B 1-4\n", who, solenoid);
        std::fflush(stdout);
        return tolmFailure;
    }
    // Solenoids are numbered from 1 and the settings array from 0, hence the range check above
    // must come first.
    const std::int32_t duty = corvane()->settings.solenoidPwmDutyPercent[static_cast<std::size_t>(solenoid - 1)];
    tolmSetSolenoidPwmDuty(tolmNum, solenoid, static_cast<u32>(duty));
    return tolmSetSolenoidOnTime(tolmNum, static_cast<u32>(solenoid), seconds);
}

} // namespace tolm::console
