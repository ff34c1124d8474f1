// Packing the composer's colour buffers into packed images of 1 or 2 bits per pixel: one packed row per image
// column, with an optional change of resolution along the print direction.

#include "images/CPrintBar.h"
#include "images/Gather.h"
#include "stream/SampleColumns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tolm {

namespace {
// Packed row x of the plane is image column x: word w holds the samples of lines[w * n ..] of that column.
void packPlane(const GatherColourBuffer& b, const std::vector<std::int32_t>& lines, int bitsPerPixel,
               std::size_t wordsPerRow, u32* plane)
{
    // Each entry points at the start of one buffer line, so the packer can read down a column at
    // any resolution or direction without knowing about either. A line may appear several times
    // when the resolution goes up, or be left out when it goes down. The product is taken in 64
    // bits because line times width can pass the range of an int.
    std::vector<const std::uint8_t*> rows(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        rows[k] = b.buffer.data() + static_cast<std::int64_t>(lines[k]) * b.width;
    ColumnPacking job;
    job.lines = rows.data();
    job.lineCount = rows.size();
    job.columns = static_cast<std::size_t>(b.width);
    // At 2 bits the whole drop level of a sample is packed; otherwise its lowest bit alone decides
    // the pixel.
    job.bits = bitsPerPixel == 2 ? SampleBits::level : SampleBits::lowBit;
    job.out = plane;
    // Successive columns start wordsPerRow words apart and the words of one column are adjacent,
    // which is what makes an image column a packed row.
    job.columnStride = wordsPerRow;
    job.wordStride = 1;
    packColumns(job);
}
} // namespace

// Turns each colour buffer into a plane that the record owns, in two passes: the first adds up the
// memory needed, the second packs. The record brings in the colour count and bits per pixel; on
// success it returns 0 with sizes, planes and names filled. On -1 the record may be half filled,
// so callers must drop it, as those in PackExports.cpp do.
int CPrintBar::packImage(const Gather& gather, int yResDpi, bool reverse, PackedImageRecord& record)
{
    const auto start = std::chrono::steady_clock::now();
    // Any request other than 2 is packed at 1 bit per pixel, and the value used is written back to
    // the record below. A word then holds 32 pixels, or 16 at 2 bits.
    const int bitsPerPixel = record.bitsPerPixel == 2 ? 2 : 1;
    const int ppw = 32 / bitsPerPixel;
    const int colourCount = static_cast<int>(std::min<u32>(record.colourCount, 4));
    // What the planes and their line tables will take, before any of it is allocated: the print resolution
    // multiplies the buffer's lines, and a resolution far above the buffer's would ask for gigabytes.
    std::uint64_t bytes = 0;
    for (int c = 1; c <= colourCount; ++c) {
        const GatherColourBuffer& b = *gather.colourBuffer(c);
        // A missing buffer adds nothing here; the packing loop reports it by colour number.
        if (!b.exists())
            continue;
        // A requested resolution below 1 means the buffer's own, which gives a scale of 1.
        const int target = yResDpi >= 1 ? yResDpi : b.yResDpi;
        // Scale is the number of buffer lines per packed pixel: 600 dpi printed at 1200 gives 0.5,
        // at 300 it gives 2. If either resolution is 0 it stays 1, which avoids dividing by zero
        // here and at the pixel count.
        const float scale = b.yResDpi && target ? static_cast<float>(b.yResDpi) / static_cast<float>(target) : 1.0f;
        const double pixels = std::max(0.0, static_cast<double>(b.height) / scale);
        // With 8-byte pointers each pixel costs 12 bytes of line tables. For a width of 2560 and
        // 1200 pixels at 1 bit, that is 14400 bytes plus 2560 * 38 * 4 = 389120 for the plane. The
        // 1e19 cap keeps the double within what 64 bits can hold, since converting a larger one is
        // undefined.
        bytes += static_cast<std::uint64_t>(
            std::min(pixels * (sizeof(std::int32_t) + sizeof(const std::uint8_t*)) +
                         static_cast<double>(b.width) * std::ceil(pixels / ppw) * sizeof(u32),
                     1e19));
    }
    if (bytes > Gather::kMaxImageBytes) {
        std::printf("%s: error...packed image of %llu bytes at %d dpi is over the %llu-byte limit.\n",
                    "CPrintBar::packImage", static_cast<unsigned long long>(bytes), yResDpi,
                    static_cast<unsigned long long>(Gather::kMaxImageBytes));
        return -1;
    }
    for (int c = 1; c <= colourCount; ++c) {
        const GatherColourBuffer& b = *gather.colourBuffer(c);
        if (!b.exists()) {
            std::printf("%s: error...no image for head color %d.\n", "CPrintBar::packImage", c);
            return -1;
        }
        const int target = yResDpi >= 1 ? yResDpi : b.yResDpi;
        const float scale = b.yResDpi && target ? static_cast<float>(b.yResDpi) / static_cast<float>(target) : 1.0f;
        // A buffer of 600 lines at scale 0.5 gives 1200 pixels; any fraction is cut off.
        const auto pixels = static_cast<std::int64_t>(static_cast<float>(b.height) / scale);
        record.yResDpi = static_cast<u32>(target);
        record.rows = static_cast<u32>(b.width);
        record.xResDpi = static_cast<u32>(b.xResDpi);
        record.bitsPerPixel = static_cast<u32>(bitsPerPixel);
        record.reverse = reverse ? 1 : 0;
        record.pixelsPerRow = static_cast<u32>(pixels);
        // Rounds up to whole words: 1200 pixels at 32 per word need 38 words, which have room for
        // 1216.
        const std::size_t wordsPerRow = static_cast<std::size_t>((pixels + ppw - 1) / ppw);

        std::vector<std::int32_t> lines(static_cast<std::size_t>(pixels));
        for (std::int64_t k = 0; k < pixels; ++k) {
            auto line = static_cast<std::int64_t>(static_cast<float>(k) * scale);
            // Float rounding could carry the last pixels to line b.height, one past the buffer, so
            // the index is held to the last line.
            line = std::min<std::int64_t>(line, b.height - 1);
            lines[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(reverse ? b.height - 1 - line : line);
        }
        // Packing writes every word, so the plane is not cleared first.
        const std::size_t words = static_cast<std::size_t>(b.width) * wordsPerRow;
        std::shared_ptr<u32[]> plane = std::make_shared_for_overwrite<u32[]>(words);
        packPlane(b, lines, bitsPerPixel, wordsPerRow, plane.get());
        // The raw pointer is taken before the move below empties the local one. Moving the owner
        // does not move the words, so it stays valid for as long as ownedPlane holds them. A plane
        // of no words is recorded as null.
        record.plane[c - 1] = words ? plane.get() : nullptr;
        record.ownedPlane[c - 1] = std::move(plane);
        std::printf("color %d : ImgHeight = %d, packedImgHeight = %d [32 BitBoundaryLength = %d]\n", c, b.height,
                    static_cast<int>(pixels), static_cast<int>(wordsPerRow * static_cast<std::size_t>(ppw)));
    }
    for (int c = 1; c <= 4; ++c) {
        const GatherColourBuffer& own = *gather.colourBuffer(c);
        // All four names are filled whatever the colour count; a colour without a buffer of its
        // own takes the first colour's name.
        const GatherColourBuffer& b = own.exists() ? own : *gather.colourBuffer(1);
        record.sourceName[c - 1] = b.fileName.value_or(std::string());
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               start);
    std::printf("packTime = %ld\n", static_cast<long>(elapsed.count()));
    return 0;
}

// Adds an image to the three lists as one step under the mutex, so another holder of it does not
// see an image without its count and sequence entry.
void CPrintBar::storePackedImage(PackedImageRecord record)
{
    std::lock_guard fetch(fetchMutex_);
    packedImages.push_back(std::move(record));
    imageCounts.push_back(1);
    // The size is read after the push, so sequence numbers start at 1: the third stored image adds
    // 3.
    imageSequence.push_back(static_cast<std::int32_t>(packedImages.size()));
}

// Prints the stored images with their source names, then the sequence, counts and repeat settings
// that decide how they are used.
void CPrintBar::showImageList() const
{
    std::printf("ImageList for printBarNum %u\n", printBarNum);
    if (packedImages.empty()) {
        std::printf("    none\n");
        return;
    }
    int number = 1;
    for (const PackedImageRecord& image : packedImages) {
        std::printf("        image %d", number++);
        // The colour count is held to four, the number of names a record has; an unnamed colour
        // shows as question marks.
        for (u32 c = 0; c < std::min<u32>(image.colourCount, 4); ++c)
            std::printf(" : %s", image.sourceName[c].empty() ? "???" : image.sourceName[c].c_str());
        std::printf("\n");
    }
    std::printf("    ImageSequence: ");
    for (std::int32_t n : imageSequence)
        std::printf("%d ", n);
    std::printf("\n    ImageCount: ");
    for (std::int32_t n : imageCounts)
        std::printf("%d ", n);
    // A repeat stop below 1 is shown as the length of the sequence, so the loop reads as running
    // to the last entry.
    std::printf("\n    SequenceRepeatCount: %d, Sequences 2+ start img: %d, Last in repeat loop: %d\n", seqRepeatCount,
                repeatStartSeq, repeatStopSeq < 1 ? static_cast<int>(imageSequence.size()) : repeatStopSeq);
}

} // namespace tolm
