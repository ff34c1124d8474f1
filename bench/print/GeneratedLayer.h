#pragma once
// The largest layer the machine takes (8192 x 5280 pixels), as the slicer writes it: an elliptic part in the model
// file, a checkered skirt around it in the support file, each stored as zlib(zlib(rows)).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchlayer {

constexpr int kWidth = 8192;
constexpr int kRows = 5280;
constexpr std::size_t kBytesPerLine = kWidth / 8;
constexpr std::size_t kImageBytes = kBytesPerLine * kRows;
constexpr int kLineRows = 1320;

// A file body: zlib(zlib(raw)), with its midLen.
struct LayerBody {
    std::vector<std::uint8_t> bytes;
    std::uint32_t midLen = 0;
};

LayerBody encode(const std::vector<std::uint8_t>& raw);
// The layer `width` pixels wide (a multiple of 8) and kRows high.
void makeLayer(std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support, int width = kWidth);

} // namespace benchlayer
