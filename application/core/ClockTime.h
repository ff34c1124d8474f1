#pragma once
// Calendar time for time stamps, taken from the shared clock: on a machine the real time, in a simulated run or
// a test the simulated one, so stamps agree with every time-out and timer of the run.

#include <QDateTime>

#include <clock/Clock.h>

#include <cstdint>

inline QDateTime clockDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(wax::Clock::instance().wallMilliseconds());
}

// Whole minutes since 1970 of a calendar time in milliseconds. Every zone's minutes begin with the calendar's, so
// a time of day to the minute needs working out again only when this changes.
constexpr std::int64_t calendarMinute(std::int64_t wallMs)
{
    return wallMs / 60000;
}
