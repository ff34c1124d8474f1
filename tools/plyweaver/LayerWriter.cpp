/*
 * Packs a layer image into the bytes of a layer file and puts such bytes on disk. The image is
 * flipped to bottom row first, compressed twice and placed behind a header with its dimensions and
 * the two compressed lengths. Encoding and writing are separate steps that share no state, so the
 * bytes can be examined without touching the disk.
 */
#include "LayerWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Shifting gives the same bytes on every host: 0x01020304 is stored as 04 03 02 01.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> deflated(const std::uint8_t* data, std::size_t length)
{
    // compressBound() is the worst case, so the buffer is large enough. compress2() takes size as
    // the capacity and sets it to the length used, to which the vector is then cut.
    uLongf size = compressBound(static_cast<uLong>(length));
    std::vector<std::uint8_t> out(size);
    std::uint8_t none = 0;
    compress2(out.data(), &size, length ? data : &none, static_cast<uLong>(length), Z_BEST_SPEED);
    out.resize(size);
    return out;
}

} // namespace

std::vector<std::uint8_t> encodeLayerFile(const LayerGeometry& geometry, const std::vector<std::uint8_t>& image,
                                          bool damaged)
{
    // Bottom row first.
    std::vector<std::uint8_t> raw(geometry.imageBytes());
    const std::size_t row = geometry.bytesPerRow();
    // With three rows, file row 0 comes from image row 2. The image must hold at least
    // imageBytes() bytes.
    for (std::size_t r = 0; r < geometry.rows; ++r)
        std::memcpy(raw.data() + r * row, image.data() + (geometry.rows - 1 - r) * row, row);
    const std::vector<std::uint8_t> middle = deflated(raw.data(), raw.size());
    std::vector<std::uint8_t> body = deflated(middle.data(), middle.size());
    // The first two bytes are the zlib header and stay intact, so the damage lies in what follows
    // it, and the lengths in the file still match.
    if (damaged)
        for (std::size_t i = 2; i < body.size(); ++i)
            body[i] ^= 0x5A;

    std::vector<std::uint8_t> file = {'P', 'L', 'W', 'L'};
    putLe32(file, geometry.width);
    putLe32(file, geometry.rows);
    putLe32(file, static_cast<std::uint32_t>(body.size()));
    putLe32(file, static_cast<std::uint32_t>(middle.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

bool writeLayerFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    // The file is closed even after a short write. Buffered data may reach the disk only in
    // fclose(), so its result counts as well.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
