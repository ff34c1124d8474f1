/*
 * Computes the words a head board should receive for a pass, so that a test can compare them with
 * captured data. readLayerFile unpacks the support and model images; passStream then walks the
 * head's columns, turns each into a line row and that into a layer row, and sets one bit per
 * printed pixel. Row shift and band decide both the layer row and the Y target, so the two must
 * change together. The functions share no mutable state; the buffer size comes from streamWords,
 * whose allowance must cover the offsets passStream applies.
 */
#include "PassPrediction.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace prediction {

namespace {

// The caller makes sure that four bytes exist from `at` on. Each byte is widened before its shift,
// so the top one cannot run into a sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// Succeeds only if the data unpacks to exactly `expected` bytes: a longer result does not fit the
// buffer, and a shorter one fails the length check.
bool inflateAll(const std::uint8_t* data, std::size_t size, std::size_t expected, std::vector<std::uint8_t>& out)
{
    out.assign(expected, 0);
    uLongf length = uLongf(expected);
    return uncompress(out.data(), &length, data, uLong(size)) == Z_OK && length == expected;
}

// The line image row a head column reads: head 1 from bar column 1, heads 2 and 3 from their fifth column on, at
// bar columns 443 and 881; -1 where the head prints nothing.
int lineRowOfJetColumn(int board, int column)
{
    if (board == 1)
        return column;
    if (column < 4)
        return -1;
    // Board 2 covers rows 442 to 877 and board 3 rows 880 to 1315, as column 4 is their first and
    // 439 their last.
    const int row = (board == 2 ? 442 : 880) + column - 4;
    return row < kLineRows ? row : -1;
}

int nearest(double v)
{
    return int(std::lround(v));
}

} // namespace

bool readLayerFile(const std::string& path, int width, int height, LayerImage& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 20)
        return false;
    const std::uint32_t compLen = le32(bytes, 12);
    const std::uint32_t midLen = le32(bytes, 16);
    // The sum is formed in size_t, so a huge compLen does not wrap at 32 bits where size_t is
    // wider. Bytes after the compressed block are ignored.
    if (bytes.size() < 20 + std::size_t(compLen))
        return false;
    std::vector<std::uint8_t> middle;
    if (!inflateAll(bytes.data() + 20, compLen, midLen, middle))
        return false;
    const std::size_t rowBytes = std::size_t(width) / 8;
    std::vector<std::uint8_t> stored;
    if (!inflateAll(middle.data(), middle.size(), rowBytes * height, stored))
        return false;
    // `out` is touched only from here on, so a failed read leaves the caller's image as it was.
    out.width = width;
    out.height = height;
    out.bits.resize(stored.size());
    for (int y = 0; y < height; ++y) // stored bottom row first
        std::copy_n(stored.begin() + std::ptrdiff_t(rowBytes * (height - 1 - y)), rowBytes,
                    out.bits.begin() + std::ptrdiff_t(rowBytes * y));
    return true;
}

// Each shift from 0 to 8 occurs once in nine layers: layer 1 gives 4, and layer 9 starts again at
// 0. Layers must not be negative.
int layerShift(int layer)
{
    static const int shifts[9] = {0, 4, 1, 8, 5, 2, 6, 3, 7};
    return shifts[layer % 9];
}

// For passCnt 4 the passes 0 to 3 take bands 0, 2, 1, 3 on every layer. For 8, odd layers start
// one band higher: pass 1 of layer 1 gives 1 + 2 * 2 = 5. `pass` must lie in 0..3.
int passBand(int pass, int layer, int passCnt)
{
    static const int kThirds[3] = {0, 2, 1};
    const int q = passCnt / 4;
    int s = 0;
    if (q == 2)
        s = layer % 2;
    else if (q == 3)
        s = kThirds[layer % 3];
    const int steps[4] = {0, 2, 1, 3};
    return s + steps[pass] * q;
}

// Layer 1, pass 1 of 4: 42.2 * 2 + 12000 - 4 * 168.8 = 11409.2, so 11409.
long passYTarget(int pass, int layer, int passCnt)
{
    const float y = float(168.8 / passCnt * passBand(pass, layer, passCnt) + 12000.0 - layerShift(layer) * 168.8);
    return std::lround(y);
}

int streamWords(const Geometry& geometry, const HeadValues& head)
{
    const int spread = int(
        std::abs(head.rowSpacingUm.back() - head.rowSpacingUm.front()) * double(geometry.dpi) / 25400.0 + 0.5);
    // Multiplied before dividing, so the count need not be a multiple of kJets: width 256 with no
    // spread gives 7590 + 880 = 8470. The added kJets completes the last word column, which lets
    // positions up to width + spread + 20 fit.
    return kJets * (geometry.width + spread + 20) / 32 + kJets;
}

int layerRowOfLineRow(int row, int layer, int pass, int layerHeight, int passCnt)
{
    const int shift = layerShift(layer);
    // The shift leaves the first rows blank. With layer 1 (shift 4), pass 1 and passCnt 4, line
    // row 100 reads layer row 2 + 4 * 96 = 386.
    if (row < shift || row - shift >= layerHeight / passCnt)
        return -1;
    return passBand(pass, layer, passCnt) + passCnt * (row - shift);
}

std::vector<std::uint32_t> passStream(const Geometry& geometry, const HeadValues& head, int board, int layer, int pass,
                                      const LayerImage& support, const LayerImage& model)
{
    std::vector<std::uint32_t> words(std::size_t(streamWords(geometry, head)), 0);
    const bool forward = forwardPass(pass);
    const std::vector<int>& s = head.rowSpacingUm;
    const int rows = int(s.size());
    const double k = geometry.dpi / 25400.0;
    // Row offsets: a forward pass measures from the last row, a reverse pass from the first, the other way round.
    std::vector<int> rowOffset(std::size_t(rows), 0);
    // The two forward terms are rounded separately, which can differ from rounding their sum: 1.4
    // and -2.6 pixels give 1 - 3 = -2, while -1.2 would give -1.
    for (int i = 0; i < rows; ++i)
        rowOffset[std::size_t(i)] = forward ? nearest((s[i] - s[0]) * k) + nearest((s[0] - s[rows - 1]) * k)
                                            : -nearest((s[i] - s[0]) * k);
    const int width = geometry.width;
    for (int column = 0; column < kJetsPerRow; ++column) {
        const int lineRow = lineRowOfJetColumn(board, column);
        const int layerRow = lineRow < 0 ? -1
                                         : layerRowOfLineRow(lineRow, layer, pass, support.height, geometry.passCnt);
        for (int jetRow = 0; jetRow < 2; ++jetRow) {
            // Jets go in fours per column pair: columns 0 and 1 use jets 0 and 1 for support, 2
            // and 3 for model; column 439 ends at 879.
            const int jet = 4 * (column / 2) + 2 * jetRow + column % 2;
            if (head.masked[std::size_t(jet)] || layerRow < 0)
                continue;
            const LayerImage& plane = jetRow == 0 ? support : model;
            const int physicalRow = head.rowOrder[std::size_t((2 * column + jetRow) % int(head.rowOrder.size()))] - 1;
            // Subtracted again below, so a positive Y delay moves the jet's pixels later in the
            // stream.
            const int offset = rowOffset[std::size_t(physicalRow)] - head.yDelays[std::size_t(jet)];
            for (int p = 0; p < width; ++p) {
                const int at = p - offset;
                if (at < 0)
                    continue;
                // The jet fires the row's pixels in image order (the board library reads each byte least
                // significant bit first, so the line rows are handed over in that order).
                const int x = forward ? p : width - 1 - p;
                if (!plane.pixel(x, layerRow))
                    continue;
                // Position 42 of jet 0 lands in word 880, bit 10: the second word column, counted
                // from the lowest bit.
                words[std::size_t(at / 32) * kJets + std::size_t(jet)] |= 1u << (at % 32);
            }
        }
    }
    return words;
}

} // namespace prediction
