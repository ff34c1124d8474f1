#pragma once
// Filled models for the waveform and family tests.

#include "WaveCatalog.h"
#include "WaveRecipe.h"

#include <vector>

namespace tolm::test {

// Fills a library waveform, whose model (and so its counts) is set, with a generator recipe's values, so that
// the library's encoder can be checked against the generator's own writer.
void fillWaveform(NvWave46& wave, const gen::WaveRecipe& recipe);

// A valid model of the given format with one waveform per recipe (blob sections of 3 bytes).
void fillWaveModel(HeadNvram46& model, int format, const std::vector<gen::WaveRecipe>& recipes, std::uint16_t jets = 40,
                   const char* version = "A0000");

} // namespace tolm::test
