#pragma once
// An answer over a serial link crosses a real wire, whose latency does not shrink when a simulated machine runs its
// clock faster. WAX_LINK_REAL_TIME=1 (scripts/run --speed) gives each awaited answer its span of real time as well
// as of the clock, so a busy computer does not turn a fast simulated printer's answers into link errors; tests that
// let silent peers time out fast leave it unset. A manual clock decides alone.

#include <QtGlobal>

#include "clock/Clock.h"

inline bool linkAnswersGetRealTime(const wax::Clock& clock)
{
    return qEnvironmentVariableIntValue("WAX_LINK_REAL_TIME") == 1 && !clock.isManual();
}
