#pragma once
// Dot-clock operations that the console reaches but the library does not export.

#include "tolmapi.h"

// Stores the record in one board (and stops its dot clock); the module is programmed by the next page
// set-up or print preparation.
TolmStatus tolmSetupDotclockX(int tolmNum, const DotClockConfig* cfg);
// Switches on the dot clock of every board that generates its own.
TolmStatus tolmEnableDotClocks();
