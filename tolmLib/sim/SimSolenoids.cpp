// Solenoid outputs of a simulated board.

#include "sim/SimSolenoids.h"

#include <algorithm>

namespace tolm::sim {

// Turns on-time register writes into timed openings: write decodes the address, logs the value and
// loads the output's remaining time, elapse runs that time down, and open and openFor report from
// it. Ask openFor about an interval before passing that interval to elapse, which uses up the time
// being measured.
int SimSolenoids::onTimeSolenoid(std::uint32_t address)
{
    // The lower bound comes first, so the subtraction cannot wrap. 0x30024 gives offset 12,
    // remainder 4 and solenoid 1.
    if (address < kFirstDuty + 4 || address > kFirstDuty + 8 * (kCount - 1) + 4 || (address - kFirstDuty) % 8 != 4)
        return -1;
    return static_cast<int>((address - kFirstDuty) / 8);
}

int SimSolenoids::write(std::uint32_t address, std::uint32_t value)
{
    const int solenoid = onTimeSolenoid(address);
    if (solenoid < 0)
        return -1;
    log_.push_back({solenoid, value, wax::Clock::instance().milliseconds()});
    Output& out = outputs_[solenoid];
    out.unlimited = value == kUnlimited;
    // The ULL factor makes the product 64-bit; 1000 ticks become 960000 ns. Closed and unlimited
    // both store zero, so open must also test the flag.
    out.left = value == kOff || out.unlimited
                   ? wax::Clock::Duration::zero()
                   : std::chrono::duration_cast<wax::Clock::Duration>(std::chrono::nanoseconds(value * 960ULL));
    return solenoid;
}

void SimSolenoids::elapse(wax::Clock::Duration elapsed)
{
    for (Output& out : outputs_)
        out.left = std::max(wax::Clock::Duration::zero(), out.left - elapsed);
}

void SimSolenoids::powerOn()
{
    for (Output& out : outputs_)
        out = Output{};
}

bool SimSolenoids::open(int solenoid) const
{
    if (solenoid < 0 || solenoid >= kCount)
        return false;
    const Output& out = outputs_[solenoid];
    return out.unlimited || out.left > wax::Clock::Duration::zero();
}

wax::Clock::Duration SimSolenoids::openFor(int solenoid, wax::Clock::Duration elapsed) const
{
    if (solenoid < 0 || solenoid >= kCount)
        return wax::Clock::Duration::zero();
    const Output& out = outputs_[solenoid];
    if (out.unlimited)
        return elapsed;
    return std::max(wax::Clock::Duration::zero(), std::min(out.left, elapsed));
}

} // namespace tolm::sim
