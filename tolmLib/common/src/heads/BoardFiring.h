#pragma once
// The board's wave-firing and autofire steps that head loads wrap around their writes.

#include "tolmapi.h"

namespace tolm {

class CTolm;

// Saves register 0x90000 as the board's waveGenControl and writes it back with wave firing off.
void disableWaveFire(CTolm& board);
// Writes the saved waveGenControl back to register 0x90000; the result is not looked at.
void restoreWaveFire(CTolm& board);
TolmStatus autofireStop(CTolm& board);
TolmStatus resetAutofirePattern(CTolm& board, bool force);

} // namespace tolm
