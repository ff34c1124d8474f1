// The recipes of the three head families.
#include "HeadImageRecipe.h"

namespace tolm::gen {

namespace {

WaveRecipe wave(WaveType type, DriftKind drift, std::uint8_t seed)
{
    WaveRecipe r;
    r.type = type;
    r.drift = drift;
    r.seed = seed;
    return r;
}

WaveRecipe ynorm(std::uint8_t source, std::uint8_t seed)
{
    WaveRecipe r = wave(WaveType::YNorm, DriftKind::TimeAtTemp, seed);
    r.source = source;
    return r;
}

} // namespace

HeadImageRecipe quarlinRecipe(const std::string& serial)
{
    HeadImageRecipe r;
    r.family = HeadFamily::Quarlin;
    r.format = 45;
    r.serial = serial;
    r.headVersion = "E0200"; // two jet rows of 440, as the machine's heads
    r.jetCount = 880;
    r.rowCount = 16; // the family's row order names 16 physical rows
    r.jetRows = 2;
    r.waves = {wave(WaveType::Single, DriftKind::TimeAtTemp, 1), ynorm(0, 2),
               wave(WaveType::Single, DriftKind::Ydp, 3)};
    r.disabledJets = {3, 17, 440, 879};
    return r;
}

HeadImageRecipe veldenRecipe(const std::string& serial)
{
    HeadImageRecipe r;
    r.family = HeadFamily::Velden;
    r.format = 45;
    r.serial = serial;
    r.headVersion = "D0200"; // two jet rows
    r.jetCount = 1236;
    r.rowCount = 12; // the family's row order names 12 physical rows
    r.jetRows = 2;
    WaveRecipe v2 = wave(WaveType::SingleV2, DriftKind::TimeAtTemp46, 5);
    v2.normPacking = 1;
    r.waves = {wave(WaveType::Single, DriftKind::None, 4), v2, ynorm(1, 6)};
    r.purgeWave = 1;
    return r;
}

HeadImageRecipe brantorRecipe(const std::string& serial)
{
    HeadImageRecipe r;
    r.family = HeadFamily::Brantor;
    r.format = 46;
    r.serial = serial;
    r.headVersion = "B0300";
    r.driverBoard = 4;
    r.jetCount = 5544;
    r.rowCount = 24; // the family's row order names 24 physical rows
    r.jetRows = 2;
    r.heaters = {1, 2};
    WaveRecipe large = wave(WaveType::SingleV2, DriftKind::Ydp, 8);
    large.jetNormSets = 2;
    large.greyScale = 1;
    r.waves = {wave(WaveType::SingleV2, DriftKind::TimeAtTemp46, 7), large};
    r.powerSegments = 3;
    // GrayscaleMode, small and large drop waveforms, FeatureVersion, NumColors, WaveformBias (tenths of a volt)
    r.printerVarBytes = {0, 0, 1, 5, 2, 13, 0, 0};
    r.disabledJets = {0, 9, 2771, 5543};
    return r;
}

HeadImageRecipe brantorGreyRecipe(const std::string& serial)
{
    HeadImageRecipe r = brantorRecipe(serial);
    r.printerVarBytes[0] = 1; // GrayscaleMode: both waveforms fire, a drop size per jet picks one
    return r;
}

bool recipeForFamily(const std::string& family, const std::string& serial, HeadImageRecipe& recipe)
{
    if (family == "quarlin")
        recipe = quarlinRecipe(serial);
    else if (family == "velden")
        recipe = veldenRecipe(serial);
    else if (family == "brantor")
        recipe = brantorRecipe(serial);
    else if (family == "brantor-grey")
        recipe = brantorGreyRecipe(serial);
    else
        return false;
    return true;
}

} // namespace tolm::gen
