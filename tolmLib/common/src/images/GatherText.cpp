// One line of text drawn into a colour buffer: rasterised at the buffer's y resolution, resampled to its x and
// y resolution, turned in steps of 90 degrees, mirrored, and copied in with the merge mode (ink level 3).

#include "TextRasteriser.h"
#include "images/Gather.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tolm {

namespace {
enum class Turn { Upright, Half, Quarter, ThreeQuarter };

Turn turnOf(int orientation)
{
    switch (orientation) {
    case 90:
    case -270: return Turn::Quarter;
    case 180:
    case -180: return Turn::Half;
    case 270:
    case -90: return Turn::ThreeQuarter;
    default: return Turn::Upright;
    }
}

std::int64_t truncated(float v)
{
    return static_cast<std::int64_t>(v);
}

// FreeType renders each glyph whole, however little of it reaches the buffer: a cell this tall already makes a
// glyph bitmap of some 16 MB.
constexpr long long kMaxCellPixels = 4096;

// A range [first, last) of positions.
struct Span {
    std::int64_t first = 0, last = 0;
    bool empty() const { return last <= first; }
};

// The positions 0..size-1 of a drawing placed at `origin` that land inside 0..limit-1.
Span visible(std::int64_t origin, std::int64_t size, std::int64_t limit)
{
    return Span{std::max<std::int64_t>(0, -origin), std::min<std::int64_t>(size, limit - origin)};
}

// The same span seen from the other end when the drawing is mirrored.
Span flipped(Span s, std::int64_t size, bool mirror)
{
    return mirror ? Span{size - s.last, size - s.first} : s;
}
} // namespace

int Gather::drawText(int colour, int x, int y, int orientation, int justification, int mirror, int fontNum, int sizePts,
                     int weight, const char* text, int mode)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c || !c->exists()) {
        std::printf("Gather::drawText:error.....image buffer does not exist for specified nColorNum: %d\n", colour);
        return -1;
    }
    if (c->xResDpi < 1 || c->yResDpi < 1) {
        std::printf("Gather::drawText:error.....invalid image resolution...can't drawText\n");
        return -1;
    }
    const int xRes = c->xResDpi, yRes = c->yResDpi;
    const int maxRes = std::max(xRes, yRes);
    TextRasteriser::Font font;
    font.italic = fontNum >= 100;
    font.fontNum = font.italic ? fontNum - 100 : fontNum;
    if (font.fontNum < 1 || font.fontNum > 4)
        font.fontNum = 1;
    const long long cellHeight = static_cast<long long>(yRes) * sizePts / 72;
    if (cellHeight > kMaxCellPixels) {
        std::printf("Gather::drawText:error.....%d pt at %d dpi is taller than %lld pixels\n", sizePts, yRes,
                    kMaxCellPixels);
        return -1;
    }
    font.cellHeight = static_cast<int>(cellHeight);
    font.weight = weight;
    const char* line = text ? text : "";

    TextRasteriser& rasteriser = rasteriser_ ? *rasteriser_ : TextRasteriser::system();
    std::int64_t cx = 0;
    int cy = 0;
    if (!rasteriser.extent(font, line, cx, cy) || cx < 0 || cy < 0) {
        std::printf("Gather::drawText:error.....no font for fontNum %d\n", fontNum);
        return -1;
    }
    const std::int64_t W = (cx / 12 + 1) * 12;
    const std::int64_t H = (static_cast<std::int64_t>(cy) + 1) / 2 * 2;
    const float stepX = static_cast<float>(maxRes) / static_cast<float>(xRes);
    const float stepY = static_cast<float>(maxRes) / static_cast<float>(yRes);
    const std::int64_t J = justification == 1 ? W / 2 : justification == 2 ? W : 0;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H), fj = static_cast<float>(J);

    const Turn turn = turnOf(orientation);
    const bool sideways = turn == Turn::Quarter || turn == Turn::ThreeQuarter;
    const std::int64_t outWidth = sideways ? truncated(fh / stepX) : truncated(fw / stepX);
    const std::int64_t outHeight = sideways ? truncated(fw / stepY) : truncated(fh / stepY);
    std::int64_t x0 = x, y0 = y;
    switch (turn) {
    case Turn::Upright: x0 = x - truncated(fj / stepX); break;
    case Turn::Half:
        x0 = x - truncated((fj + fw) / stepX);
        y0 = y - truncated(fh / stepY);
        break;
    case Turn::Quarter:
        x0 = x - truncated(fh / stepX);
        y0 = y - truncated(fj / stepY);
        break;
    case Turn::ThreeQuarter: y0 = y - truncated((fj + fw) / stepY); break;
    }

    // Only the part of the text that lands in the buffer is rendered and copied: columns K and rows I of the
    // drawing, and the output positions k, i before mirroring that they come from.
    const Span columnsK = visible(x0, outWidth, c->width);
    const Span rowsI = visible(y0, outHeight, c->height);
    if (columnsK.empty() || rowsI.empty())
        return 0;
    const Span ks = flipped(columnsK, outWidth, mirror & 1);
    const Span is = flipped(rowsI, outHeight, mirror & 2);
    // The raster column and row (from the bottom line) an output position reads.
    auto source = [&](std::int64_t i, std::int64_t k, std::int64_t& column, std::int64_t& row) {
        const float along = static_cast<float>(i) * stepY;
        const float across = static_cast<float>(k) * stepX;
        switch (turn) {
        case Turn::Upright:
            row = truncated(fh - 1 - along);
            column = truncated(across);
            break;
        case Turn::Half:
            row = truncated(along);
            column = truncated(fw - 1 - across);
            break;
        case Turn::Quarter:
            column = truncated(along);
            row = truncated(across);
            break;
        case Turn::ThreeQuarter:
            column = truncated(fw - 1 - along);
            row = truncated(fh - 1 - across);
            break;
        }
    };
    // Each raster coordinate follows one output coordinate monotonically, so the corners bound the window.
    std::int64_t columnLow = W, columnHigh = -1, rowLow = H, rowHigh = -1;
    for (const std::int64_t i : {is.first, is.last - 1}) {
        for (const std::int64_t k : {ks.first, ks.last - 1}) {
            std::int64_t column = 0, row = 0;
            source(i, k, column, row);
            columnLow = std::min(columnLow, column);
            columnHigh = std::max(columnHigh, column);
            rowLow = std::min(rowLow, row);
            rowHigh = std::max(rowHigh, row);
        }
    }
    columnLow = std::max<std::int64_t>(columnLow, 0);
    columnHigh = std::min(columnHigh, W - 1);
    rowLow = std::max<std::int64_t>(rowLow, 0);
    rowHigh = std::min(rowHigh, H - 1);
    std::vector<std::uint32_t> raster;
    TextRasteriser::Window window;
    if (columnLow <= columnHigh && rowLow <= rowHigh) {
        window.left = columnLow;
        window.top = H - 1 - rowHigh;
        window.width = static_cast<int>(columnHigh - columnLow + 1);
        window.height = static_cast<int>(rowHigh - rowLow + 1);
        if (!rasteriser.render(font, line, window, raster) ||
            raster.size() != static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height)) {
            std::printf("Gather::drawText:error.....text could not be rendered\n");
            return -1;
        }
    }
    auto ink = [&](std::int64_t column, std::int64_t row) {
        if (column < columnLow || column > columnHigh || row < rowLow || row > rowHigh)
            return false;
        return (raster[static_cast<std::size_t>(row - rowLow) * static_cast<std::size_t>(window.width) +
                       static_cast<std::size_t>(column - columnLow)] &
                0xFFu) >= 128;
    };

    const std::int64_t width = columnsK.last - columnsK.first;
    const std::int64_t height = rowsI.last - rowsI.first;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int64_t I = rowsI.first; I < rowsI.last; ++I) {
        const std::int64_t i = (mirror & 2) ? outHeight - 1 - I : I;
        for (std::int64_t K = columnsK.first; K < columnsK.last; ++K) {
            const std::int64_t k = (mirror & 1) ? outWidth - 1 - K : K;
            std::int64_t column = 0, row = 0;
            source(i, k, column, row);
            out[static_cast<std::size_t>(I - rowsI.first) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(K - columnsK.first)] = ink(column, row) ? 3 : 0;
        }
    }
    return loadImage(colour, static_cast<int>(x0 + columnsK.first), static_cast<int>(y0 + rowsI.first),
                     static_cast<int>(width), static_cast<int>(height), out.data(), mode);
}

} // namespace tolm
