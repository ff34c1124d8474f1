#pragma once
// Putting the board's wave firing back after a head load held it off.

namespace tolm {

class CTolm;

// Writes the waveGenControl saved by CTolm::disableWaveFire back to register 0x90000; the result is not
// looked at.
void restoreWaveFire(CTolm& board);

} // namespace tolm
