/*
 * Turns the body of a layer file into image rows: one inflation into a scratch buffer, a second
 * from there into the image, then a flip of the rows. The chosen engine is handed down to both
 * inflations, and zlib also takes over whenever libdeflate reports a failure. Inputs and outcome
 * travel in one LayerImageDecode per file, which lets two files be decoded on two threads as long
 * as their images and scratch buffers are separate.
 */
#include "print/LayerDecoding.h"

#include "print/SideWorker.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

std::uint32_t readLe32(const std::uint8_t* p)
{
    // Joining the bytes by shifts makes the result independent of the host's byte order and of
    // alignment: 10 27 00 00 (hex) gives 16 + 39 * 256 = 10000. The casts come before the shifts
    // so that a high top byte does not land in the sign bit of an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* threadDecompressor()
{
    // A decompressor must not serve two threads at once, so each thread allocates its own on first
    // use, reuses it for later streams and frees it when the thread ends.
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

int inflateWithZlib(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t capacity,
                    std::size_t* produced)
{
    // uncompress() works on uLong lengths; both are far below that on this platform, but stay exact anyway.
    if (inLength > std::numeric_limits<uLong>::max() || capacity > std::numeric_limits<uLong>::max())
        return Z_MEM_ERROR;
    // Both lengths go in as limits and come back as the bytes really written and read.
    uLongf outLength = static_cast<uLongf>(capacity);
    uLong consumed = static_cast<uLong>(inLength);
    // zlib rejects a null output pointer even for an empty buffer.
    std::uint8_t none = 0;
    const int result = uncompress2(capacity ? out : &none, &outLength, in ? in : &none, &consumed);
    *produced = result == Z_OK ? static_cast<std::size_t>(outLength) : 0;
    return result;
}

int inflateWithLibdeflate(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t capacity,
                          std::size_t* produced)
{
    libdeflate_decompressor* decompressor = threadDecompressor();
    if (!decompressor)
        return Z_MEM_ERROR;
    std::size_t consumed = 0;
    std::size_t written = 0;
    std::uint8_t none = 0;
    // Asking for the written length is what allows a stream shorter than the buffer; with null
    // there libdeflate would insist on filling it exactly.
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor, in ? in : &none, inLength,
                                                                   capacity ? out : &none, capacity, &consumed,
                                                                   &written);
    if (result == LIBDEFLATE_SUCCESS) {
        *produced = written;
        return Z_OK;
    }
    // A broken stream is rare; zlib gives its verdict, so the result codes stay zlib's (which of two faults in a
    // stream counts first differs between the two).
    return inflateWithZlib(in, inLength, out, capacity, produced);
}

} // namespace

LayerHeader decodeLayerHeader(const std::uint8_t (&bytes)[kLayerHeaderBytes])
{
    LayerHeader header;
    header.compLen = readLe32(bytes + 12);
    header.midLen = readLe32(bytes + 16);
    return header;
}

int inflateZlibStream(InflateEngine engine, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                      std::size_t capacity, std::size_t* produced)
{
    if (engine == InflateEngine::Zlib)
        return inflateWithZlib(in, inLength, out, capacity, produced);
    return inflateWithLibdeflate(in, inLength, out, capacity, produced);
}

std::size_t largestMidLength(std::size_t imageBytes)
{
    // Slightly more than the image itself, since data that does not compress still needs framing:
    // with stock zlib, 1000000 image bytes allow 1000318.
    return static_cast<std::size_t>(compressBound(static_cast<uLong>(imageBytes)));
}

LayerDecodeResult decodeLayerBody(InflateEngine engine, const std::uint8_t* body, std::size_t bodyLength,
                                  std::uint32_t midLen, std::uint8_t* image, std::size_t imageBytes,
                                  std::vector<std::uint8_t>& scratch)
{
    if (midLen > largestMidLength(imageBytes))
        return {LayerDecodeStep::FirstStage, Z_MEM_ERROR};
    // The scratch only grows, so later layers reuse it. It may be larger than this layer needs,
    // which is why the inflation below is limited by midLen and not by the scratch's size.
    if (scratch.size() < midLen)
        scratch.resize(midLen);
    std::size_t middle = 0;
    const int first = inflateZlibStream(engine, body, bodyLength, scratch.data(), midLen, &middle);
    if (first < 0)
        return {LayerDecodeStep::FirstStage, first};
    // The inner stream is what the first stage really produced, never more.
    std::size_t produced = 0;
    const int second = inflateZlibStream(engine, scratch.data(), middle, image, imageBytes, &produced);
    if (second != Z_OK)
        return {LayerDecodeStep::SecondStage, second};
    return {LayerDecodeStep::Done, Z_OK, produced};
}

void flipRowsInPlace(std::uint8_t* image, std::size_t bytesPerLine, std::size_t rows)
{
    // Besides saving work, this keeps rows - 1 from wrapping round when there are no rows.
    if (rows < 2 || bytesPerLine == 0)
        return;
    std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[bytesPerLine]);
    // With 5 rows, 0 and 4 are swapped, then 1 and 3; the middle row stays where it is.
    for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = image + top * bytesPerLine;
        std::uint8_t* b = image + bottom * bytesPerLine;
        std::memcpy(row.get(), a, bytesPerLine);
        std::memcpy(a, b, bytesPerLine);
        std::memcpy(b, row.get(), bytesPerLine);
    }
}

void decodeLayerImage(InflateEngine engine, LayerImageDecode& file)
{
    const std::size_t imageBytes = file.bytesPerLine * file.rows;
    std::vector<std::uint8_t> ownScratch;
    file.result = decodeLayerBody(engine, file.body, file.bodyLength, file.midLen, file.image, imageBytes,
                                  file.scratch ? *file.scratch : ownScratch);
    // errno belongs to the thread, so it is copied here, before the outcome is looked at on what
    // may be another thread.
    file.errorNumber = errno;
    if (file.result.step != LayerDecodeStep::Done) {
        if (file.blankRest && imageBytes > 0)
            std::memset(file.image, 0, imageBytes);
        return;
    }
    // Must come before the flip, while the missing data is still at the end of the buffer. With 10
    // rows of 100 bytes and 600 produced, stored rows 6 to 9 are cleared and end up as rows 3 to
    // 0, the top of the image.
    if (file.blankRest && file.result.produced < imageBytes)
        std::memset(file.image + file.result.produced, 0, imageBytes - file.result.produced);
    flipRowsInPlace(file.image, file.bytesPerLine, file.rows);
}

void decodeLayerImages(InflateEngine engine, LayerImageDecode& first, LayerImageDecode& second, SideWorker& worker)
{
    // Both lambdas hold references, so the two descriptions and the buffers they point to must
    // outlive the call.
    worker.together([&] { decodeLayerImage(engine, first); }, [&] { decodeLayerImage(engine, second); });
}
