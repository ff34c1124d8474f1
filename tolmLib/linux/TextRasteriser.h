#pragma once
// Turns one line of text into a monochrome raster with a system font: the two operations text drawing needs.

#include <cstdint>
#include <vector>

namespace tolm {

class TextRasteriser {
public:
    struct Font {
        int fontNum = 1; // 1..4 (any other number draws font 1)
        bool italic = false;
        int cellHeight = 0; // pixels, ascent plus descent
        int weight = 0;     // 600 and above take the bold face
    };

    virtual ~TextRasteriser() = default;
    // Width and height in pixels of the single-line text; false when the font cannot be had.
    virtual bool extent(const Font& font, const char* text, int& cx, int& cy) = 0;
    // The text white on black from the top-left corner into a width x height raster of 32-bit pixels, rows from
    // the bottom line up; a pixel is ink when its blue (low) byte is 128 or more.
    virtual bool render(const Font& font, const char* text, int width, int height,
                        std::vector<std::uint32_t>& pixels) = 0;

    // The system's fonts through FreeType and fontconfig.
    static TextRasteriser& system();
};

} // namespace tolm
