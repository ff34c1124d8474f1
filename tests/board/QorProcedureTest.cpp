// The ink-delivery unit's timed procedures, checked on the solenoid log and the clock.

#include "PeripheryFixture.h"

#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolm::test {
namespace {

// One opening of a solenoid, as the tests compare it.
struct Pulse {
    int solenoid;
    // In units of 0.96 us: 3125000 is 3 s and 2604166 is 2.5 s.
    std::uint32_t onTime;
    std::int64_t atMs; // from the start of the procedure
    bool operator==(const Pulse&) const = default;
};

// Lets a failed comparison print the pulses in readable form.
std::ostream& operator<<(std::ostream& out, const Pulse& p)
{
    return out << "{" << p.solenoid << ", " << p.onTime << ", " << p.atMs << "}";
}

constexpr int kPressure = 3, kFluid = 4;

// Starts a configured unit and measures from that moment, so expected times begin at 0 whatever
// the configuration itself took.
class QorProcedures : public PeripheryFixture {
protected:
    void startConfigured(const sim::SimPeripheryDescription& periphery = {})
    {
        startBoard(periphery);
        // The fourth argument is the head count. With one head, a mask of 0 later selects the
        // settings stored for a single head.
        ASSERT_EQ(tolmQORConfigure(1, 300, 40.0f, 1, 0, 0), tolmSuccess);
        driver->clearRequestLog();
        withPeriphery([](sim::SimPeriphery& p) { p.solenoids().clearLog(); });
        // Two origins are kept because the solenoid log holds absolute clock times, while the
        // stepped clock counts from its own construction.
        startMs_ = wax::Clock::instance().milliseconds();
        clockStart_ = clock->elapsedMs();
    }
    std::vector<Pulse> pulses()
    {
        std::vector<Pulse> out;
        for (const auto& w : solenoidPulses())
            out.push_back({w.solenoid, w.onTime, w.timeMs - startMs_});
        return out;
    }
    std::int64_t tookMs() const { return clock->elapsedMs() - clockStart_; }
    // Collects, in order, the first word of every write that starts at this address, which shows
    // the sequence of pressure set points.
    std::vector<std::uint32_t> writtenValues(std::uint32_t address)
    {
        std::vector<std::uint32_t> values;
        for (const auto& r : requests(sim::RequestKind::WriteRegs, 0))
            if (r.address == address)
                values.push_back(r.data[0]);
        return values;
    }

private:
    std::int64_t startMs_ = 0;
    std::int64_t clockStart_ = 0;
};

// The pressure pulse lies inside the fluid pulse: it opens 250 ms later and lasts 2.5 s, so it
// ends at 2.75 s, before the fluid solenoid closes at 3 s.
TEST_F(QorProcedures, InitialFillWithThreeAirPurges)
{
    startConfigured();
    u32 unitStatus = 0;
    const std::string output = captureStdout(
        [&] { EXPECT_EQ(tolmQORInitialInkFill(1, &unitStatus, 20684, 3, 10, 30), tolmSuccess); });
    // Stop (3 s), 30 s at the fill pressure, each purge 13 s, 10 s at the end.
    EXPECT_EQ(pulses(), (std::vector<Pulse>{{kFluid, 3125000, 33000},
                                            {kPressure, 2604166, 33250},
                                            {kFluid, 3125000, 46000},
                                            {kPressure, 2604166, 46250},
                                            {kFluid, 3125000, 59000},
                                            {kPressure, 2604166, 59250}}));
    EXPECT_EQ(tookMs(), 82000);
    std::string expected = "20684 pascals purge pressure, waiting 30 seconds\n";
    for (int n = 1; n <= 3; ++n)
        expected += " air purge #" + std::to_string(n) +
                    "\nopening fluid solenoid for 3 seconds...\nopening pressure solenoid for 2.5 seconds...\n"
                    "solenoids should be closd now, waiting 10 seconds...\n";
    EXPECT_EQ(output, expected);
    // The set point is 512 per psi, truncated: 20684 Pa is just under 3 psi and gives 1535. The
    // zeros come from the stop before the fill and the one after it.
    EXPECT_EQ(writtenValues(0x48150), (std::vector<std::uint32_t>{0, 1535, 0}));
    EXPECT_EQ(unitStatus, 0xC000u); // read while running; the fill is stopped afterwards
    EXPECT_EQ(driver->reg(0, 0x40010) & 0xC000, 0u);
}

// With no purges just the waits remain: 3 s stop, 30 s fill and 10 s at the end. A null status
// pointer is accepted.
TEST_F(QorProcedures, InitialFillWithoutAirPurgesOpensNothing)
{
    startConfigured();
    captureStdout([] { EXPECT_EQ(tolmQORInitialInkFill(1, nullptr, 20684, 0, 10, 30), tolmSuccess); });
    EXPECT_TRUE(pulses().empty());
    EXPECT_EQ(tookMs(), 3000 + 30000 + 10000);
}

TEST_F(QorProcedures, RemoveInk)
{
    startConfigured();
    u32 unitStatus = 0;
    EXPECT_EQ(tolmQORRemoveInk(1, &unitStatus, 20684, 10), tolmSuccess);
    // Stop 3 s, then 3 psi reached at the second look.
    EXPECT_EQ(pulses(), (std::vector<Pulse>{{kFluid, 16145834, 5000}, {kPressure, 15625000, 5250}}));
    // The pulses last 15.5 s and 15 s. The call returns as the pressure solenoid closes at 20.25
    // s, 250 ms before the fluid one.
    EXPECT_EQ(tookMs(), 5250 + 15000);
    EXPECT_EQ(unitStatus, 0xC000u);
}

// The mask 0b0101 selects two heads, so the settings stored for two heads apply: 13790 Pa gives
// 1024, not the 512 of the configured single head.
TEST_F(QorProcedures, ManifoldPurgeTakesTheSettingsOfItsHeadCount)
{
    startConfigured();
    ASSERT_EQ(tolmQORConfigurePurge(1, 2, 13790, 55158, 3, 5, 6), tolmSuccess);
    u32 unitStatus = 0;
    EXPECT_EQ(tolmQORRunManifoldPurge(1, &unitStatus, 2, 0b0101, -1), tolmSuccess);
    EXPECT_EQ(writtenValues(0x48150), std::vector<std::uint32_t>{1024});
    // 2 psi reached at the first look; 4.5 s of pulses and the stored 3 s recovery after each purge.
    EXPECT_EQ(pulses(), (std::vector<Pulse>{{kFluid, 4687500, 1000},
                                            {kPressure, 4166666, 1250},
                                            {kFluid, 4687500, 8500},
                                            {kPressure, 4166666, 8750}}));
    // 1 s until the pressure is there, then two purges of 4.5 s + 3 s.
    EXPECT_EQ(tookMs(), 16000);
    EXPECT_EQ(unitStatus, 0xC000u);
}

// A recovery of -1 takes the stored 10 s, whereas 0 is a real value meaning no wait. Durations are
// for two purges after 1 s of pressure build-up.
TEST_F(QorProcedures, RecoveryTimeFromTheArgumentOrTheStoredSettings)
{
    const struct {
        int recovery;
        std::int64_t purgeMs;
    } cases[] = {{-1, 4500 + 10000}, {0, 4500}, {2, 4500 + 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recovery);
        startConfigured();
        EXPECT_EQ(tolmQORRunManifoldPurge(1, nullptr, 2, 0, c.recovery), tolmSuccess);
        EXPECT_EQ(writtenValues(0x48150), std::vector<std::uint32_t>{512}); // the configured single head
        EXPECT_EQ(tookMs(), 1000 + 2 * c.purgeMs);
        // Each row needs a new board and clock. SetUp() comes last so that the framework's own
        // TearDown() finds a fixture that is set up.
        TearDown();
        SetUp();
    }
}

TEST_F(QorProcedures, MaskWithoutHeadsAndUnconfiguredUnitAreRefusedUntouched)
{
    startBoard();
    // An arbitrary value, neither 0 nor a status the unit reports, so any write to it by a refused
    // call would show.
    u32 unitStatus = 5;
    EXPECT_EQ(tolmQORRunManifoldPurge(1, &unitStatus, 1, 0, -1), tolmFailure); // not configured
    ASSERT_EQ(tolmQORConfigure(1, 300, 40.0f, 1, 0, 0), tolmSuccess);
    driver->clearRequestLog();
    // 0x10 and 0x30 have none of the low four bits set, so they name no head. That differs from a
    // mask of 0, which stands for the configured heads.
    EXPECT_EQ(tolmQORRunManifoldPurge(1, &unitStatus, 1, 0x10, -1), tolmFailure);
    EXPECT_EQ(tolmQORRunJetstackPurge(1, &unitStatus, 1, 0x30, -1), tolmFailure);
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, &unitStatus, 0, 1, 0x10, 0.0f, -1), tolmFailure);
    EXPECT_EQ(tolmQORInitialInkFill(2, &unitStatus, 20684, 3, 10, 30), tolmFailure);
    EXPECT_EQ(unitStatus, 5u);
    EXPECT_TRUE(driver->requestLog().empty());
}

// The set point rises to 4095 for the purge and returns to 512, the single-head manifold pressure.
// With no recovery time the 2.25 s pulses follow each other directly.
TEST_F(QorProcedures, JetstackPurgeEndsBackAtTheManifoldPressure)
{
    startConfigured();
    EXPECT_EQ(tolmQORRunJetstackPurge(1, nullptr, 2, 0, 0), tolmSuccess);
    EXPECT_EQ(writtenValues(0x48150), (std::vector<std::uint32_t>{4095, 512}));
    const auto p = pulses();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].onTime, 2343750u);
    EXPECT_EQ(p[1].atMs - p[0].atMs, 2250);
    EXPECT_EQ(driver->reg(0, 0x48150), 512u);
}

// The hours are checked after a pass, so 0 hours still gives one pass with its three jet-stack
// pulses. No manifold purge is asked for, so the fluid solenoid stays shut.
TEST_F(QorProcedures, RecoveryPurgeOfNoHoursRunsOnePass)
{
    startConfigured();
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, nullptr, 0, 3, 0, 0.0f, -1), tolmSuccess);
    EXPECT_EQ(pulses().size(), 3u);
    for (const auto& p : pulses())
        EXPECT_EQ(p.solenoid, kPressure);
}

// Two hours pass in simulated time, through the jumping clock. A pass may begin up to the end of
// the hours and is then finished, so the whole run overshoots by less than a minute.
TEST_F(QorProcedures, RecoveryPurgeRunsPassesForItsHoursOfClockTime)
{
    startConfigured();
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, nullptr, 1, 1, 0, 2.0f, 0), tolmSuccess);
    const auto p = pulses();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[0].solenoid, kFluid); // the manifold purge first
    // Each pass starts by setting the jet-stack purge pressure.
    std::vector<std::int64_t> passStarts;
    // 4095 marks a pass because the set point goes back to the manifold pressure in between.
    for (const auto& r : requests(sim::RequestKind::WriteRegs, 0))
        if (r.address == 0x48150 && r.data[0] == 4095)
            passStarts.push_back(r.timeMs);
    ASSERT_GE(passStarts.size(), 2u);
    EXPECT_LE(passStarts.back() - passStarts.front(), 2 * 3600 * 1000); // the last pass began within the hours
    const std::int64_t end = wax::Clock::instance().milliseconds();
    EXPECT_GT(end - passStarts.front(), 2 * 3600 * 1000); // and the passes went past them
    EXPECT_LT(end - passStarts.back(), 60 * 1000);

    // Without jet-stack purges it only watches the clock, once a second.
    driver->clearRequestLog();
    const auto before = tookMs();
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, nullptr, 0, 0, 0, 0.5f, 0), tolmSuccess);
    // Half an hour is 1800 s. The look at exactly 1800 s still counts as within the hours, so one
    // more second goes by.
    EXPECT_EQ(tookMs() - before, 1800 * 1000 + 1000);
    EXPECT_TRUE(driver->requestLog().empty());
    // NaN hours are refused, while negative hours are accepted.
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, nullptr, 0, 1, 0, std::numeric_limits<float>::quiet_NaN(), 0), tolmFailure);
    EXPECT_EQ(tolmQORRunRecoveryPurge(1, nullptr, 0, 1, 0, -1.0f, 0), tolmSuccess);
}

// The solenoids must not open without pressure. The status is still filled in on this failure, so
// the caller can see the state the unit was in.
TEST_F(QorProcedures, PressureThatNeverComesStopsBeforeAnyPulse)
{
    sim::SimPeripheryDescription periphery;
    periphery.qor.pressureStuck = true;
    startConfigured(periphery);
    u32 unitStatus = 0;
    EXPECT_EQ(tolmQORRunManifoldPurge(1, &unitStatus, 3, 0, -1), tolmFailure);
    EXPECT_TRUE(pulses().empty());
    EXPECT_EQ(tookMs(), 20000); // the stored manifold time-out
    EXPECT_EQ(unitStatus, 0xC000u);
    // Here the time-out is the last argument, 4 s, instead of a stored one.
    EXPECT_EQ(tolmQORRemoveInk(1, &unitStatus, 20684, 4), tolmFailure);
    EXPECT_TRUE(pulses().empty());
}

TEST_F(QorProcedures, WriteFailingMidPurgeEndsItWithItsStatus)
{
    startConfigured();
    // The third pressure-solenoid write: after the solenoids-off write and the first pulse.
    failAccess(sim::RequestKind::WriteRegs, 0x30034, 3);
    u32 unitStatus = 0;
    captureStdout([&] { EXPECT_EQ(tolmQORRunManifoldPurge(1, &unitStatus, 3, 0, 0), tolmDrvrFail); });
    // With no recovery the second purge starts at 1000 + 4500 = 5500 ms. Its fluid pulse gets
    // through, its pressure pulse fails, and the third purge is not begun.
    EXPECT_EQ(pulses(),
              (std::vector<Pulse>{{kFluid, 4687500, 1000}, {kPressure, 4166666, 1250}, {kFluid, 4687500, 5500}}));
    EXPECT_EQ(unitStatus, 0xC000u);
}

// The status read is informative only: when it fails the purge still succeeds, and the caller gets
// all ones in place of a status.
TEST_F(QorProcedures, FailedStatusReadGivesAnUnknownStatus)
{
    startConfigured();
    failAccess(sim::RequestKind::ReadRegs, 0x40010);
    u32 unitStatus = 0;
    captureStdout([&] { EXPECT_EQ(tolmQORRunJetstackPurge(1, &unitStatus, 1, 0, 0), tolmSuccess); });
    EXPECT_EQ(unitStatus, 0xFFFFFFFFu);
}

} // namespace
} // namespace tolm::test
