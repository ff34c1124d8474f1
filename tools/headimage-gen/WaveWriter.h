#pragma once
// Writes one waveform of a recipe in its stored layout: the waveform header of the image format, the body of its
// type (single, Y-norm or version-2 single) and its drift compensation block.

#include "StoredBytes.h"
#include "WaveRecipe.h"

#include <cstdint>

namespace tolm::gen {

// What a waveform's layout takes from the head it belongs to.
struct WaveHead {
    int format = 45;
    std::uint16_t jets = 0;
    std::uint8_t rows = 0;
    std::uint8_t channels = 0; // thermal control channels: one ready set point each
};

void writeWave(StoredBytes& out, const WaveRecipe& recipe, const WaveHead& head);

} // namespace tolm::gen
