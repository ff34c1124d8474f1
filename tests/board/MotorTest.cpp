// Motor and solenoid register exports, the backlash-compensated stitch and roll moves and the stall check.

#include "PeripheryFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tolm::test {
namespace {

// Fixture for the motor and solenoid exports. The expected values in its tests depend on the
// backlash and scale set here, because the split of a move and its duration are both computed from
// them.
class Motors : public PeripheryFixture {
protected:
    // The base set-up goes first, then the settings are put back, so a test that changes them
    // cannot alter the moves expected by the next one.
    void SetUp() override
    {
        PeripheryFixture::SetUp();
        // The motor settings are the process's: every test starts from the initial ones.
        tolmSetStitchRollBacklash(80, 400);
        // The first scale is micrometres per motor step for stitch, so 50 um is 50 / 0.09525,
        // about 524.9 steps. The second is the roll scale.
        tolmSetStitchRollScale(0.09525f, 0.5013f);
    }
};

// Runs each export once against its expected status and exact register writes. The rows sit on
// both sides of the limits: a refused value has to return -1 and leave the registers alone, not be
// clamped or wrapped.
TEST_F(Motors, RegisterExportsConvertAndRefuseWhatDoesNotFit)
{
    startBoard();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Times are counted in units of 0.96 us and truncated: 0.001 s gives 1041. A negative on-time
    // is written as the marker 0x40000001, and 1030.8 s lands just above it at 0x40002022. 5000 s
    // would need about 5.2e9 units, more than 32 bits hold. Velocity is about 16.106 per step/s,
    // rounded into a signed 16-bit range, so -2034.5 still fits as -32768 while +2034.5 would be
    // 32768 and is refused. Positions carry 8 fraction bits: 10.5 * 256 = 2688.
    const struct {
        const char* name;
        std::function<TolmStatus()> call;
        TolmStatus status;
        std::vector<std::string> writes; // empty: nothing written
    } cases[] = {
        {"duty 50 %", [] { return tolmSetSolenoidPwmDuty(1, 2, 50); }, 0, {write(0x30028, 1024)}},
        {"duty 101 %", [] { return tolmSetSolenoidPwmDuty(1, 2, 101); }, -1, {}},
        {"solenoid 5", [] { return tolmSetSolenoidPwmDuty(1, 5, 10); }, -1, {}},
        {"on-time negative", [] { return tolmSetSolenoidOnTime(1, 0, -1.0f); }, 0, {write(0x3001C, 0x40000001)}},
        {"on-time 1 ms", [] { return tolmSetSolenoidOnTime(1, 4, 0.001f); }, 0, {write(0x3003C, 1041)}},
        {"on-time NaN", [&] { return tolmSetSolenoidOnTime(1, 0, nan); }, -1, {}},
        {"on-time beside the marker",
         [] { return tolmSetSolenoidOnTime(1, 0, 1030.8f); },
         0,
         {write(0x3001C, 0x40002022)}},
        {"on-time longest", [] { return tolmSetSolenoidOnTime(1, 0, 4123.16846f); }, 0, {write(0x3001C, 0xFFFFFF66)}},
        {"on-time beyond the register", [] { return tolmSetSolenoidOnTime(1, 0, 4124.0f); }, -1, {}},
        {"move time 0", [] { return tolmSetMotorTime(1, 1, 0.0f); }, 0, {write(0x30048, 0xFFFFFFFF)}},
        {"move time 5000 s", [] { return tolmSetMotorTime(1, 2, 5000.0f); }, -1, {}},
        {"move time infinite", [&] { return tolmSetMotorTime(1, 2, inf); }, -1, {}},
        {"velocity 1000", [] { return tolmSetMotorVelocity(1, 1, 1000.0f); }, 0, {write(0x30044, 16106)}},
        {"velocity -1000", [] { return tolmSetMotorVelocity(1, 2, -1000.0f); }, 0, {write(0x30064, 0xFFFFC116)}},
        {"velocity lowest", [] { return tolmSetMotorVelocity(1, 1, -2034.5f); }, 0, {write(0x30044, 0xFFFF8000)}},
        {"velocity too fast", [] { return tolmSetMotorVelocity(1, 1, 2034.5f); }, -1, {}},
        {"velocity NaN", [&] { return tolmSetMotorVelocity(1, 1, nan); }, -1, {}},
        {"current 0.45 A", [] { return tolmSetMotorCurrent(1, 2, 0.45f); }, 0, {write(0x30060, 88)}},
        {"current 1.31 A", [] { return tolmSetMotorCurrent(1, 1, 1.31f); }, -1, {}},
        {"motor 3", [] { return tolmSetMotorCurrent(1, 3, 0.45f); }, -1, {}},
        {"threshold", [] { return tolmSetMotorStallThreshold(1, 1, 170); }, 0, {write(0x30054, 170)}},
        {"threshold negative", [] { return tolmSetMotorStallThreshold(1, 1, -1); }, -1, {}},
        {"position", [] { return tolmSetMotorPos(1, 2, 10.5f); }, 0, {write(0x3006C, 2688)}},
        {"position negative", [] { return tolmSetMotorPos(1, 1, -1.0f); }, -1, {}},
        {"position too far", [] { return tolmSetMotorPos(1, 1, 1e10f); }, -1, {}},
        {"clear stall", [] { return tolmClearMotorStallCount(1, 2); }, 0, {write(0x30078, 0)}},
        {"no board", [] { return tolmSetMotorVelocity(2, 1, 10.0f); }, -1, {}},
        {"scale 0", [] { return tolmSetStitchRollScale(0.0f, 0.5f); }, -1, {}},
        {"scale negative", [] { return tolmSetStitchRollScale(0.1f, -0.5f); }, -1, {}},
        {"scale NaN", [&] { return tolmSetStitchRollScale(nan, 0.5f); }, -1, {}},
    };
    for (const auto& c : cases) {
        // Emptied per row, so that the writes compared below belong to this call alone and an
        // empty list really means nothing was written.
        driver->clearRequestLog();
        EXPECT_EQ(c.call(), c.status) << c.name;
        EXPECT_EQ(writes(0), c.writes) << c.name;
    }
}

// Reads go through the inverse conversions: 16384 / 16.106 is about 1017.2 steps/s, and 1041 units
// of 0.96 us are 0.00099936 s, slightly less than the 1 ms that produces 1041 when set.
TEST_F(Motors, GettersConvertSignedRegisters)
{
    startBoard();
    driver->setReg(0, 0x30044, 16384);
    driver->setReg(0, 0x3003C, 1041);
    float velocity = 0, seconds = 0, steps = 0;
    u32 stall = 0;
    EXPECT_EQ(tolmGetMotorVelocity(1, 1, &velocity), tolmSuccess);
    EXPECT_NEAR(velocity, 1017.2f, 0.05f);
    EXPECT_EQ(tolmGetSolenoidOnTime(1, 4, &seconds), tolmSuccess);
    EXPECT_NEAR(seconds, 0.00099936f, 1e-8f);
    // 3.5 is exact in 1/256 steps (896), so the round trip through the register loses nothing.
    ASSERT_EQ(tolmSetMotorPos(1, 2, 3.5f), tolmSuccess);
    EXPECT_EQ(tolmGetMotorPos(1, 2, &steps), tolmSuccess);
    EXPECT_FLOAT_EQ(steps, 3.5f);
    EXPECT_EQ(tolmGetMotorStallCount(1, 1, &stall), tolmSuccess);
    EXPECT_EQ(stall, 0u);
    // A null result pointer has its own status, while a motor number out of range gives the
    // general failure. Motors count from 1, so 0 is refused.
    EXPECT_EQ(tolmGetMotorPos(1, 1, nullptr), tolmNullPtrProvided);
    EXPECT_EQ(tolmGetMotorVelocity(1, 0, &velocity), tolmFailure);
}

// A move ends with a forward run of at least the backlash, so the play is taken up on the same
// side. Stitch 100 exceeds 80 and goes in one piece; 50 first backs off to 50 - 80 = -30 and then
// runs 80. The back-off has a minimum of 10 for stitch and 50 for roll, hence 75 becomes -10 and
// 85, and roll 380 becomes -50 and 430. The two parts add up to the requested distance.
TEST_F(Motors, BacklashSplitsTheMove)
{
    startBoard();
    const struct {
        bool roll;
        int distance;
        const char* line;
    } cases[] = {
        {false, 100, "move1: 100, move2: 0\n"},  {false, 50, "move1: -30, move2: 80\n"},
        {false, 75, "move1: -10, move2: 85\n"},  {false, -20, "move1: -100, move2: 80\n"},
        {true, 380, "move1: -50, move2: 430\n"}, {true, 500, "move1: 500, move2: 0\n"},
    };
    for (const auto& c : cases) {
        const std::string output = captureStdout([&] {
            // The stitch export takes an unsigned distance, so -20 is passed as its wrapped bit
            // pattern, and the expected -100 shows that it is read back as signed.
            EXPECT_EQ(c.roll ? tolmAdjustRoll(1, c.distance) : tolmAdjustStitch(1, static_cast<u32>(c.distance)),
                      tolmSuccess);
        });
        // Compares the first output line only, since progress lines follow it. Without a newline,
        // npos + 1 wraps to 0 and the comparison fails on an empty string.
        EXPECT_EQ(output.substr(0, output.find('\n') + 1), c.line) << c.distance;
    }
}

// Follows one split move down to the registers. Current and threshold are set once, then the stall
// count is cleared before each part and its velocity and duration are written. At 1000 steps/s, 30
// um is about 315 steps or 0.315 s, and 80 um about 840 steps or 0.84 s.
TEST_F(Motors, StitchMovesOnTheClock)
{
    startBoard();
    const std::string output = captureStdout([] { EXPECT_EQ(tolmAdjustStitch(1, 50), tolmSuccess); });
    EXPECT_EQ(writes(0), (std::vector<std::string>{
                             write(0x30040, 88), write(0x30054, 170), // current, threshold
                             write(0x30058, 0), write(0x30044, 0xFFFFC116), write(0x30048, 328082), // -30 um
                             write(0x30058, 0), write(0x30044, 16106), write(0x30048, 874889),      // +80 um
                         }));
    EXPECT_EQ(clock->elapsedMs(), 364 + 889); // each move's time plus 50 ms
    double steps = 0;
    withPeriphery([&](sim::SimPeriphery& p) { steps = p.motors().positionSteps(1); });
    EXPECT_NEAR(steps, 50 / 0.09525, 0.5);
    EXPECT_NE(output.find("Motor 1 posSteps: -314.9"), std::string::npos) << output;
    EXPECT_NE(output.find(" posUm: 49.99"), std::string::npos) << output;
}

TEST_F(Motors, StallAndCoilFaultsAreReportedAfterTheMove)
{
    sim::SimPeripheryDescription periphery;
    // Index 0 is motor 1, the stitch motor. The coil value has two bits set, and two coil messages
    // are expected.
    periphery.motors.stallCount[0] = 7;
    periphery.motors.coilFaults[0] = 0x90000;
    startBoard(periphery);
    TolmStatus status = tolmSuccess;
    const std::string output = captureStdout([&] { status = tolmAdjustStitch(1, 100); });
    // Stall, short circuit and open circuit are all reported, but one status can be returned: the
    // open circuit, which is the last one printed.
    EXPECT_EQ(status, tolmMotorOpenDetected);
    const std::string checks = output.substr(output.find("CTolm::checkForStall"));
    EXPECT_EQ(checks, "CTolm::checkForStall:error.......Motor stall detected, count = 7\n"
                      "CTolm::checkForStall:error.......Motor coil 1 short-circuit detected\n"
                      "CTolm::checkForStall:error.......Motor coil 2 open-circuit detected\n");

    // With the stall count unreadable the check cannot vouch for the move, so the call fails
    // although the motor has run.
    failAccess(sim::RequestKind::ReadRegs, 0x30058);
    captureStdout([&] { status = tolmAdjustStitch(1, 100); });
    EXPECT_EQ(status, tolmFailure);
}

TEST_F(Motors, MoveTooLongForItsRegisterWritesNothing)
{
    startBoard();
    TolmStatus status = tolmSuccess;
    // This distance is above the backlash, so it stays one move of about 2.25e10 steps. At 1000
    // steps/s that is far beyond the roughly 4123 s a 32-bit time register can hold.
    captureStdout([&] { status = tolmAdjustStitch(1, 0x7FFFFFFF); });
    EXPECT_EQ(status, tolmFailure);
    // Rules out writes to the time register by their prefix; other motor settings may already have
    // been written. The clock at 0 confirms that no move was waited for.
    for (const auto& line : writes(0))
        EXPECT_NE(line.rfind("W 0x30048", 0), 0u) << line;
    EXPECT_EQ(clock->elapsedMs(), 0);
}

} // namespace
} // namespace tolm::test
