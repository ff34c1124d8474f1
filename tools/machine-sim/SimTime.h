#pragma once
// Simulated time of the machine: every move, heating and filling runs on the project clock, so that
// --time-scale (or a test's advance) speeds the machine up without touching its model.

#include "clock/Clock.h"

#include <chrono>

namespace machinesim {

using SimPoint = wax::Clock::SteadyPoint;

inline SimPoint simNow()
{
    return wax::Clock::instance().now();
}

inline double secondsBetween(SimPoint from, SimPoint to)
{
    return std::chrono::duration<double>(to - from).count();
}

inline SimPoint afterMs(SimPoint from, double ms)
{
    return from + std::chrono::duration_cast<wax::Clock::Duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace machinesim
