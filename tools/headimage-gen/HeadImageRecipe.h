#pragma once
// The chosen values of a generated head memory image, and the recipes of the three head families.

#include "WaveRecipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolm::gen {

enum class HeadFamily { Quarlin, Velden, Brantor };

struct HeadImageRecipe {
    HeadFamily family = HeadFamily::Quarlin;
    int format = 45;
    std::string serial;      // format 45 stores exactly 12 characters (padded with '0')
    std::string headVersion; // 5 characters
    std::uint16_t calDate = 18000;
    // The board maker's code, stored where the library's manufacturer-code read finds it (the header's second
    // float); the printer application refuses boards whose code is not this one.
    float makerCode = 1024.5f;
    std::uint8_t driverBoard = 2;
    std::uint16_t jetCount = 880;
    // Physical jet rows: one Y offset (row spacing) for every row the family's row order names.
    std::uint8_t rowCount = 1;
    std::uint8_t jetRows = 1;                      // jet rows the ink channels are spread over
    std::uint8_t inkChannels = 4;                  // format 46 only; format 45 has four
    std::vector<std::uint8_t> heaters = {0, 1, 2}; // heater of each thermal control channel (format 46)
    std::vector<WaveRecipe> waves;
    std::uint8_t purgeWave = 0;
    std::uint8_t powerSegments = 2;
    std::vector<std::uint8_t> printerVarBytes = std::vector<std::uint8_t>(8, 0); // GrayscaleMode, ... WaveformBias
    std::vector<std::uint32_t> disabledJets; // jets from 0; Quarlin keeps them in its partition, format 46 inline
};

HeadImageRecipe quarlinRecipe(const std::string& serial);
HeadImageRecipe veldenRecipe(const std::string& serial);
HeadImageRecipe brantorRecipe(const std::string& serial);
// The Brantor head in grey-scale mode.
HeadImageRecipe brantorGreyRecipe(const std::string& serial);
// The recipe of a family by name ("quarlin", "velden", "brantor"); false for an unknown name.
bool recipeForFamily(const std::string& family, const std::string& serial, HeadImageRecipe& recipe);

} // namespace tolm::gen
