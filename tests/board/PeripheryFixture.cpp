/*
 * Brings up one simulated board and then puts it on a clock that moves only by the library's
 * sleeps, so tests can compare durations and solenoid times exactly. Start-up runs first, then the
 * stepped clock is installed and the logs are emptied, which leaves tests with just their own
 * traffic. The solenoid helpers copy the simulator's log, and injected faults become rules on
 * board 0.
 */
#include "PeripheryFixture.h"

#include "clock/Clock.h"

#include <chrono>

namespace tolm::test {

SteppedClock::SteppedClock()
{
    auto& clock = wax::Clock::instance();
    const auto intoMs = clock.now().time_since_epoch() % std::chrono::milliseconds(1);
    // Moves to the next whole millisecond, from 0.3 ms by 0.7 ms, so truncation cannot make later
    // differences one millisecond off.
    clock.advance(std::chrono::milliseconds(1) - intoMs);
    startMs_ = clock.milliseconds();
}

std::int64_t SteppedClock::elapsedMs() const
{
    return static_cast<std::int64_t>(wax::Clock::instance().milliseconds()) - startMs_;
}

// The base tears down first, while the stepped clock still exists.
void PeripheryFixture::TearDown()
{
    RegisterSequenceFixture::TearDown();
    clock.reset();
}

CTolm& PeripheryFixture::startBoard(const sim::SimPeripheryDescription& periphery)
{
    sim::SimDescription description;
    description.boards.push_back(board(-1));
    description.boards.back().periphery = periphery;
    install(std::move(description));
    EXPECT_EQ(init(), tolmSuccess);
    awaitInterruptThread(0);
    // Created after initialisation, whose sleeps therefore do not count in elapsedMs().
    clock = std::make_unique<SteppedClock>();
    driver->clearRequestLog();
    withPeriphery([](sim::SimPeriphery& p) { p.solenoids().clearLog(); });
    return *lookupBoard(1);
}

void PeripheryFixture::withPeriphery(const std::function<void(sim::SimPeriphery&)>& use)
{
    driver->withPeriphery(0, use);
}

std::vector<sim::SolenoidWrite> PeripheryFixture::solenoidWrites()
{
    std::vector<sim::SolenoidWrite> log;
    withPeriphery([&](sim::SimPeriphery& p) { log = p.solenoids().log(); });
    return log;
}

std::vector<sim::SolenoidWrite> PeripheryFixture::solenoidPulses()
{
    std::vector<sim::SolenoidWrite> pulses;
    for (const auto& w : solenoidWrites())
        if (w.onTime != sim::SimSolenoids::kOff)
            pulses.push_back(w);
    return pulses;
}

void PeripheryFixture::failAccess(sim::RequestKind kind, std::uint32_t address, int occurrence, int count)
{
    sim::FaultRule rule;
    rule.board = 0;
    rule.kind = kind;
    rule.addressLow = rule.addressHigh = address;
    rule.occurrence = occurrence;
    rule.count = count;
    driver->addFault(rule);
}

} // namespace tolm::test
