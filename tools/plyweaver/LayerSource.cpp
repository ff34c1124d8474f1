/*
 * Supplies the one-bit model and support images of each layer, either computed as a simple block
 * or read from raw files. configure() must succeed first: it fixes the image size, the margins,
 * the layer count and the source, and layer() depends on all of them. A non-empty copy folder
 * selects the files, an empty one selects generate().
 */
#include "LayerSource.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Pixels outside the image are dropped, so generate() can draw a skirt that runs past the top or
// bottom row.
void setPixel(std::vector<std::uint8_t>& image, const LayerGeometry& g, long x, long y)
{
    if (x < 0 || y < 0 || x >= long(g.width) || y >= long(g.rows))
        return;
    image[std::size_t(y) * g.bytesPerRow() + std::size_t(x) / 8] |= std::uint8_t(0x80u >> (x % 8));
}

} // namespace

bool LayerSource::configure(const ModelSettings& settings, std::string& error)
{
    const double pixelsX = settings.number("pixelsX");
    const double extra = settings.number("extraBlankPixel");
    const double rows = settings.number("pixelsY");
    const double width = pixelsX + 2 * extra;
    // The condition is written as a negated whole because comparisons with NaN are false, so NaN
    // is refused too. The upper bounds keep the conversions to integers below in range.
    if (!(width >= 1 && width < 1e6 && rows >= 1 && rows < 1e6 && extra >= 0)) {
        error = "the model's pixelsX, extraBlankPixel and pixelsY give no usable layer size";
        return false;
    }
    // Rounds up to whole 32-bit words: a width of 120 becomes (120 + 31) / 32 * 32 = 128.
    geometry_.width = static_cast<std::uint32_t>((static_cast<long>(width) + 31) / 32 * 32);
    geometry_.rows = static_cast<std::uint32_t>(rows);
    pixelsX_ = static_cast<int>(pixelsX);
    margin_ = static_cast<int>(extra);
    copyFolder_ = settings.text("plyweaverLayers");

    // A positive layerCnt wins. Otherwise generated layers are counted from the heights, rounded
    // up so that an extent of 1.0 with layers of 0.3 gives 4, and copied layers are counted from
    // the files.
    layerCount_ = settings.count("layerCnt");
    if (layerCount_ <= 0 && copyFolder_.empty()) {
        const double height = settings.number("layerHeight");
        const double extent = settings.number("extentZ");
        layerCount_ = height > 0 && extent > 0 ? static_cast<int>(std::ceil(extent / height)) : 0;
    }
    // Counting stops at the first missing number: from zero, a folder with m1, m2 and m4 gives 2.
    if (layerCount_ <= 0 && !copyFolder_.empty())
        while (fileExists(copyFolder_ + "/m" + std::to_string(layerCount_ + 1) + ".raw"))
            ++layerCount_;
    return true;
}

// Both images start blank at full size, so a missing support file simply leaves its image empty,
// while a missing model file is an error. After a failure the two images may hold only part of the
// layer.
bool LayerSource::layer(int k, std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support,
                        std::string& error) const
{
    model.assign(geometry_.imageBytes(), 0);
    support.assign(geometry_.imageBytes(), 0);
    if (copyFolder_.empty()) {
        generate(k, model, support);
        return true;
    }
    for (char kind : {'m', 's'}) {
        const std::string path = copyFolder_ + "/" + kind + std::to_string(k) + ".raw";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (kind == 's')
                continue;
            error = "cannot open " + path;
            return false;
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The size must match exactly, since encodeLayerFile() copies rows by the geometry without
        // checking the image's length.
        if (bytes.size() != geometry_.imageBytes()) {
            error = path + " holds " + std::to_string(bytes.size()) + " bytes, the layer needs " +
                    std::to_string(geometry_.imageBytes());
            return false;
        }
        (kind == 'm' ? model : support) = std::move(bytes);
    }
    return true;
}

void LayerSource::generate(int k, std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support) const
{
    // A block in the middle of the printable area that narrows by a pixel every layer (down to a quarter of its
    // first width), with a support skirt of four pixels around it.
    const long left = margin_, right = margin_ + pixelsX_;
    const long top = 0, bottom = long(geometry_.rows);
    // For a printable width of 800 the inset starts at 200 and grows by one per layer to 299,
    // which leaves a block 202 wide. Layer 101 starts again at 200. The outer limit of half the
    // width keeps x0 from passing x1.
    const long inset = std::min<long>((right - left) / 4 + (k - 1) % std::max<long>(1, (right - left) / 8),
                                      (right - left) / 2);
    const long x0 = left + inset, x1 = right - inset;
    const long y0 = top + (bottom - top) / 4, y1 = bottom - (bottom - top) / 4;
    constexpr long skirt = 4;
    for (long y = y0 - skirt; y < y1 + skirt; ++y)
        for (long x = x0 - skirt; x < x1 + skirt; ++x) {
            // The skirt must not run into the blank margins, which setPixel() would allow because
            // they are part of the image.
            if (x < left || x >= right)
                continue;
            // A pixel goes into exactly one of the two images, so model and support do not
            // overlap.
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            setPixel(inside ? model : support, geometry_, x, y);
        }
}
