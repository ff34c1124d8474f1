/*
 * Builds one-byte-per-pixel images of print levels 0 to 3 for colours 1 to 4, from BMP files, [ID]
 * raster files or the caller's own pixels, and can write one out as a TIFF. A file load tells the
 * format by the first line, checks the header and file length, makes a buffer if the colour has
 * none, then pairs source with buffer rows and columns at the ratio of the two resolutions. Pixels
 * go in through mergeLevel with the caller's mode, so several sources can be laid over one
 * another. loadImage, fillImageRect and saveToTiffFile need a buffer made earlier by
 * createImageBuffer or a file load. Failures return -1, and the buffers and the last BMP header
 * read are state shared by the calls.
 */
#include "images/Gather.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace tolm {

namespace {

// Lets the loaders return early at any check without leaking the file. unique_ptr skips its
// deleter when it holds null, so fclose does not see a failed open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForReading(const char* fileName)
{
    // Binary mode keeps byte counts true on platforms that translate line ends in text mode; the
    // length checks and row skips depend on that.
    File file(fileName ? std::fopen(fileName, "rb") : nullptr);
    if (!file)
        std::printf("Error trying to open image file %s\n", fileName ? fileName : "");
    return file;
}

// Reads a little-endian value whatever the byte order of the host. A short read returns false and
// leaves `value` as it was.
template <class T>
bool readLittle(std::FILE* f, T& value)
{
    std::uint8_t bytes[sizeof(T)];
    if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes)
        return false;
    std::uint64_t v = 0;
    // Goes from the last byte to the first, so the file bytes 42 4D give 0x4D, then 0x4D42.
    for (std::size_t i = sizeof(T); i-- > 0;)
        v = (v << 8) | bytes[i];
    value = static_cast<T>(v);
    return true;
}

// Bytes from the read position to the end of the file.
std::int64_t bytesLeft(std::FILE* f)
{
    // A failed tell or seek counts as no bytes left, so the loaders refuse such a file as too
    // short.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(f);
    // Callers go on reading from here, so the position must be put back.
    std::fseek(f, here, SEEK_SET);
    return end > here ? end - here : 0;
}

// Reads the bytes instead of seeking, because a seek past the end of a file can succeed and would
// hide that it is too short. A count of zero or less succeeds without reading.
bool skipBytes(std::FILE* f, std::int64_t count)
{
    std::uint8_t scrap[256];
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof scrap));
        if (std::fread(scrap, 1, n, f) != n)
            return false;
        count -= static_cast<std::int64_t>(n);
    }
    return true;
}

// The rounding of the resolution scaling: a single-precision value, widened, plus one half, truncated.
std::int64_t roundHalfUp(float v)
{
    return static_cast<std::int64_t>(static_cast<double>(v) + 0.5);
}

// The (source, destination) index pairs of one axis when a file of srcRes is read into a buffer of bufRes.
std::vector<std::pair<std::int64_t, std::int64_t>> scaledIndexes(std::int64_t sourceExtent, std::int64_t bufferExtent,
                                                                 int srcRes, int bufRes, std::int64_t offset)
{
    // At most one step differs from 1. A 600 dpi file into a 300 dpi buffer has sourceStep 2:
    // sources 0, 2, 4 go to 0, 1, 2. A 300 dpi file into a 400 dpi buffer has destStep 1.333:
    // sources 0, 1, 2, 3 go to 0, 1, 3, 4, and index 2 gets no pair. A resolution of 0 on either
    // side means one to one.
    float sourceStep = 1, destStep = 1;
    if (srcRes != 0 && bufRes != 0) {
        if (srcRes > bufRes)
            sourceStep = static_cast<float>(srcRes) / static_cast<float>(bufRes);
        if (srcRes < bufRes)
            destStep = static_cast<float>(bufRes) / static_cast<float>(srcRes);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (std::int64_t i = 0; i < sourceExtent; ++i) {
        const float sf = static_cast<float>(i) * sourceStep, df = static_cast<float>(i) * destStep;
        // Written as a negated test so that NaN stops the loop too; casting a float too large for
        // 64 bits would be undefined.
        if (!(sf < 1e18f) || !(df < 1e18f))
            break; // past every extent
        const std::int64_t s = roundHalfUp(sf);
        const std::int64_t d = roundHalfUp(df) + offset;
        if (s >= sourceExtent || d >= bufferExtent)
            break;
        // A negative offset crops the start: with -2 at equal resolutions, sources 0 and 1 are
        // passed over and source 2 lands on 0. They are skipped, not a reason to stop, because
        // later indexes still fall inside.
        if (d >= 0)
            pairs.emplace_back(s, d);
    }
    return pairs;
}

// Sample `index` of a packed row, the first sample in the highest-order bits.
inline unsigned sampleAt(const std::uint8_t* row, std::int64_t index, int bits)
{
    // With 2 bits, sample 5 starts at bit 10: byte 1, bit 2 from the top, so the shift is 8 - 2 -
    // 2 = 4. Works only for widths that divide 8, where no sample crosses a byte.
    const std::int64_t bit = index * bits;
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1u);
}

std::uint8_t levelOfBlue(std::uint8_t blue)
{
    if (blue < 25)
        return 3;
    if (blue < 160)
        return 2;
    if (blue < 230)
        return 1;
    return 0;
}

// These widths divide 8, which sampleAt relies on. The 64-bit parameter lets a number from a
// raster header be tested before it is narrowed to int.
bool validSampleBits(std::int64_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Callers test for a bad colour number and a missing buffer together, so this message covers both.
void noBufferMessage(const char* operation, int colour)
{
    std::printf("%s:error.....image buffer does not exist for specified nColorNum:%d\n", operation, colour);
}

} // namespace

Gather& Gather::instance()
{
    // Made once on first use, even with several threads calling. As it is never deleted, code that
    // runs during process exit can still reach it.
    static Gather* gather = new Gather; // lives until the process ends
    return *gather;
}

NonFireInsert& NonFireInsert::instance()
{
    static NonFireInsert insert;
    return insert;
}

// Colours count from 1, the array from 0. Null for a number outside 1..4, which the callers turn
// into -1.
GatherColourBuffer* Gather::colourBuffer(int colour)
{
    return colour >= 1 && colour <= 4 ? &colours[colour - 1] : nullptr;
}

const GatherColourBuffer* Gather::colourBuffer(int colour) const
{
    return colour >= 1 && colour <= 4 ? &colours[colour - 1] : nullptr;
}

// Swapping with an empty vector gives the memory back, which clear() need not do. The recorded
// widths, heights and resolutions stay as they were.
int Gather::reset()
{
    for (GatherColourBuffer& c : colours) {
        std::vector<std::uint8_t>().swap(c.buffer);
        c.fileName.reset();
    }
    for (auto& scratch : packedScratch_)
        std::vector<std::uint32_t>().swap(scratch);
    return 0;
}

// Gives the colour a zeroed buffer of width x height bytes. A refused size leaves the colour
// untouched, but when memory runs out its old buffer is already gone. The kMaxBufferBytes limit
// applies only with sizedByFile, to sizes that come from a file header; a size the caller asks for
// is bound only by INT32_MAX per side. bitsPerPixel is left to the file loaders.
bool Gather::makeBuffer(GatherColourBuffer& colour, std::int64_t width, std::int64_t height, int xRes, int yRes,
                        const char* what, bool sizedByFile)
{
    if (width <= 0 || height <= 0) {
        std::printf("Error: %s: image buffer would be %lld x %lld pixels\n", what, static_cast<long long>(width),
                    static_cast<long long>(height));
        return false;
    }
    // The sides are tested before they are multiplied: with both at most INT32_MAX, the product
    // stays below 2^62 and cannot overflow.
    if (width > INT32_MAX || height > INT32_MAX ||
        (sizedByFile && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxBufferBytes)) {
        std::printf("Error: %s: image buffer of %lld x %lld pixels is over the 1 GiB limit\n", what,
                    static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    // The old buffer goes before the new one is allocated, so the two need not fit in memory
    // together.
    std::vector<std::uint8_t>().swap(colour.buffer);
    const std::uint64_t size = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    try {
        colour.buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        std::printf("Error: %s: no memory for an image buffer of %llu bytes\n", what,
                    static_cast<unsigned long long>(size));
        colour.bufferSize = colour.pixelCount = 0;
        return false;
    }
    colour.width = static_cast<std::int32_t>(width);
    colour.height = static_cast<std::int32_t>(height);
    colour.xResDpi = xRes;
    colour.yResDpi = yRes;
    // pixelCount covers the whole buffer until a file load replaces it with the number of pixels
    // it wrote.
    colour.bufferSize = colour.pixelCount = size;
    return true;
}

// A negative size is refused, a zero size drops the buffer and succeeds, and any other size
// replaces the buffer with a zeroed one. Earlier contents are not kept.
int Gather::createImageBuffer(int colour, int widthPixels, int heightPixels, int xResDpi, int yResDpi)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c)
        return -1;
    if (widthPixels < 0 || heightPixels < 0) {
        std::printf("Error: createImageBuffer: negative size %d x %d\n", widthPixels, heightPixels);
        return -1;
    }
    if (widthPixels == 0 || heightPixels == 0) {
        // An empty buffer holds nothing: the colour has none.
        std::vector<std::uint8_t>().swap(c->buffer);
        c->width = widthPixels;
        c->height = heightPixels;
        c->xResDpi = xResDpi;
        c->yResDpi = yResDpi;
        c->bufferSize = c->pixelCount = 0;
        return 0;
    }
    return makeBuffer(*c, widthPixels, heightPixels, xResDpi, yResDpi, "createImageBuffer", false) ? 0 : -1;
}

// Opens the file once to look at its first line, closes it, and lets the chosen loader open it
// again from the start. Whatever does not begin with [ID] goes to the BMP loader, whose own checks
// refuse what is not a BMP.
int Gather::loadImageFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                          int yStartOffsetPixels)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c)
        return -1;
    // Recorded before the file is opened, so the name stays set even when the load fails.
    c->fileName = fileName ? std::optional<std::string>(fileName) : std::nullopt;
    File file = openForReading(fileName);
    if (!file)
        return -1;
    char firstLine[200] = {};
    // An empty file leaves an empty line and so ends in the BMP loader, which reports the short
    // header.
    if (!std::fgets(firstLine, sizeof firstLine, file.get()))
        firstLine[0] = 0;
    file.reset();
    if (std::strncmp(firstLine, "[ID]", 4) == 0)
        return loadIdFile(colour, fileName, xResDpi, yResDpi, mode, xStartOffsetPixels, yStartOffsetPixels);
    return loadBmpFile(colour, fileName, xResDpi, yResDpi, mode, xStartOffsetPixels, yStartOffsetPixels);
}

// Reads strictly forward: header, palette, any gap, then rows, so the order of the steps follows
// the file layout. A resolution argument below 1 means the file's own. An existing buffer keeps
// its size and resolution, and the picture is scaled and clipped to it.
int Gather::loadBmpFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                        int yStartOffsetPixels)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c)
        return -1;
    File file = openForReading(fileName);
    if (!file)
        return -1;
    std::FILE* f = file.get();
    // The header is a member and outlives the call. It is cleared first so that a short file
    // leaves no fields of the previous one.
    BmpHeader& h = bmpHeader;
    h = BmpHeader{};
    // && runs left to right and stops at the first failure, so the reads must stay in the order of
    // the fields in the file.
    const bool headerRead = readLittle(f, h.signature) && readLittle(f, h.fileSize) && readLittle(f, h.reserved) &&
                            readLittle(f, h.dataOffset) && readLittle(f, h.infoHeaderSize) && readLittle(f, h.width) &&
                            readLittle(f, h.height) && readLittle(f, h.numPlanes) && readLittle(f, h.bitsPerPixel) &&
                            readLittle(f, h.compressionType) && readLittle(f, h.imageSize) &&
                            readLittle(f, h.xPixelsPerM) && readLittle(f, h.yPixelsPerM) &&
                            readLittle(f, h.numColors) && readLittle(f, h.numImportantColors);
    if (!headerRead) {
        std::printf("Error: bmp file %s ends inside its header\n", fileName);
        return -1;
    }
    // The fields above cover an info header of 40 bytes. A longer one, say 124, has 84 more bytes
    // to pass before the palette.
    if (h.infoHeaderSize > 40 && !skipBytes(f, h.infoHeaderSize - 40)) {
        std::printf("Error: bmp file %s ends inside its header (infoHeaderSize %u)\n", fileName, h.infoHeaderSize);
        return -1;
    }
    if (h.signature != 0x4D42) {
        std::printf("Error: invalid bmp header signature. Is: %u S/B: 0x4d42\n", h.signature);
        return -1;
    }
    if (!validSampleBits(h.bitsPerPixel)) {
        std::printf("Error: invalid bmp bitsPerPixel. Is: %u S/B: 1,2,4, or 8\n", h.bitsPerPixel);
        return -1;
    }
    // Zero colours means a full palette for the sample width: 16 entries at 4 bits. The limit of
    // 256 below keeps the loop inside `levels`.
    const std::uint32_t paletteSize = h.numColors != 0 ? h.numColors : (1u << h.bitsPerPixel);
    if (paletteSize > 256) {
        std::printf("Error: invalid bmp numColors. Is: %u S/B <= 256\n", paletteSize);
        return -1;
    }
    // A top-down file (negative height) or an empty one is refused rather than read upside down or not at all.
    if (h.width <= 0) {
        std::printf("Error: bmp file %s: invalid width %d\n", fileName, h.width);
        return -1;
    }
    if (h.height <= 0) {
        std::printf("Error: bmp file %s: invalid height %d\n", fileName, h.height);
        return -1;
    }
    // Values past the palette read as blue 255, level 0.
    std::uint8_t levels[256];
    std::fill(std::begin(levels), std::end(levels), std::uint8_t{0});
    for (std::uint32_t i = 0; i < paletteSize; ++i) {
        std::uint8_t entry[4];
        // Entries are four bytes with blue first. Only blue decides the level; in a grey palette
        // it equals red and green.
        if (std::fread(entry, 1, 4, f) != 4) {
            std::printf("Error: bmp file %s ends inside its palette\n", fileName);
            return -1;
        }
        levels[i] = levelOfBlue(entry[0]);
    }
    // What lies between palette and pixels. With 256 entries and a 40-byte info header the palette
    // ends at 14 + 40 + 1024 = 1078, so a dataOffset of 1080 leaves 2 bytes to skip.
    const std::int64_t gap = static_cast<std::int64_t>(h.dataOffset) - 4ll * paletteSize - h.infoHeaderSize - 14;
    if (gap > 0 && !skipBytes(f, gap)) {
        std::printf("Error: bmp file %s ends before its pixel data (dataOffset %u)\n", fileName, h.dataOffset);
        return -1;
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 4 bits take 5 bytes and a stride of
    // 8.
    const std::int64_t stride = ((static_cast<std::int64_t>(h.width) * h.bitsPerPixel + 7) / 8 + 3) / 4 * 4;

    // A file shorter than the rows its header claims is refused before a buffer is made for them (a header of a
    // few bytes could otherwise ask for a gigabyte); the last row may lack its padding.
    const std::int64_t rowBytes = (static_cast<std::int64_t>(h.width) * h.bitsPerPixel + 7) / 8;
    const std::int64_t pixelBytes = (static_cast<std::int64_t>(h.height) - 1) * stride + rowBytes;
    if (const std::int64_t held = bytesLeft(f); held < pixelBytes) {
        std::printf("Error: bmp file %s holds %lld bytes of pixel data, its %d rows need %lld\n", fileName,
                    static_cast<long long>(held), h.height, static_cast<long long>(pixelBytes));
        return -1;
    }

    // The header states pixels per metre and an inch is 0.0254 m: 11811 gives 299.9994, rounded to
    // 300 dpi.
    const int srcX = xResDpi >= 1 ? xResDpi : static_cast<int>(h.xPixelsPerM * 0.0254 + 0.5);
    const int srcY = yResDpi >= 1 ? yResDpi : static_cast<int>(h.yPixelsPerM * 0.0254 + 0.5);
    if (!c->exists()) {
        // The offset is part of the size: width 100 with offset 20 makes 120 columns, with -20 it
        // makes 80 and the left 20 pixels are cropped. The new buffer takes the file's resolution,
        // so this load runs one to one.
        if (!makeBuffer(*c, static_cast<std::int64_t>(h.width) + xStartOffsetPixels,
                        static_cast<std::int64_t>(h.height) + yStartOffsetPixels, srcX, srcY, fileName))
            return -1;
        c->bitsPerPixel = h.bitsPerPixel;
    }
    const auto columns = scaledIndexes(h.width, c->width, srcX, c->xResDpi, xStartOffsetPixels);
    const auto rows = scaledIndexes(h.height, c->height, srcY, c->yResDpi, yStartOffsetPixels);

    if (!rows.empty() && bytesLeft(f) < (rows.front().first + 1) * stride) {
        std::printf("Error: bmp file %s ends at pixel row %lld of %d\n", fileName,
                    static_cast<long long>(rows.front().first), h.height);
        c->pixelCount = 0;
        return -1;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    // The file row at the read position. Source rows rise through the list, so the gaps can be
    // skipped forward; at half resolution the rows read are 0, 2, 4, with one skipped between.
    std::int64_t nextFileRow = 0;
    std::uint64_t written = 0;
    for (const auto& [sourceRow, bufferRow] : rows) {
        if (!skipBytes(f, (sourceRow - nextFileRow) * stride) ||
            std::fread(row.data(), 1, row.size(), f) != row.size()) {
            std::printf("Error: bmp file %s ends at pixel row %lld of %d\n", fileName,
                        static_cast<long long>(sourceRow), h.height);
            // Rows merged before the failure stay in the buffer, and pixelCount tells how many
            // pixels they came to.
            c->pixelCount = written;
            return -1;
        }
        nextFileRow = sourceRow + 1;
        // A BMP of positive height stores its bottom row first, so buffer rows run from the bottom
        // of the picture upward.
        std::uint8_t* out = c->buffer.data() + bufferRow * c->width;
        for (const auto& [sourceCol, bufferCol] : columns) {
            // The sample is a palette index, turned into a level by the table and then combined
            // with what the buffer already holds.
            out[bufferCol] = mergeLevel(out[bufferCol], levels[sampleAt(row.data(), sourceCol, h.bitsPerPixel)], mode);
            ++written;
        }
    }
    c->pixelCount = written;
    return 0;
}

// Reads a text header of `key:value` lines from [ID] to [End], followed directly by the scanlines
// of bytes/sl bytes each. From there it scales, merges and counts as the BMP loader does, but
// derives levels from the samples themselves because there is no palette.
int Gather::loadIdFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                       int yStartOffsetPixels)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c)
        return -1;
    File file = openForReading(fileName);
    if (!file)
        return -1;
    std::FILE* f = file.get();

    // One header line, without its line end; false at the end of the file.
    auto readLine = [f](std::string& line) {
        line.clear();
        int ch;
        while ((ch = std::fgetc(f)) != EOF && ch != '\n')
            line.push_back(static_cast<char>(ch));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An empty line in the header is still a line, and so is last text without a line end;
        // only reading nothing at the end of the file gives false.
        return ch != EOF || !line.empty();
    };
    std::string line;
    if (!readLine(line) || line.compare(0, 4, "[ID]") != 0) {
        std::printf("errror...........First line of file NOT [ID]\n");
        return -1;
    }
    // A header without pixels, scanlines, bits/sample or bytes/sl leaves 0 here and is refused
    // below. A missing aspect means equal resolutions, and a missing resolution stays 0, which
    // scaledIndexes takes as one to one.
    long long pixels = 0, scanlines = 0, bits = 0, bytesPerLine = 0;
    double resolution = 0, aspect = 1;
    bool ended = false;
    auto key = [&line](const char* prefix) { return line.compare(0, std::strlen(prefix), prefix) == 0; };
    auto integerAfter = [&line](const char* prefix) {
        // Text that is no number gives 0 and a number too large stops at the limit of long long;
        // the range checks below refuse both.
        return std::strtoll(line.c_str() + std::strlen(prefix), nullptr, 10);
    };
    auto realAfter = [&line](const char* prefix) { return std::strtod(line.c_str() + std::strlen(prefix), nullptr); };
    // Keys match by case at the start of a line. Unknown lines are passed over, and when a key is
    // repeated the last one counts.
    while (readLine(line)) {
        if (key("[End]")) {
            ended = true;
            break;
        }
        if (key("pixels:"))
            pixels = integerAfter("pixels:");
        else if (key("scanlines:"))
            scanlines = integerAfter("scanlines:");
        else if (key("resolution:"))
            resolution = realAfter("resolution:");
        else if (key("aspect:"))
            aspect = realAfter("aspect:");
        else if (key("bits/sample:"))
            bits = integerAfter("bits/sample:");
        else if (key("bytes/sl:"))
            bytesPerLine = integerAfter("bytes/sl:");
    }
    // The scanlines begin right after the [End] line, so without it there is no telling where they
    // start.
    if (!ended) {
        std::printf("Error: raster file %s: header has no [End]\n", fileName);
        return -1;
    }
    if (pixels <= 0 || pixels > INT32_MAX) {
        std::printf("Error: raster file %s: invalid pixels: %lld\n", fileName, pixels);
        return -1;
    }
    if (scanlines <= 0 || scanlines > INT32_MAX) {
        std::printf("Error: raster file %s: invalid scanlines: %lld\n", fileName, scanlines);
        return -1;
    }
    if (!validSampleBits(bits)) {
        std::printf("Error: raster file %s: invalid bits/sample: %lld S/B: 1,2,4, or 8\n", fileName, bits);
        return -1;
    }
    // Bounds the line buffer allocated below, and makes sure the length check that follows does
    // not divide by zero.
    if (bytesPerLine <= 0 || static_cast<std::uint64_t>(bytesPerLine) > kMaxBufferBytes) {
        std::printf("Error: raster file %s: invalid bytes/sl: %lld\n", fileName, bytesPerLine);
        return -1;
    }
    // A file shorter than the scanlines its header claims is refused before a buffer is made for them.
    if (const std::int64_t held = bytesLeft(f); held / bytesPerLine < scanlines) {
        std::printf("Error: raster file %s holds %lld bytes of scanlines, its %lld scanlines need %lld\n", fileName,
                    static_cast<long long>(held), scanlines, static_cast<long long>(scanlines * bytesPerLine));
        return -1;
    }
    const int sampleBits = static_cast<int>(bits);
    // The file's own resolution is taken truncated; one that no int holds (or no number at all) is refused.
    auto truncatedDpi = [](double value, int& dpi) {
        // Exclusive limits one past the int range admit values whose truncation still fits, such
        // as 2147483647.5. NaN fails both comparisons and is refused too.
        if (!(value > double(INT32_MIN) - 1.0 && value < double(INT32_MAX) + 1.0))
            return false;
        dpi = static_cast<int>(value);
        return true;
    };
    int srcX = xResDpi;
    // A resolution given by the caller ends the test early, so a bad one in the file matters only
    // when it is needed.
    if (xResDpi < 1 && !truncatedDpi(resolution, srcX)) {
        std::printf("Error: raster file %s: invalid resolution: %g\n", fileName, resolution);
        return -1;
    }
    int srcY = yResDpi;
    // Resolution 600 with aspect 2 gives 300 dpi along the rows. An aspect of 0 would divide by
    // zero and gives 0 instead, read later as one to one.
    if (yResDpi < 1 && !truncatedDpi(aspect != 0 ? resolution / aspect : 0, srcY)) {
        std::printf("Error: raster file %s: invalid resolution: %g for aspect %g\n", fileName, resolution, aspect);
        return -1;
    }
    if (!c->exists()) {
        if (!makeBuffer(*c, xStartOffsetPixels + pixels * 8 / sampleBits, yStartOffsetPixels + scanlines, srcX, srcY,
                        fileName))
            return -1;
        c->bitsPerPixel = sampleBits;
    }
    const std::int64_t samplesPerLine = bytesPerLine * 8 / sampleBits;
    // Keeps sampleAt inside the line: with 300 pixels claimed but 50 bytes per line at 2 bits,
    // only 200 samples are there and 200 columns are used.
    const std::int64_t linePixels = std::min<std::int64_t>(pixels, samplesPerLine);
    const auto columns = scaledIndexes(linePixels, c->width, srcX, c->xResDpi, xStartOffsetPixels);
    const auto rows = scaledIndexes(scanlines, c->height, srcY, c->yResDpi, yStartOffsetPixels);

    if (!rows.empty() && bytesLeft(f) < (rows.front().first + 1) * bytesPerLine) {
        std::printf("Error: raster file %s ends at scanline %lld of %lld\n", fileName,
                    static_cast<long long>(rows.front().first), scanlines);
        c->pixelCount = 0;
        return -1;
    }
    std::vector<std::uint8_t> scan(static_cast<std::size_t>(bytesPerLine));
    std::int64_t nextLine = 0;
    std::uint64_t written = 0;
    for (const auto& [sourceRow, bufferRow] : rows) {
        if (!skipBytes(f, (sourceRow - nextLine) * bytesPerLine) ||
            std::fread(scan.data(), 1, scan.size(), f) != scan.size()) {
            std::printf("Error: raster file %s ends at scanline %lld of %lld\n", fileName,
                        static_cast<long long>(sourceRow), scanlines);
            c->pixelCount = written;
            return -1;
        }
        nextLine = sourceRow + 1;
        std::uint8_t* out = c->buffer.data() + bufferRow * c->width;
        for (const auto& [sourceCol, bufferCol] : columns) {
            const unsigned v = sampleAt(scan.data(), sourceCol, sampleBits);
            // Samples run opposite to levels: 0 becomes level 3 and 3 becomes 0. With 4 or 8 bits
            // only the low two count, so 255 gives 0.
            out[bufferCol] = mergeLevel(out[bufferCol], static_cast<std::uint8_t>(3 - (v & 3)), mode);
            ++written;
        }
    }
    // Counts pixels written, not the buffer size, so it is smaller when the image covers only part
    // of the buffer.
    c->pixelCount = written;
    return 0;
}

namespace {
// The clipped rectangle of a write: columns [c0, c1), rows [r0, r1).
struct Clip {
    std::int64_t c0, c1, r0, r1;
};
// Sums in 64 bits, so x + width cannot overflow. With x = -3 and width 10 the columns are [0, 7).
// A rectangle wholly outside comes out with its end at or before its start, and the callers' loops
// do not run.
Clip clip(const GatherColourBuffer& b, int x, int y, int width, int height)
{
    return Clip{std::max<std::int64_t>(x, 0), std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, b.width),
                std::max<std::int64_t>(y, 0), std::min<std::int64_t>(static_cast<std::int64_t>(y) + height, b.height)};
}
} // namespace

// Merges the caller's pixels, one byte each in rows of `width` without padding, at (x, y); what
// falls outside the buffer is dropped. An empty rectangle succeeds even with null data, since its
// size is tested first.
int Gather::loadImage(int colour, int x, int y, int width, int height, const std::uint8_t* data, int mode)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c || !c->exists()) {
        noBufferMessage("Gather::loadImage", colour);
        return -1;
    }
    if (width <= 0 || height <= 0)
        return 0;
    if (!data)
        return -1;
    const Clip r = clip(*c, x, y, width, height);
    for (std::int64_t row = r.r0; row < r.r1; ++row) {
        std::uint8_t* out = c->buffer.data() + row * c->width;
        // Shifted by x so that `in` takes the same column index as `out`: with x = -3, column 0
        // reads the fourth byte of the source row.
        const std::uint8_t* in = data + (row - y) * static_cast<std::int64_t>(width) - x;
        for (std::int64_t col = r.c0; col < r.c1; ++col)
            out[col] = mergeLevel(out[col], in[col], mode);
    }
    return 0;
}

// Needs no size check of its own: a zero or negative width or height clips to nothing and returns
// 0.
int Gather::fillImageRect(int colour, int x, int y, int width, int height, std::uint8_t value, int mode)
{
    GatherColourBuffer* c = colourBuffer(colour);
    if (!c || !c->exists()) {
        noBufferMessage("Gather::fillImageRect", colour);
        return -1;
    }
    const Clip r = clip(*c, x, y, width, height);
    for (std::int64_t row = r.r0; row < r.r1; ++row) {
        std::uint8_t* out = c->buffer.data() + row * c->width;
        for (std::int64_t col = r.c0; col < r.c1; ++col)
            out[col] = mergeLevel(out[col], value, mode);
    }
    return 0;
}

// Writes the buffer as an uncompressed 8-bit grey TIFF in a single strip and prints a histogram of
// the bytes written. The whole head is built in memory first, because its entries hold fixed file
// offsets.
int Gather::saveToTiffFile(int colour, const char* fileName)
{
    const char* name = fileName ? fileName : "";
    const GatherColourBuffer* c = colourBuffer(colour);
    if (!c) {
        std::printf("Error color number is out of range::saveToTiffFile() %s\n", name);
        return -1;
    }
    if (!c->exists()) {
        std::printf("Error image buffer does not exist::saveToTiffFile() %s\n", name);
        return -1;
    }
    File file(fileName ? std::fopen(fileName, "wb") : nullptr);
    if (!file) {
        std::printf("Error trying to open image file in Gather::saveToTiffFile() %s\n", name);
        return -1;
    }
    std::printf("Saving mono tiff to file %s\n", name);

    std::vector<std::uint8_t> head;
    auto u16 = [&head](std::uint32_t v) {
        head.push_back(static_cast<std::uint8_t>(v));
        head.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // One 12-byte directory entry with a count of 1. A 16-bit value (type 3) sits in the first
    // half of the value field and is padded with zeros; for a rational (type 5) the field holds
    // the file offset of the number.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    const auto width = static_cast<std::uint32_t>(c->width), height = static_cast<std::uint32_t>(c->height);
    // The layout behind the fixed offsets: 8 bytes of header and two 8-byte rationals put the
    // directory at 24; its count, 14 entries of 12 bytes and the closing link take 2 + 168 + 4 =
    // 174, so pixels start at 198. Adding an entry changes this number, the count and entry 273.
    head.reserve(198);
    // "II" declares little-endian order, which is how u16 and u32 store their bytes.
    u16('I' | ('I' << 8));
    u16(42);
    u32(24);
    // The two resolutions as fractions over 1, at offsets 8 and 16, where entries 282 and 283
    // point.
    u32(static_cast<std::uint32_t>(c->xResDpi));
    u32(1);
    u32(static_cast<std::uint32_t>(c->yResDpi));
    u32(1);
    u16(14);
    // TIFF wants the entries in rising order of tag.
    entry(254, 4, 0);
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    // Photometric value 0 means white is zero, so level 0 shows as blank paper.
    entry(262, 3, 0);
    entry(273, 4, 198);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, width * height);
    entry(282, 5, 8);
    entry(283, 5, 16);
    entry(284, 3, 1);
    entry(296, 3, 2);
    u32(0);

    bool ok = std::fwrite(head.data(), 1, head.size(), file.get()) == head.size();
    std::uint64_t histogram[256] = {};
    std::vector<std::uint8_t> row(width);
    std::uint32_t rowsWritten = 0;
    for (std::uint32_t r = 0; ok && r < height; ++r) {
        const std::uint8_t* in = c->buffer.data() + static_cast<std::uint64_t>(r) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Level 3 is written as 255, full black under this photometric setting; other values
            // go out unchanged. The histogram therefore lists level 3 under 255.
            row[x] = in[x] == 3 ? 255 : in[x];
            ++histogram[row[x]];
        }
        ok = std::fwrite(row.data(), 1, width, file.get()) == width;
        rowsWritten += ok ? 1 : 0;
    }
    std::printf("image buffer writes %u\n", rowsWritten);
    for (int v = 0; v < 256; ++v) {
        if (histogram[v])
            std::printf("histogram[%d] = %llu\n", v, static_cast<unsigned long long>(histogram[v]));
    }
    // Buffered bytes may fail to reach the disk only at the close, so its result is checked here.
    // release() keeps the File from closing a second time, and the file is closed before it may be
    // removed.
    if (std::fclose(file.release()) != 0)
        ok = false;
    if (!ok) {
        // A file cut short would read as a valid but wrong image.
        std::remove(fileName);
        std::printf("Error writing image file in Gather::saveToTiffFile() %s\n", name);
        return -1;
    }
    return 0;
}

} // namespace tolm
