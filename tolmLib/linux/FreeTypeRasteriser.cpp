// Text rasterised by FreeType with faces found by fontconfig: 1 Liberation Mono, 2 DejaVu Sans Mono,
// 3 DejaVu Sans, 4 Liberation Serif. A face without an italic cut is slanted.

#include "TextRasteriser.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace tolm {

namespace {

const char* familyOf(int fontNum)
{
    switch (fontNum) {
    case 2: return "DejaVu Sans Mono";
    case 3: return "DejaVu Sans";
    case 4: return "Liberation Serif";
    default: return "Liberation Mono";
    }
}

// What fontconfig settled on: index picks the face inside a collection file, and italic tells the
// slant found, which may differ from the one asked for.
struct FontFile {
    std::string path;
    int index = 0;
    bool italic = false;
};

// Fontconfig answers with the nearest font it has, so a missing family usually still yields a
// file. False means that there was no match at all or that the match names no file.
bool findFont(FcConfig* config, const TextRasteriser::Font& font, FontFile& found)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyOf(font.fontNum)));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch: the first applies the user's
    // configuration rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    int slant = FC_SLANT_ROMAN;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        // The path is copied because the string belongs to the match, which is destroyed below.
        found.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        found.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

struct LibraryDone {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDone {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// A face sized to the cell height; empty when the font cannot be had.
class SizedFace {
public:
    // Every failure returns early with face_ empty, which operator bool reports; callers must test
    // it before they use the metrics. A cell height below 1 fails before any font is looked up.
    SizedFace(FcConfig* config, const TextRasteriser::Font& font)
    {
        FontFile file;
        FT_Library library = nullptr;
        if (!config || font.cellHeight < 1 || !findFont(config, font, file) || FT_Init_FreeType(&library) != 0)
            return;
        library_.reset(library);
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0)
            return;
        face_.reset(face);
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        // FreeType counts in 1/64 pixel, so a 20-pixel cell asks for 1280. The CELL request type
        // fits ascender minus descender to that height, not the em square.
        request.height = static_cast<FT_Long>(font.cellHeight) * 64;
        if (FT_Request_Size(face, &request) != 0) {
            face_.reset();
            return;
        }
        if (font.italic && !file.italic) {
            // The matrix is in 16.16 fixed point: 0x10000 is 1 and 0x0366A about 0.21, so a point
            // 10 pixels above the baseline moves about 2 pixels to the right. Later glyph loads on
            // this face apply it.
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
            FT_Set_Transform(face, &shear, nullptr);
        }
    }
    explicit operator bool() const { return face_ != nullptr; }
    FT_Face face() const { return face_.get(); }
    // Adding 63 before the shift rounds up to whole pixels: 1000 units (15.6 pixels) give 16.
    int ascent() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }
    int height() const
    {
        return static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender + 63) >> 6);
    }

private:
    // The order of these two members matters: members are destroyed in reverse, so the face goes
    // before the library it came from.
    std::unique_ptr<FT_LibraryRec_, LibraryDone> library_;
    std::unique_ptr<FT_FaceRec_, FaceDone> face_;
};

// The advance of each byte value, loaded once: a long text repeats the same few glyphs. A glyph that cannot be
// loaded advances by nothing.
class Advances {
public:
    explicit Advances(FT_Face face) : face_(face) {}
    FT_Pos of(unsigned char code)
    {
        if (!known_[code]) {
            // Marked before the load, so a glyph that fails is not tried again and keeps its
            // advance of 0.
            known_[code] = true;
            if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT) == 0)
                advance_[code] = face_->glyph->advance.x;
        }
        return advance_[code];
    }

private:
    FT_Face face_;
    std::array<FT_Pos, 256> advance_{};
    std::array<bool, 256> known_{};
};

// Each call builds its own library and face and drops them on return, so the fontconfig
// configuration is the only state that calls share.
class FreeTypeRasteriser final : public TextRasteriser {
public:
    FreeTypeRasteriser() = default;
    FreeTypeRasteriser(const FreeTypeRasteriser&) = delete;
    FreeTypeRasteriser& operator=(const FreeTypeRasteriser&) = delete;
    // The font configuration is our own, so that everything fontconfig loaded for it goes with it.
    ~FreeTypeRasteriser() override
    {
        if (config_)
            FcConfigDestroy(config_);
    }

    // Advances are summed in 1/64 pixel and rounded to the nearest pixel once at the end, so
    // fractions do not add up to an error: 617 units become (617 + 32) >> 6 = 10 pixels. A null or
    // empty text has width 0 but still the full height.
    bool extent(const Font& font, const char* text, std::int64_t& cx, int& cy) override
    {
        SizedFace sized(config(), font);
        if (!sized)
            return false;
        Advances advances(sized.face());
        FT_Pos advance = 0;
        for (const char* p = text; p && *p; ++p)
            advance += advances.of(static_cast<unsigned char>(*p));
        cx = static_cast<std::int64_t>((advance + 32) >> 6);
        cy = sized.height();
        return true;
    }

    bool render(const Font& font, const char* text, const Window& window, std::vector<std::uint32_t>& pixels) override
    {
        SizedFace sized(config(), font);
        if (!sized || window.width < 0 || window.height < 0)
            return false;
        // Cleared to black before any glyph is drawn, so whatever the loop skips stays background.
        // A false return above leaves the caller's pixels as they were.
        pixels.assign(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height), 0);
        Advances advances(sized.face());
        // A glyph's ink may stand out of its advance by its bearings and the italic slant, never by a whole cell.
        const std::int64_t reach = 2 * static_cast<std::int64_t>(font.cellHeight);
        const std::int64_t right = window.left + window.width;
        FT_Pos penX = 0;
        const std::int64_t baseline = sized.ascent();
        for (const char* p = text; p && *p; ++p) {
            const auto code = static_cast<unsigned char>(*p);
            const std::int64_t penPx = penX >> 6;
            // With a cell of 20 and a right edge at 100, reach is 40 and the loop ends once the
            // pen stands at 140.
            if (penPx - reach >= right)
                break;
            const FT_Pos advance = advances.of(code);
            // The pen moves before any of the skips below, so a glyph that is not drawn still
            // takes up its place in the line.
            penX += advance;
            if (penPx + (advance >> 6) + reach < window.left)
                continue;
            // The outline's box first: a glyph whose ink misses the window is not rendered (at a large cell one
            // glyph bitmap is megabytes, and a narrow window is passed by many).
            if (FT_Load_Char(sized.face(), code, FT_LOAD_DEFAULT) != 0)
                continue;
            const FT_GlyphSlot glyph = sized.face()->glyph;
            // The box is rounded outwards and widened by one pixel each side: a bearing of 70
            // units and a width of 500 span pixels 0 to 10 from the pen.
            const std::int64_t inkLeft = penPx + (glyph->metrics.horiBearingX >> 6) - 1;
            const std::int64_t inkRight = penPx + ((glyph->metrics.horiBearingX + glyph->metrics.width + 63) >> 6) + 1;
            if (inkRight < window.left || inkLeft >= right)
                continue;
            if (FT_Render_Glyph(glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& bitmap = glyph->bitmap;
            const std::int64_t left = penPx + glyph->bitmap_left - window.left;
            // bitmap_top counts upwards from the baseline while rows count downwards: a baseline
            // of 16 and a bitmap_top of 12 put the first row at 4, less the window's top.
            const std::int64_t top = baseline - glyph->bitmap_top - window.top;
            for (unsigned r = 0; r < bitmap.rows; ++r) {
                const std::int64_t y = top + r;
                if (y < 0 || y >= window.height)
                    continue;
                const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
                for (unsigned c = 0; c < bitmap.width; ++c) {
                    const std::int64_t x = left + c;
                    // Clips to the window and turns FreeType's 0 to 255 coverage into plain ink or
                    // background at 128.
                    if (x < 0 || x >= window.width || src[c] < 128)
                        continue;
                    // Rows are stored bottom line first, so in a window 20 high y = 0 lands in row
                    // 19.
                    pixels[static_cast<std::size_t>(window.height - 1 - y) * static_cast<std::size_t>(window.width) +
                           static_cast<std::size_t>(x)] = 0x00FFFFFFu;
                }
            }
        }
        return true;
    }

private:
    FcConfig* config()
    {
        // The lock keeps two first callers from loading two configurations and losing one. When
        // loading fails config_ stays null, the caller's SizedFace comes out empty, and the next
        // call tries again.
        std::lock_guard lock(mutex_);
        if (!config_)
            config_ = FcInitLoadConfigAndFonts();
        return config_;
    }

    std::mutex mutex_;
    FcConfig* config_ = nullptr;
};

} // namespace

TextRasteriser& TextRasteriser::system()
{
    static FreeTypeRasteriser rasteriser;
    return rasteriser;
}

} // namespace tolm
