#pragma once
// Filled models for the waveform and family tests.

#include "WaveCatalog.h"
#include "WaveRecipe.h"

#include <vector>

namespace tolm::test {

// A valid model of the given format with one waveform per recipe (blob sections of 3 bytes).
void fillWaveModel(HeadNvram46& model, int format, const std::vector<gen::WaveRecipe>& recipes,
                   std::uint16_t jets = 40, const char* version = "A0000");

} // namespace tolm::test
