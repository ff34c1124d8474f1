#pragma once
// Calendar time for time stamps, taken from the shared clock: on a machine the real time, in a simulated run or
// a test the simulated one, so stamps agree with every time-out and timer of the run.

#include <QDateTime>

#include <clock/Clock.h>

#include <cmath>
#include <cstdint>

inline QDateTime clockDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(wax::Clock::instance().wallMilliseconds());
}

// The expected end of a job `remainingSeconds` of the shared clock from now, on the wall: a simulated printer
// running faster than real time ends that much sooner. The home page and the clients are told the same end.
inline QDateTime expectedEndTime(int remainingSeconds)
{
    const wax::Clock& clock = wax::Clock::instance();
    // A manual clock moves the calendar with it, one to one.
    const double scale = clock.isManual() || clock.scale() <= 0 ? 1.0 : clock.scale();
    return clockDateTime().addMSecs(qint64(std::llround(remainingSeconds * 1000.0 / scale)));
}

// Whole minutes since 1970 of a calendar time in milliseconds. Every zone's minutes begin with the calendar's, so
// a time of day to the minute needs working out again only when this changes.
constexpr std::int64_t calendarMinute(std::int64_t wallMs)
{
    return wallMs / 60000;
}
