/*
 * Sorts the start of a receive buffer into wait, take, skip or drop from its first bytes alone,
 * without copying or consuming anything, and writes the header and checksum used on the wire.
 */
#include "remote/FrameFormat.h"

#include <libdeflate.h>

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
        // The announced length leaves out the header: 65536 bytes of data make a chunk of 65550.
        const std::uint64_t bytes = kChunkHeaderSize + dataLength;
        return {size < bytes ? Cut::Incomplete : Cut::Chunk, true, bytes};
    }
    if (size < 6)
        return {Cut::ShortHeader, false, 0};
    const std::uint64_t length = readU32LittleEndian(data + 2);
    if (length > kMaxPayloadBytes)
        return {Cut::Oversized, false, 0};
    const std::uint64_t bytes = kFrameHeaderSize + length;
    // Unlike Oversized, this keeps the full size so that the caller knows how much to skip: a
    // length of 262145 gives 262153, reported before the payload has arrived.
    if (length > kMaxRequestPayloadBytes)
        return {Cut::TooLarge, false, bytes};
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

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    return std::uint32_t(libdeflate_crc32(0, data, size));
}

} // namespace remote
