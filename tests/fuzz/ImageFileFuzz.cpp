// Fuzz target: arbitrary bytes as an image file for the composer, read as a BMP or as an "[ID]" raster (the first
// line decides), into a colour without a buffer when the file asks for a small one, and into an existing
// buffer at several resolutions and offsets, so that scaling and clipping meet every header.
#include "images/Gather.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One file per process, rewritten for every input.
const std::string& scratchFile()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/imagefile-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        return std::string(pattern);
    }();
    return name;
}

struct Remove {
    ~Remove() { std::remove(scratchFile().c_str()); }
} removeAtExit;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const char* name = scratchFile().c_str();

    static const int resolutions[][2] = {{0, 0}, {300, 300}, {600, 150}, {75, 1200}};
    static const int offsets[][2] = {{0, 0}, {-7, 3}, {40, -40}};
    for (const auto& res : resolutions) {
        for (const auto& offset : offsets) {
            tolm::Gather gather;
            gather.createImageBuffer(1, 97, 61, 300, 300);
            gather.loadImageFile(1, name, res[0], res[1], 2, offset[0], offset[1]);
        }
    }
    // A new buffer sized from the file only when it stays small: the readers accept up to 1 GiB.
    tolm::Gather sized;
    if (size >= 26 && data[0] == 'B') {
        const auto width = static_cast<std::int32_t>(data[18] | data[19] << 8 | data[20] << 16 | data[21] << 24);
        const auto height = static_cast<std::int32_t>(data[22] | data[23] << 8 | data[24] << 16 | data[25] << 24);
        if (width > 0 && height > 0 && static_cast<std::int64_t>(width) * height < (1 << 22))
            sized.loadImageFile(2, name, 0, 0, 0, 2, 2);
    }
    return 0;
}
