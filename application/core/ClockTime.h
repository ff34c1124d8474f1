#pragma once
// Calendar time for time stamps, taken from the shared clock: on a machine the real time, in a simulated run or
// a test the simulated one, so stamps agree with every time-out and timer of the run.

#include <QDateTime>

#include <clock/Clock.h>

inline QDateTime clockDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(wax::Clock::instance().wallMilliseconds());
}
