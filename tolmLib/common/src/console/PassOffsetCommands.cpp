// The per-pass head position offsets of the printer library's motion sequences (Kz4 table):
// setPassHeadPosOffsetUm and setPassHeadPosOffsetPixel. They fill the multi-pass table's offsets only; the
// print bars do not hear of them.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include "heads/HeadExportFrame.h"

#include <cstdio>

namespace tolm::console {

namespace {

// The head's print resolution as the misc information gives it: a stored 37 stands for 37.5 dpi.
float storedDpi(std::int32_t stored)
{
    return stored == 37 ? 37.5f : static_cast<float>(stored);
}

} // namespace

// Gives the width of one imaging pixel in micrometres, the scale that turns pixel offsets into the
// stored micrometre offsets.
float Corvane::passPixelPitchUm()
{
    float headDpi = settings.printJobHeadResDpi > 0.0f ? settings.printJobHeadResDpi : 1200.0f;
    HeadMiscInfo info{};
    // When the first head answers, its row resolution replaces the configured value. With no head
    // or a failed read, the value from above stays.
    if (CHead* head = lookupHead(1);
        head && head->getHcdMiscInfo(&info, "Corvane::setPassHeadPosOffsetPixel") == tolmSuccess)
        headDpi = storedDpi(info.rowDpi);
    // The first positive resolution wins. At 600 dpi the pitch is 25400 / 600, about 42.33 um, so
    // an offset of 3 pixels becomes 127 um.
    const float imagingDpi = settings.printJobImagingResDpi > 0.0f ? settings.printJobImagingResDpi
                             : settings.printBarXResDpi > 0.0f     ? settings.printBarXResDpi
                                                                   : headDpi;
    return 25400.0f / imagingDpi;
}

int Corvane::fillPassHeadPosOffsets(const char* who, int argc, char** argv, float scale)
{
    const auto passes = static_cast<std::size_t>(settings.numPasses > 0 ? settings.numPasses : 0);
    // The table is grown but not shrunk here, so that each index up to the pass count can be
    // written below.
    if (settings.passHeadPosOffsetUm.size() < passes)
        settings.passHeadPosOffsetUm.resize(passes, 0.0f);
    float value = 0.0f;
    for (std::size_t pass = 1; pass <= passes; ++pass) {
        // Passes beyond the given arguments, and empty texts after the first, repeat the last
        // value read: with 4 passes and the arguments 10 and 20, the table becomes 10, 20, 20, 20,
        // each times the scale. A non-empty text that does not read is an error, not a repeat.
        if (static_cast<int>(pass) <= argc) {
            const char* text = argv[pass - 1] ? argv[pass - 1] : "";
            std::optional<double> read = *text ? readFloat(text) : std::nullopt;
            if (pass == 1 && !read) {
                std::printf("%s:error.....invalid required param #%d <%s>: Should be a valid float.\n", who, 1, text);
                return -1;
            }
            if (*text && !read) {
                std::printf("%s:error.....invalid optional param #%d <%s>: Should be a valid float.\n", who,
                            static_cast<int>(pass), text);
                return -1;
            }
            if (read)
                value = static_cast<float>(*read);
        }
        settings.passHeadPosOffsetUm[pass - 1] = value * scale;
    }
    return 0;
}

int Corvane::setPrintJobPassHeadPosOffsetUm(char*, int* argc, char** argv)
{
    return fillPassHeadPosOffsets("Corvane::setPrintJobPassHeadPosOffsetUm", *argc, argv, 1.0f);
}

int Corvane::setPrintJobPassHeadPosOffsetPixel(char*, int* argc, char** argv)
{
    return fillPassHeadPosOffsets("Corvane::setPrintJobPassHeadPosOffsetPixel", *argc, argv, passPixelPitchUm());
}

} // namespace tolm::console
