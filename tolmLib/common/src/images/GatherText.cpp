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
// The largest piece of the raster rendered at once (4 MiB of 32-bit pixels).
constexpr std::int64_t kMaxStripPixels = std::int64_t{1} << 20;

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
    // The raster coordinates are separable: one output axis picks the raster column, the other the raster row
    // (upright and half turns: columns across, rows along; quarter turns the other way round).
    const std::int64_t width = columnsK.last - columnsK.first;
    const std::int64_t height = rowsI.last - rowsI.first;
    const std::int64_t columnAxis = sideways ? height : width, rowAxis = sideways ? width : height;
    std::vector<std::int64_t> columnAt(static_cast<std::size_t>(columnAxis)), rowAt(static_cast<std::size_t>(rowAxis));
    auto outputI = [&](std::int64_t I) { return (mirror & 2) ? outHeight - 1 - I : I; };
    auto outputK = [&](std::int64_t K) { return (mirror & 1) ? outWidth - 1 - K : K; };
    for (std::int64_t a = 0; a < columnAxis; ++a) {
        std::int64_t row = 0;
        if (sideways)
            source(outputI(rowsI.first + a), outputK(columnsK.first), columnAt[static_cast<std::size_t>(a)], row);
        else
            source(outputI(rowsI.first), outputK(columnsK.first + a), columnAt[static_cast<std::size_t>(a)], row);
    }
    for (std::int64_t b = 0; b < rowAxis; ++b) {
        std::int64_t column = 0;
        if (sideways)
            source(outputI(rowsI.first), outputK(columnsK.first + b), column, rowAt[static_cast<std::size_t>(b)]);
        else
            source(outputI(rowsI.first + b), outputK(columnsK.first), column, rowAt[static_cast<std::size_t>(b)]);
    }
    // The raster columns and rows read, inside the raster.
    std::vector<std::int64_t> columns;
    for (std::int64_t column : columnAt)
        if (column >= 0 && column < W)
            columns.push_back(column);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    std::int64_t rowLow = H, rowHigh = -1;
    for (std::int64_t row : rowAt) {
        if (row >= 0 && row < H) {
            rowLow = std::min(rowLow, row);
            rowHigh = std::max(rowHigh, row);
        }
    }

    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The raster is rendered in strips of the columns read, none larger than kMaxStripPixels: a text at a y
    // resolution far above its x resolution reads one raster column in many, and its whole raster would be
    // gigabytes.
    std::vector<std::uint32_t> raster;
    const std::int64_t windowHeight = rowHigh - rowLow + 1;
    for (std::size_t next = 0; windowHeight > 0 && next < columns.size();) {
        const std::int64_t first = columns[next];
        std::size_t end = next + 1;
        while (end < columns.size() && (columns[end] - first + 1) * windowHeight <= kMaxStripPixels)
            ++end;
        const std::int64_t last = columns[end - 1];
        next = end;
        TextRasteriser::Window window;
        window.left = first;
        window.top = H - 1 - rowHigh;
        window.width = static_cast<int>(last - first + 1);
        window.height = static_cast<int>(windowHeight);
        if (!rasteriser.render(font, line, window, raster) ||
            raster.size() != static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height)) {
            std::printf("Gather::drawText:error.....text could not be rendered\n");
            return -1;
        }
        for (std::int64_t a = 0; a < columnAxis; ++a) {
            const std::int64_t column = columnAt[static_cast<std::size_t>(a)];
            if (column < first || column > last)
                continue;
            for (std::int64_t b = 0; b < rowAxis; ++b) {
                const std::int64_t row = rowAt[static_cast<std::size_t>(b)];
                if (row < rowLow || row > rowHigh)
                    continue;
                const std::uint32_t pixel =
                    raster[static_cast<std::size_t>(row - rowLow) * static_cast<std::size_t>(window.width) +
                           static_cast<std::size_t>(column - first)];
                if ((pixel & 0xFFu) < 128)
                    continue;
                const std::int64_t I = sideways ? a : b, K = sideways ? b : a;
                out[static_cast<std::size_t>(I) * static_cast<std::size_t>(width) + static_cast<std::size_t>(K)] = 3;
            }
        }
    }
    return loadImage(colour, static_cast<int>(x0 + columnsK.first), static_cast<int>(y0 + rowsI.first),
                     static_cast<int>(width), static_cast<int>(height), out.data(), mode);
}

} // namespace tolm
