#pragma once
// The five solenoid outputs of the motor and solenoid module: a PWM duty register (2048 = 100 %) and an
// on-time register each (solenoid k at 0x30018 + 8k and 0x3001C + 8k). An on-time write opens the solenoid:
// 0x40000001 until the next write, 0xFFFFFFFF closes it, any other value is a pulse of that many 0.96 us
// ticks. Every on-time write is logged with the clock time it arrived at.

#include <clock/Clock.h>

#include <cstdint>
#include <vector>

namespace tolm::sim {

struct SolenoidWrite {
    int solenoid = 0;
    std::uint32_t onTime = 0; // register value
    std::int64_t timeMs = 0;  // clock milliseconds
};

class SimSolenoids {
public:
    static constexpr int kCount = 5;
    static constexpr std::uint32_t kFirstDuty = 0x30018;
    static constexpr std::uint32_t kUnlimited = 0x40000001;
    static constexpr std::uint32_t kOff = 0xFFFFFFFF;

    // The solenoid whose on-time register `address` is, or -1.
    static int onTimeSolenoid(std::uint32_t address);
    // Sees every write to the module; returns the solenoid whose on-time was written, or -1.
    int write(std::uint32_t address, std::uint32_t value);
    void elapse(wax::Clock::Duration elapsed);
    void powerOn();

    bool open(int solenoid) const;
    // How long of the coming `elapsed` the solenoid stays open.
    wax::Clock::Duration openFor(int solenoid, wax::Clock::Duration elapsed) const;
    const std::vector<SolenoidWrite>& log() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    struct Output {
        bool unlimited = false;
        wax::Clock::Duration left{0};
    };
    Output outputs_[kCount];
    std::vector<SolenoidWrite> log_;
};

} // namespace tolm::sim
