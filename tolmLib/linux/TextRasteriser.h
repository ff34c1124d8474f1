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
    // The part of the text's raster a caller needs, in pixels from the raster's top-left corner.
    struct Window {
        std::int64_t left = 0;
        std::int64_t top = 0;
        int width = 0;
        int height = 0;
    };

    virtual ~TextRasteriser() = default;
    // Width and height in pixels of the single-line text; false when the font cannot be had.
    virtual bool extent(const Font& font, const char* text, std::int64_t& cx, int& cy) = 0;
    // The window of the text's raster, white on black, into window.width x window.height 32-bit pixels, rows
    // from the window's bottom line up; a pixel is ink when its blue (low) byte is 128 or more. Glyphs that
    // cannot reach the window are not rendered, and rendering ends at the first glyph past its right edge.
    virtual bool render(const Font& font, const char* text, const Window& window,
                        std::vector<std::uint32_t>& pixels) = 0;

    // The system's fonts through FreeType and fontconfig.
    static TextRasteriser& system();
};

} // namespace tolm
