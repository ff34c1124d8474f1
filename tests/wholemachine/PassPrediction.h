#pragma once
// What each head board must receive for one pass, worked out from the slicer's layer files alone: the pass's rows
// cut from the layer (every passCnt-th row from its band, placed from the layer's row shift on), mirrored along the
// row for a pass printed with the Reverse offsets, fired in image order (first pixel first), spread
// over the three heads' columns, and laid out as the head's data stream (one 32-bit word per jet slot per word
// column, each jet's pixels moved by its row's spacing and its Y delay, masked jets left blank).
//
// Nothing here calls the printer's code: the head's calibration values are inputs.

#include <cstdint>
#include <string>
#include <vector>

namespace prediction {

// A layer image as the printer holds it: top row first, width / 8 bytes a row, first pixel in the top bit.
struct LayerImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    bool pixel(int x, int y) const { return bits[std::size_t(y) * (width / 8) + x / 8] & (0x80 >> (x % 8)); }
};

// Reads one layer file of the slicer (12 bytes, compLen, midLen, zlib(zlib(rows bottom first))); false when it
// cannot be read or does not hold width x height pixels.
bool readLayerFile(const std::string& path, int width, int height, LayerImage& out);

// The calibration of one head as the stream needs it.
struct HeadValues {
    std::vector<int> rowOrder;     // physical rows from 1, in the order image columns cycle through them
    std::vector<int> rowSpacingUm; // per physical row, micrometres along the print direction
    std::vector<int> yDelays;      // per jet, signed
    std::vector<bool> masked;      // per jet
};

struct Geometry {
    int width = 0; // padded layer width W
    int passCnt = 4;
    int dpi = 600; // print resolution along X
};

constexpr int kLineRows = 1320;
constexpr int kJets = 880;
constexpr int kJetsPerRow = 440;

// Row shift of a layer and band of a pass, by the printer's tables.
int layerShift(int layer);
int passBand(int pass, int layer, int passCnt);
// Where Y is sent for a pass: 168.8 / passCnt per band from 12000, less 168.8 per step of the layer's row shift,
// held as a float and taken to the nearest whole count.
long passYTarget(int pass, int layer, int passCnt);
// Passes 1 and 3 go with the Forward offsets and their rows are not mirrored.
inline bool forwardPass(int pass)
{
    return (pass & 1) != 0;
}

// Words of one pass's stream for a head with these values (the same for every pass of a job).
int streamWords(const Geometry& geometry, const HeadValues& head);

// Where the line image row `row` comes from in the layer, or -1 for a blank row.
int layerRowOfLineRow(int row, int layer, int pass, int layerHeight, int passCnt);

// The stream of board `board` (1..3) for pass `pass` (0..3) of layer `layer`.
std::vector<std::uint32_t> passStream(const Geometry& geometry, const HeadValues& head, int board, int layer, int pass,
                                      const LayerImage& support, const LayerImage& model);

} // namespace prediction
