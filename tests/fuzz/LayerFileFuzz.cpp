// Fuzz target for slicer layer files: the input is a whole layer file, preceded by two bytes that choose the size
// of the image it is decoded into. Both inflaters must agree on the outcome and, when the file decodes, on every
// byte of the image; the address sanitizer catches any read or write outside the buffers.
#include "print/LayerDecoding.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 + kLayerHeaderBytes)
        return 0;
    const std::size_t bytesPerLine = 4 * (1 + data[0] % 16);
    const std::size_t rows = 1 + data[1];
    const std::uint8_t* file = data + 2;
    const std::size_t fileSize = size - 2;

    std::uint8_t head[kLayerHeaderBytes];
    std::memcpy(head, file, kLayerHeaderBytes);
    const LayerHeader header = decodeLayerHeader(head);
    if (header.compLen > fileSize - kLayerHeaderBytes)
        return 0; // refused before decoding
    // The body gets a buffer of its own, so reading past it is caught.
    const std::vector<std::uint8_t> body(file + kLayerHeaderBytes, file + kLayerHeaderBytes + header.compLen);

    std::vector<std::uint8_t> images[2], scratch[2];
    LayerDecodeResult results[2];
    const InflateEngine engines[2] = {InflateEngine::Zlib, InflateEngine::Libdeflate};
    for (int i = 0; i < 2; ++i) {
        images[i].assign(bytesPerLine * rows, 0xA5);
        results[i] = decodeLayerBody(engines[i], body.data(), body.size(), header.midLen, images[i].data(),
                                     images[i].size(), scratch[i]);
    }
    if (results[0].step != results[1].step || results[0].code != results[1].code)
        __builtin_trap();
    if (results[0].step == LayerDecodeStep::Done) {
        if (images[0] != images[1])
            __builtin_trap();
        flipRowsInPlace(images[0].data(), bytesPerLine, rows);
    }
    return 0;
}
