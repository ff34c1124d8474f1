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

int truncated(float v)
{
    return static_cast<int>(v);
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
    font.cellHeight = static_cast<int>(static_cast<long long>(yRes) * sizePts / 72);
    font.weight = weight;
    const char* line = text ? text : "";

    TextRasteriser& rasteriser = rasteriser_ ? *rasteriser_ : TextRasteriser::system();
    int cx = 0, cy = 0;
    std::vector<std::uint32_t> raster;
    if (!rasteriser.extent(font, line, cx, cy) || cx < 0 || cy < 0) {
        std::printf("Gather::drawText:error.....no font for fontNum %d\n", fontNum);
        return -1;
    }
    const int W = (cx / 12 + 1) * 12;
    const int H = (cy + 1) / 2 * 2;
    if (!rasteriser.render(font, line, W, H, raster) ||
        raster.size() != static_cast<std::size_t>(W) * static_cast<std::size_t>(H)) {
        std::printf("Gather::drawText:error.....text could not be rendered\n");
        return -1;
    }
    // Raster rows count from the bottom line.
    auto ink = [&](int column, int rowFromBottom) {
        return (raster[static_cast<std::size_t>(rowFromBottom) * static_cast<std::size_t>(W) +
                       static_cast<std::size_t>(column)] &
                0xFFu) >= 128;
    };
    const float stepX = static_cast<float>(maxRes) / static_cast<float>(xRes);
    const float stepY = static_cast<float>(maxRes) / static_cast<float>(yRes);
    const int J = justification == 1 ? W / 2 : justification == 2 ? W : 0;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H), fj = static_cast<float>(J);

    const Turn turn = turnOf(orientation);
    const bool sideways = turn == Turn::Quarter || turn == Turn::ThreeQuarter;
    const int outWidth = sideways ? truncated(fh / stepX) : truncated(fw / stepX);
    const int outHeight = sideways ? truncated(fw / stepY) : truncated(fh / stepY);
    int x0 = x, y0 = y;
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

    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(outWidth, 0)) *
                                  static_cast<std::size_t>(std::max(outHeight, 0)));
    for (int i = 0; i < outHeight; ++i) {
        const float along = static_cast<float>(i) * stepY;
        for (int k = 0; k < outWidth; ++k) {
            const float across = static_cast<float>(k) * stepX;
            int column = 0, row = 0;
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
            if (column < 0 || column >= W || row < 0 || row >= H)
                continue;
            out[static_cast<std::size_t>(i) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(k)] =
                ink(column, row) ? 3 : 0;
        }
    }
    if (mirror & 1) {
        for (int i = 0; i < outHeight; ++i) {
            auto rowStart = out.begin() + static_cast<std::ptrdiff_t>(i) * outWidth;
            std::reverse(rowStart, rowStart + outWidth);
        }
    }
    if (mirror & 2) {
        for (int i = 0; i < outHeight / 2; ++i)
            std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(i) * outWidth,
                             out.begin() + static_cast<std::ptrdiff_t>(i + 1) * outWidth,
                             out.begin() + static_cast<std::ptrdiff_t>(outHeight - 1 - i) * outWidth);
    }
    return loadImage(colour, x0, y0, outWidth, outHeight, out.data(), mode);
}

} // namespace tolm
