#pragma once
// The chosen values of one generated waveform. Per-jet and per-segment values follow from them by fixed rules, so
// the same recipe always gives the same bytes.

#include "headNv/sections/NvWave46.h"

#include <cstdint>

namespace tolm::gen {

struct WaveRecipe {
    NvWaveType type = NvWaveType::SINGLE_V2;
    std::uint8_t source = 0;                           // YNORM: index of the source waveform
    NvDriftComp_t drift = NvDriftComp_t::TIMEatTEMP46; // kind 3 for none
    std::uint32_t jetFreq = 20000;
    std::uint32_t waveformID = 0x01020300;
    float maxVoltage = 40.0f;
    std::uint8_t segments = 6;
    std::uint8_t normSegments = 2;
    std::uint8_t jetNormSets = 1;    // SINGLE_V2: 1 or 2
    std::uint8_t normPacking = 2;    // SINGLE_V2: 1 nibbles, else bytes
    std::uint16_t normDelayUnit = 15;
    // Legacy norm regions: the start delay (ns) and the delay step (ps) of region 0; later regions grow from them.
    // The defaults give steps of a few wave-generator clocks, as a real head has.
    std::int16_t legacyNormDelay0 = 20;
    std::uint32_t legacyNormStepPs = 30000;
    std::uint8_t greyScale = 0;      // first byte of the waveform's reserved bytes
    std::uint8_t seed = 1;           // varies the derived values
};

// Fills a waveform whose model (and so its counts) is set. format is the image format it will be stored in.
void fillWaveform(NvWave46& wave, const WaveRecipe& recipe, int format);

} // namespace tolm::gen
