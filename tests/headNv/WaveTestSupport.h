#pragma once
// A model whose waveform section is the real one and whose other sections are stand-ins, so waveforms can be
// tested through the image codec on their own.

#include "FakeSections.h"
#include "WaveRecipe.h"
#include "headNv/NvWaveSection.h"

#include <vector>

namespace tolm::test {

const NvSectionCatalog& realWaveCatalog();

NvWaveSection& waves(HeadNvram46& model);

// A valid model of the given format with one waveform per recipe (blob sections of 3 bytes).
void fillWaveModel(HeadNvram46& model, int format, const std::vector<gen::WaveRecipe>& recipes);

} // namespace tolm::test
