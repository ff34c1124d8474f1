#include "remote/FrameFormat.h"

namespace remote {

CutResult cutFrame(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return {Cut::ShortBuffer, false, 0};
    if (data[0] == kChunkMark0 && data[1] == kChunkMark1) {
        if (size < 6)
            return {Cut::Incomplete, true, 0};
        const std::uint64_t dataLength = readU32LittleEndian(data + 2);
        if (dataLength > kMaxPayloadBytes)
            return {Cut::Oversized, true, 0};
        const std::uint64_t bytes = kChunkHeaderSize + dataLength;
        return {size < bytes ? Cut::Incomplete : Cut::Chunk, true, bytes};
    }
    if (size < 6)
        return {Cut::ShortHeader, false, 0};
    const std::uint64_t length = readU32LittleEndian(data + 2);
    if (length > kMaxPayloadBytes)
        return {Cut::Oversized, false, 0};
    const std::uint64_t bytes = kFrameHeaderSize + length;
    return {size < bytes ? Cut::Incomplete : Cut::Frame, false, bytes};
}

void writeFrameHeader(std::uint8_t* out, std::uint16_t code, std::uint32_t length, std::uint16_t typeSub)
{
    out[0] = std::uint8_t(code >> 8);
    out[1] = std::uint8_t(code);
    out[2] = std::uint8_t(length);
    out[3] = std::uint8_t(length >> 8);
    out[4] = std::uint8_t(length >> 16);
    out[5] = std::uint8_t(length >> 24);
    out[6] = std::uint8_t(typeSub >> 8);
    out[7] = std::uint8_t(typeSub);
}

Crc32Table makeCrc32Table()
{
    Crc32Table table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[0][n] = c;
    }
    for (std::size_t row = 1; row < table.size(); ++row)
        for (std::uint32_t n = 0; n < 256; ++n)
            table[row][n] = (table[row - 1][n] >> 8) ^ table[0][table[row - 1][n] & 0xFF];
    return table;
}

std::uint32_t crc32(const Crc32Table& table, const std::uint8_t* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint32_t low = c ^ readU32LittleEndian(data + i);
        const std::uint32_t high = readU32LittleEndian(data + i + 4);
        c = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
            table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^ table[1][(high >> 16) & 0xFF] ^
            table[0][high >> 24];
    }
    for (; i < size; ++i)
        c = table[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace remote
