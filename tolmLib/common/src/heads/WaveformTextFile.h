#pragma once
// The waveform text file: a "WAVE_START" list of knot lines (time in microseconds, volts, drive, connect,
// SCALE/NOSCALE, REFERENCE/BREAK/NOTREF, norm region or NONORM), then a "DELAY_START" (2 numbers) or
// "DELAY_START_64" (64 numbers) row of disconnect delays per norm region.

#include <cstdint>
#include <cstdio>

namespace tolm {

class NvNormSegment46;
class NvWave46;

// Splits a delay row at blanks and tabs (tabs become blanks in place) into delay0 and the 63 further delays:
// 2 numbers give delay0 in ns and one step in ps for all 63; 64 numbers give all of them in ns. False when a
// number is missing (values already stored stay) or `numbers` is neither 2 nor 64.
bool parseNormDelayRow(char* line, NvNormSegment46& segment, std::int32_t numbers);

// Reads a waveform file into `target`: 0 with the target replaced, or -1 (tolmFailure) with the reason printed
// and the target untouched.
int readWaveformText(std::FILE* in, NvWave46& target);

// Writes the waveform's knots and norm delay rows as the reader takes them back.
void writeWaveformText(std::FILE* out, const NvWave46& wave);

} // namespace tolm
