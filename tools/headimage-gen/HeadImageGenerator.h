#pragma once
// Builds a head memory image from a recipe, writing every section in the stored layout of its format, then sealing
// the stream into pages with their check bytes and the tripled check value. Nothing here comes from the library:
// the image is written from the layout alone, so decoding it tests the library's decoders (and encoding the
// decoded model tests its encoders) against an independent writer.

#include "HeadImageRecipe.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolm::gen {

// The calibration image (page count × 16 bytes); empty when the recipe cannot be stored (the reason printed).
std::vector<std::uint8_t> makeHeadImage(const HeadImageRecipe& recipe);

// The head memory from the image's first byte on, as a simulated head keeps it: the image, and for a Quarlin
// recipe with disabled jets the disabled-jet partition at its place behind it.
std::vector<std::uint8_t> makeHeadMemory(const HeadImageRecipe& recipe);

// The 144-byte disabled-jet partition of a Quarlin head holding these jets (from 0, below 880).
std::vector<std::uint8_t> makeDisabledJetPartition(const std::vector<std::uint32_t>& jets);

// Pages from a compacted stream whose bytes 1-2 are filled in here.
std::vector<std::uint8_t> sealHeadImage(std::vector<std::uint8_t> stream);

// Image offset of the Quarlin disabled-jet partition (head word 28270, the image starting at word 2048).
inline constexpr std::size_t kDisabledJetPartitionOffset = 28270 - 2048;

} // namespace tolm::gen
