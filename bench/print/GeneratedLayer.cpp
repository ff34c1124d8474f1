/*
 * Draws a layer as two one-bit images in a single sweep over the pixels, then packs an image by
 * running zlib over it twice, keeping the length of the stream in between.
 */
#include "GeneratedLayer.h"

#include <zlib.h>

namespace benchlayer {

namespace {

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 6);
    // compress2 has replaced the capacity in size with the bytes written.
    out.resize(size);
    return out;
}

} // namespace

LayerBody encode(const std::vector<std::uint8_t>& raw)
{
    const std::vector<std::uint8_t> middle = deflated(raw);
    return {deflated(middle), std::uint32_t(middle.size())};
}

void makeLayer(std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support, int width)
{
    const std::size_t bytesPerLine = std::size_t(width) / 8;
    model.assign(bytesPerLine * kRows, 0);
    support.assign(bytesPerLine * kRows, 0);
    const double cx = width / 2.0, cy = kRows / 2.0, rx = width * 0.4, ry = kRows * 0.4;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < width; ++x) {
            // On the middle row at width 8192, x = 7372 gives dx = 3276 / 3276.8, so d is just
            // under 1 and the pixel is model.
            const double dx = (x - cx) / rx, dy = (y - cy) / ry, d = dx * dx + dy * dy;
            std::vector<std::uint8_t>* target = d <= 1.0 ? &model : (d <= 1.1 && ((x ^ y) & 1) ? &support : nullptr);
            if (target)
                (*target)[std::size_t(y) * bytesPerLine + std::size_t(x) / 8] |= std::uint8_t(0x80u >> (x % 8));
        }
}

} // namespace benchlayer
