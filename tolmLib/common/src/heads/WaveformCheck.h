#pragma once
// The rules a waveform must keep before the head may fire it: rising knot times, known drive, connect and flag
// values, voltages the drive amplifier can make, connect changes only at 0 V, and norm regions of one polarity
// that end at 0 V.

#include <cstdint>

namespace tolm {

class NvWave46;

// 1 when the waveform keeps every rule, 0 when not; each broken rule prints its message on standard output.
int checkWaveform(const NvWave46& wave);

// The first and last knot of norm region `region` among the waveform's knots: false when it has none.
bool findNormRegionKnots(const NvWave46& wave, std::uint8_t region, std::uint8_t& first, std::uint8_t& last);

} // namespace tolm
