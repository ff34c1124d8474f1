// The ink-delivery unit: configuration, set-points with time-outs, start, stop, status and error clearing.

#include "PeripheryFixture.h"

#include "board/QorControl.h"

#include <gtest/gtest.h>

namespace tolm::test {
namespace {

// Configuring, starting and stopping the unit all begin with these four writes. The tests compare
// complete write lists, so their order counts as much as their values.
const std::vector<std::string> kSolenoidsOff = {RegisterSequenceFixture::write(0x30030, 983),
                                                RegisterSequenceFixture::write(0x30034, 0xFFFFFFFF),
                                                RegisterSequenceFixture::write(0x30038, 983),
                                                RegisterSequenceFixture::write(0x3003C, 0xFFFFFFFF)};

// Flattens the parts in the order given, so an expected list can mix the shared solenoid writes
// with a test's own.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Qor : public PeripheryFixture {
protected:
    // Configured at 300 mm above the unit, 40 degrees C, one head, no restrictor; the request log emptied.
    void startConfigured(const sim::SimPeripheryDescription& periphery = {}, int masks = 0xFF)
    {
        // The board has to be running before it can be configured. An ASSERT that fails in this
        // helper leaves the helper alone, so the calling test still carries on.
        startBoard(periphery);
        ASSERT_EQ(tolmQORConfigure(1, 300, 40.0f, 1, 0, masks), tolmSuccess);
        // Drops the start-up and configuration traffic, so writes(0) in a test begins with that
        // test's first call.
        driver->clearRequestLog();
    }
    QorSettings settings()
    {
        // Starts from zeros, and the status code is ignored: tests use this on a unit whose
        // configuration was refused as well, where initialized must read 0.
        QorSettings s{};
        tolmQORStatus(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &s);
        return s;
    }
};

TEST_F(Qor, ConfigureDerivesTheVacuumFromTheHeight)
{
    startBoard();
    EXPECT_EQ(tolmQORConfigure(1, 300, 40.0f, 1, 0, 0x7FF), tolmSuccess);
    // The vacuum register counts 512 per inch of water and the temperature register 512 per
    // degree: 402 mm is 15.83 inches, giving 8103, and 40 degrees give 20480. The upper bytes of
    // 0xC8640000 are times in tenths of a second, 200 and 100. The 0x07FF is not the mask
    // argument: a unit configured with 0xFF gets the same write.
    EXPECT_EQ(writes(0), joined({kSolenoidsOff,
                                 {write(0x48150, 0), write(0x40010, 0x07FF), write(0x40014, 0xC8640000),
                                  write(0x48110, 8103), write(0x48190, 20480)}}));
    const QorSettings s = settings();
    EXPECT_EQ(s.initialized, 1u);
    // The height gains 102 mm, so 300 becomes 402 mm of water, and 402 times 9.80665 is 3942
    // pascals.
    EXPECT_EQ(s.vacuumPascals, 3942u);
    EXPECT_EQ(s.totalHeightMM, 402u);
    EXPECT_EQ(s.interruptMasks, 0x7FFu);
    EXPECT_EQ(s.manifoldPurgePascals[3], 6895u);
}

TEST_F(Qor, ConfigureChecksHeightAndHeadCount)
{
    startBoard();
    // The inches in the remarks include the 102 mm added to the height: -96 leaves 6 mm, or 0.236
    // inch, and 406 makes 508 mm, exactly 20 inches. With the restrictor set, the lowest accepted
    // height lies between 7.99 and 8.03 inches.
    const struct {
        int height, headCount, restrictor;
        TolmStatus status;
    } cases[] = {
        {-96, 1, 0, -1}, // 0.236 inch
        {101, 1, 1, -1}, // 7.99 inches
        {102, 1, 1, 0},  // 8.03 inches
        {-95, 2, 0, 0},  // 0.276 inch
        {406, 4, 0, 0},  // exactly 20 inches
        {300, 0, 0, -1}, {300, 5, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tolmQORConfigure(1, c.height, 40.0f, c.headCount, c.restrictor, 0), c.status) << c.height;
        // The cases share one board, so a refusal must also undo an earlier success: head count 0
        // comes right after the accepted 406 mm case and still has to leave initialized at 0.
        EXPECT_EQ(settings().initialized, c.status == tolmSuccess ? 1u : 0u) << c.height;
    }
}

TEST_F(Qor, ConfigureThatCannotStopTheUnitLeavesItUnconfigured)
{
    startBoard();
    // This write comes after the solenoids and the zero pressure set-point, so configuring fails
    // partway through its sequence.
    failAccess(sim::RequestKind::WriteRegs, 0x40010);
    captureStdout([] { EXPECT_EQ(tolmQORConfigure(1, 300, 40.0f, 1, 0, 0), tolmFailure); });
    EXPECT_EQ(settings().initialized, 0u);
    driver->clearRequestLog();
    u32 unitStatus = 7;
    EXPECT_EQ(tolmQORStart(1, &unitStatus), tolmFailure);
    // The 7 is a marker: a refused start leaves the caller's variable untouched.
    EXPECT_EQ(unitStatus, 7u);
    // Looks at the unfiltered log rather than writes(0), so a start that read a register before
    // refusing would fail here too.
    EXPECT_TRUE(driver->requestLog().empty());
}

TEST_F(Qor, InkFillAndPurgeSettingsAreClamped)
{
    startConfigured();
    EXPECT_EQ(tolmQORConfigureInkFill(1, 1, 30.0f, 10.0f), tolmSuccess);
    // 30 seconds are cut to 25.5, the most a byte of tenths can hold: 255 is 0xFF. The second
    // time, 10 seconds, becomes 100, or 0x64.
    EXPECT_EQ(writes(0), std::vector<std::string>{write(0x40014, 0xFF640000)});
    EXPECT_FLOAT_EQ(settings().initialFillTimeoutSeconds[0], 25.5f);
    driver->clearRequestLog();
    EXPECT_EQ(tolmQORConfigureInkFill(1, 3, -1.0f, 2.0f), tolmSuccess); // not the configured count: stored only
    EXPECT_TRUE(writes(0).empty());
    // The arrays are indexed by head count minus one, so the values for three heads sit at index
    // 2. The negative time was raised to 0.
    EXPECT_FLOAT_EQ(settings().initialFillTimeoutSeconds[2], 0.0f);

    // Both pressures are out of range, and the call reports failure yet still stores the limits:
    // 5000 is raised to 6895 pascals (1 psi) and 70000 lowered to 68947 (10 psi). The times are
    // stored as well.
    EXPECT_EQ(tolmQORConfigurePurge(1, 2, 5000, 70000, 3, 5, 6), tolmFailure);
    const QorSettings s = settings();
    EXPECT_EQ(s.manifoldPurgePascals[1], 6895u);
    EXPECT_EQ(s.jetstackPurgePascals[1], 68947u);
    EXPECT_EQ(s.purgeRecoveryTimeSeconds[1], 3u);
    EXPECT_EQ(s.jetstackPurgePressureTimeoutSeconds[1], 6u);
    EXPECT_EQ(tolmQORConfigurePurge(1, 2, 13790, 55158, 3, 5, 6), tolmSuccess);
    // Five heads are refused here, and board number 2 on the next line.
    EXPECT_EQ(tolmQORConfigurePurge(1, 5, 13790, 55158, 3, 5, 6), tolmFailure);
    EXPECT_EQ(tolmQORConfigureInkFill(2, 1, 1.0f, 1.0f), tolmFailure);
}

TEST_F(Qor, SetPointsWithAndWithoutWaiting)
{
    startConfigured();
    EXPECT_EQ(tolmQORSetPurgePressureWithTimeout(1, 6895, 0), tolmSuccess);
    // A negative time-out still writes the set-point and then fails without waiting, as the second
    // write below shows. A time-out of 0 also skips the wait but succeeds.
    EXPECT_EQ(tolmQORSetHeadVacuumWithTimeout(1, 3942, -1), tolmFailure);
    // 6895 pascals are 1 psi, or 512 counts. The vacuum is 8102 here and 8103 when configured,
    // because this one starts from the rounded 3942 pascals, 15.826 inches, and the fraction of a
    // count is dropped.
    EXPECT_EQ(writes(0), (std::vector<std::string>{write(0x48150, 512), write(0x48110, 8102)}));
    EXPECT_EQ(clock->elapsedMs(), 0);
    // 3 psi at 2 psi per second: reached at the second look.
    EXPECT_EQ(tolmQORSetPurgePressureWithTimeout(1, 20684, 5), tolmSuccess);
    // Looks are one second apart. After the first the pressure can have gained 2 psi, short of the
    // 3 asked for.
    EXPECT_EQ(clock->elapsedMs(), 2000);
    EXPECT_EQ(tolmQORSetReservoirTemperatureWithTimeout(1, 0.0f, 5), tolmSuccess); // 0: nothing to wait for
    EXPECT_EQ(clock->elapsedMs(), 2000);
    EXPECT_EQ(tolmQORSetPurgePressureWithTimeout(3, 6895, 0), tolmFailure);
}

TEST_F(Qor, StartRunsTheUnitAndWaitsForItsSetPoints)
{
    startConfigured();
    u32 unitStatus = 0;
    const std::string output = captureStdout([&] { EXPECT_EQ(tolmQORStart(1, &unitStatus), tolmSuccess); });
    // The lines come in the order of the waits: vacuum, temperature, pressure.
    EXPECT_EQ(output,
              "\nvacuum at setpoint... \nreservoir temperature at setpoint... \npressure at or above setpoint...\n");
    // The three set-points are written twice, first before 0x40010 switches the unit on and again
    // as each wait begins. The 0xC7FF is the 0x07FF of a stopped unit plus the bits 0xC000, which
    // the status then reports.
    EXPECT_EQ(writes(0),
              joined({kSolenoidsOff,
                      {write(0x48110, 8102), write(0x48190, 20480), write(0x48150, 512), write(0x40014, 0xC86400FF),
                       write(0x40010, 0xC7FF), write(0x48110, 8102), write(0x48190, 20480), write(0x48150, 512)}}));
    EXPECT_EQ(unitStatus, 0xC000u);
    // Vacuum at 5 inches of water per second (within 5 % after 4 s), the reservoir at 1 degree per second from
    // 25 (past 38 degrees after 14 s), the pressure long since there, then 3 s.
    EXPECT_EQ(clock->elapsedMs(), 4000 + 10000 + 1000 + 3000);
}

TEST_F(Qor, StartTimeOutsPrintTheirLineThenStopTheFill)
{
    const struct {
        const char* stuck;
        const char* output;
    } cases[] = {
        {"vacuum", "vacuum not at setpoint, timeout...\n"},
        {"temperature", "\nvacuum at setpoint... \nreservoir temperature not at setpoint, timeout...\n"},
        {"pressure",
         "\nvacuum at setpoint... \nreservoir temperature at setpoint... \npressure below setpoint, timeout...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stuck);
        sim::SimPeripheryDescription periphery;
        std::string problem;
        // An ASSERT failing in this loop ends the whole test, so the cases after it would not run.
        ASSERT_EQ(sim::parsePeripheryKey("qorStuck", c.stuck, periphery, problem), sim::PeripheryKey::Taken);
        startConfigured(periphery);
        u32 unitStatus = 0;
        const std::string output = captureStdout([&] { EXPECT_EQ(tolmQORStart(1, &unitStatus), tolmFailure); });
        EXPECT_EQ(output, c.output);
        const auto w = writes(0);
        ASSERT_GE(w.size(), 3u);
        // The writes before these depend on how far the start got, so just the last three are
        // compared. They are the ones configuring makes after the solenoids.
        EXPECT_EQ(std::vector<std::string>(w.end() - 3, w.end()),
                  (std::vector<std::string>{write(0x48150, 0), write(0x40010, 0x07FF), write(0x40014, 0xC8640000)}));
        EXPECT_EQ(unitStatus, 0u);
        // Each case needs a fresh board with its own simulated fault, so the fixture is rebuilt by
        // hand. The last pass ends with SetUp, which leaves something for the framework's own
        // TearDown to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(Qor, StopSwitchesEverythingOff)
{
    startConfigured();
    u32 unitStatus = 0;
    EXPECT_EQ(tolmQORStop(1, &unitStatus), tolmSuccess);
    // The unit is switched off before its set-points go to zero. The three seconds checked below
    // are the call's own wait.
    EXPECT_EQ(writes(0), joined({kSolenoidsOff,
                                 {write(0x40010, 0x07FF), write(0x48110, 0), write(0x48190, 0), write(0x48150, 0)}}));
    EXPECT_EQ(clock->elapsedMs(), 3000);
    EXPECT_EQ(unitStatus, 0u);
}

TEST_F(Qor, ClearErrorsKeepsTheEnables)
{
    sim::SimPeripheryDescription periphery;
    periphery.qor.reservoirFull = true;
    startConfigured(periphery);
    // 0x405 is the bits 0x400, 0x4 and 0x1. Clearing 0x401 must leave 0x4 behind.
    withPeriphery([](sim::SimPeriphery& p) { p.qor().latchErrors(0x405); });
    EXPECT_EQ(tolmQORClearErrors(1, 0x401), tolmSuccess);
    EXPECT_EQ(writes(0), std::vector<std::string>{write(0x40010, 0x401)});
    u32 unitStatus = 0;
    EXPECT_EQ(tolmQORStatus(1, &unitStatus, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              tolmSuccess);
    // 0x4 is the error left uncleared. The 0x1000 was never latched here and comes from the full
    // reservoir set above.
    EXPECT_EQ(unitStatus, 0x1004u);
}

TEST_F(Qor, StatusConvertsAndMarksWhatItCouldNotRead)
{
    startConfigured();
    u32 unitStatus = 0, fill = 0;
    int32_t vacuum = 0, pressure = 0, vacuumSet = 0, pressureSet = 0;
    float temperature = 0, temperatureSet = 0;
    QorSettings s{};
    EXPECT_EQ(tolmQORStatus(2, &unitStatus, &fill, &vacuum, &pressure, &temperature, &vacuumSet, &pressureSet,
                            &temperatureSet, &s),
              tolmFailure);
    // A value that could not be read is all ones if unsigned and -1 otherwise, so the zeros set
    // above cannot be mistaken for results.
    EXPECT_EQ(unitStatus, 0xFFFFFFFFu);
    EXPECT_EQ(fill, 0xFFFFFFFFu);
    EXPECT_EQ(vacuum, -1);
    EXPECT_EQ(pressureSet, -1);
    EXPECT_EQ(temperature, -1.0f);
    EXPECT_EQ(temperatureSet, -1.0f);
    EXPECT_EQ(s.initialized, 0u);

    captureStdout([] { tolmQORStart(1, nullptr); });
    // Fails the measured pressure alone. Its set-point is in the register before, 0x48150, and the
    // rest must still be delivered although the call returns failure.
    failAccess(sim::RequestKind::ReadRegs, 0x48154);
    EXPECT_EQ(tolmQORStatus(1, &unitStatus, &fill, &vacuum, &pressure, &temperature, &vacuumSet, &pressureSet,
                            &temperatureSet, &s),
              tolmFailure);
    EXPECT_EQ(unitStatus, 0xC000u);
    EXPECT_EQ(fill, 0xC86400FFu);
    // The register holds 8102, which converts back to 3941.6 pascals, so reading has to round to
    // give 3942.
    EXPECT_EQ(vacuumSet, 3942);
    EXPECT_EQ(vacuum, 3942);
    EXPECT_EQ(pressure, -1);
    EXPECT_EQ(pressureSet, 6895);
    EXPECT_FLOAT_EQ(temperatureSet, 40.0f);
    EXPECT_GE(temperature, 38.0f);
    EXPECT_EQ(s.initialized, 1u);
    EXPECT_EQ(s.vacuumPascals, 3942u);
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

TEST_F(Qor, TraceShowsEachSetPointWriteAndLook)
{
    writeFile("tolmLog.txt", "");
    startConfigured();
    // Start-up and configuration have already been traced, so the comparison below begins at this
    // length.
    const std::size_t before = readFile("tolmLog.txt").size();
    EXPECT_EQ(tolmQORSetHeadVacuumWithTimeout(1, 3942, 1), tolmFailure); // 5 of 15.8 inches after a second
    EXPECT_EQ(tolmSetMotorCurrent(1, 1, 0.45f), tolmSuccess);
    // 2560 is 5 inches at 512 counts each, the first look's reading. The number after the last
    // colon is the elapsed seconds, 0 at the call and 1 after the look. The comparison runs to the
    // end of the log, so an extra line from either call would fail it.
    EXPECT_EQ(readFile("tolmLog.txt").substr(before), "\ntolmQORSetHeadVacuumWithTimeout(1 3942 1):0"
                                                      "\ntolmWriteTolm(1 0x48110 8102)"
                                                      "\ntolmReadTolm(1, 0x48114) = 2560 : rtn(tolmFailure):1"
                                                      "\ntolmSetMotorCurrent(1, 1, 0.450000):1\n : rtn(tolmSuccess):1");
}

} // namespace
} // namespace tolm::test
