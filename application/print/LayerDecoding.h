#pragma once
// The body of a slicer layer file, without Qt so it can be fuzzed and measured on its own.
//
// A layer file is 12 bytes the application does not read, the little-endian u32 lengths compLen and midLen, and a
// zlib stream of compLen bytes that inflates to at most midLen bytes, which are themselves a zlib stream of the raw
// image: rows of the layer image's packing, bottom row first.
//
// Both stages are checked before anything is reserved: compLen must lie within the file, and midLen must not exceed
// what any zlib stream of an image of that size can take (zlib's compressBound), so a damaged header cannot make the
// application reserve gigabytes.

#include <cstddef>
#include <cstdint>
#include <vector>

class SideWorker;

constexpr std::size_t kLayerHeaderBytes = 20;

struct LayerHeader {
    std::uint32_t compLen = 0;
    std::uint32_t midLen = 0;
};
LayerHeader decodeLayerHeader(const std::uint8_t (&bytes)[kLayerHeaderBytes]);

// Which inflater does the work: both give the same bytes and the same zlib result codes; libdeflate is the faster.
enum class InflateEngine { Zlib, Libdeflate };

// Inflates one zlib stream into `out` (capacity `capacity`), zlib's uncompress in behaviour: Z_OK with `produced`
// set (shorter output is fine, bytes after the stream are ignored), Z_BUF_ERROR when the output does not fit,
// Z_DATA_ERROR for a damaged or unfinished stream.
int inflateZlibStream(InflateEngine engine, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                      std::size_t capacity, std::size_t* produced);

// The largest first-stage length a layer of `imageBytes` bytes can have.
std::size_t largestMidLength(std::size_t imageBytes);

enum class LayerDecodeStep {
    Done,
    FirstStage,  // the outer stream failed, or midLen was refused (`code` is a negative zlib code)
    SecondStage, // the inner stream failed or holds more than the image (`code` is the zlib code)
};

struct LayerDecodeResult {
    LayerDecodeStep step = LayerDecodeStep::Done;
    int code = 0;
    std::size_t produced = 0; // image bytes written, when done
};

// Decodes a file's body into `image` (rows as stored, bottom first). The image keeps what it held beyond the data
// when the data is shorter. `scratch` holds the first stage between calls.
LayerDecodeResult decodeLayerBody(InflateEngine engine, const std::uint8_t* body, std::size_t bodyLength,
                                  std::uint32_t midLen, std::uint8_t* image, std::size_t imageBytes,
                                  std::vector<std::uint8_t>& scratch);

// Reverses the order of the rows in place.
void flipRowsInPlace(std::uint8_t* image, std::size_t bytesPerLine, std::size_t rows);

// One file of a layer read: its body as read from the file, and the image of `rows` rows of `bytesPerLine` bytes
// it becomes (top row first once decoded).
struct LayerImageDecode {
    const std::uint8_t* body = nullptr;
    std::size_t bodyLength = 0;
    std::uint32_t midLen = 0;
    std::uint8_t* image = nullptr;
    std::size_t bytesPerLine = 0;
    std::size_t rows = 0;
    // The image comes out as if cleared first: blank beyond the data, and wholly blank when decoding fails.
    // Without it the image keeps what it held beyond the data, and all of it on failure.
    bool blankRest = true;
    std::vector<std::uint8_t>* scratch = nullptr; // the first stage; must not be shared with a decode running beside
    // How it went, and errno as the decoding thread had it afterwards.
    LayerDecodeResult result;
    int errorNumber = 0;
};

// Decodes the body into the image and flips its rows.
void decodeLayerImage(InflateEngine engine, LayerImageDecode& file);
// Both files of a layer at once: the first on `worker`'s thread, the second on the caller's. Each file's outcome is
// its own, as if decoded alone.
void decodeLayerImages(InflateEngine engine, LayerImageDecode& first, LayerImageDecode& second, SideWorker& worker);
