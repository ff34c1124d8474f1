#pragma once
// Layer files as the printer application reads them: 12 bytes of our own ("PLWL", width, rows; little-endian),
// u32 compLen, u32 midLen, then compLen bytes of zlib(zlib(raw)), where raw is the layer's rows bottom row first,
// each row width / 8 bytes with the first pixel of a byte in its top bit.

#include <cstdint>
#include <string>
#include <vector>

struct LayerGeometry {
    std::uint32_t width = 0; // pixels, a multiple of 32
    std::uint32_t rows = 0;
    std::size_t bytesPerRow() const { return width / 8; }
    std::size_t imageBytes() const { return bytesPerRow() * rows; }
};

// The file's bytes for an image given top row first. `damaged` spoils the outer stream (for tests of the reader).
std::vector<std::uint8_t> encodeLayerFile(const LayerGeometry& geometry, const std::vector<std::uint8_t>& image,
                                          bool damaged = false);

// Writes the file under a temporary name beside `path`, flushes it and renames it into place, so a reader finds
// either no file or a whole one. False with `error` set on failure.
bool writeLayerFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
