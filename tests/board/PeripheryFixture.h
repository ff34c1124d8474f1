#pragma once
// One simulated board with its periphery (configuration flash, motors, solenoids, ink-delivery unit), on a
// clock that stands still except for the library's own sleeps, which move it forward exactly.

#include "RegisterSequenceFixture.h"
#include "clock/Clock.h"
#include "sim/SimPeriphery.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolm::test {

// Simulated time moves only when the code under test sleeps; it starts on a whole millisecond.
class SteppedClock {
public:
    SteppedClock();
    ~SteppedClock() = default;
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    // Clock milliseconds since construction.
    std::int64_t elapsedMs() const;

private:
    wax::ManualClock manual_{wax::Clock::ManualSleeps::Jump};
    std::int64_t startMs_;
};

class PeripheryFixture : public RegisterSequenceFixture {
protected:
    void TearDown() override;

    // Installs and initialises one Quarlin board with `periphery`; the request log starts empty.
    CTolm& startBoard(const sim::SimPeripheryDescription& periphery = {});
    void withPeriphery(const std::function<void(sim::SimPeriphery&)>& use);
    std::vector<sim::SolenoidWrite> solenoidWrites();
    // Solenoid writes that open a solenoid (not the all-ones that closes it).
    std::vector<sim::SolenoidWrite> solenoidPulses();
    // Fails the n-th (from 1) matching access of `kind` at `address` of board 0.
    void failAccess(sim::RequestKind kind, std::uint32_t address, int occurrence = 1, int count = 1);

    std::unique_ptr<SteppedClock> clock;
};

} // namespace tolm::test
