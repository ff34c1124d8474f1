#pragma once
// The remote-control wire format without Qt: the 8-byte frame header, the model-data chunk header, how a receive
// buffer is cut into one frame, and the CRC-32 the chunks carry. Kept free of Qt so the fuzz build and the
// benchmark use the very code the server runs.

#include <cstddef>
#include <cstdint>

namespace remote {

// Frame header: code (big-endian u16), payload length (little-endian u32), type, sub-type.
constexpr std::size_t kFrameHeaderSize = 8;
// Chunk header: A5 5A, data length (LE u32), chunk id (LE u32), CRC-32 of the data (LE u32).
constexpr std::size_t kChunkHeaderSize = 14;
constexpr std::uint8_t kChunkMark0 = 0xA5;
constexpr std::uint8_t kChunkMark1 = 0x5A;
// No command carries more than a model chunk, and clients send those at 64 KiB; a larger announced length is a
// broken or hostile peer, and waiting for it would let one header make the server hold gigabytes.
constexpr std::uint64_t kMaxPayloadBytes = 16u << 20;
// Every other frame is a request of a size the protocol sets: the largest is a waveform of 255 knots sent back as
// a client reads it (about 64 KB, indented), then configuration files of a few KB. Collecting, parsing and echoing a
// longer one would only let a client grow the printer's memory many times its size.
constexpr std::uint64_t kMaxRequestPayloadBytes = 256u << 10;

constexpr std::uint8_t kTypeJson = 0xFF;
constexpr std::uint8_t kTypeModel = 0x02;
constexpr std::uint8_t kTypeBus = 0xAA;
constexpr std::uint16_t kFixedReplyCode = 0x5AA5;
constexpr std::uint16_t kJsonTypeSub = 0xFFFF;

enum class Cut {
    ShortBuffer, // fewer than 3 bytes: wait
    ShortHeader, // 3 to 5 bytes of a frame: wait
    Incomplete,  // header read, payload (or chunk data) still coming: wait silently
    Frame,       // one whole frame at the start of the buffer
    Chunk,       // one whole model-data chunk at the start of the buffer
    Oversized,   // the announced length passes kMaxPayloadBytes: drop the peer
    TooLarge,    // a frame that is no chunk announces more than kMaxRequestPayloadBytes: skip its bytes, refuse it
};

struct CutResult {
    Cut kind;
    bool chunk;          // the buffer starts with the chunk mark
    std::uint64_t bytes; // size of the whole frame or chunk (header included) once known, else 0
};

inline std::uint16_t readU16BigEndian(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}
inline std::uint32_t readU32LittleEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Decides what the receive buffer holds at its start. Lengths are summed in 64 bits, so no announced length can
// wrap the completeness test.
CutResult cutFrame(const std::uint8_t* data, std::size_t size);

// Writes the 8 header bytes of a reply frame.
void writeFrameHeader(std::uint8_t* out, std::uint16_t code, std::uint32_t length, std::uint16_t typeSub);

// The standard CRC-32 (reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF) of a block. The
// compression library the application already links computes it with the processor's carry-less multiply, several
// times faster than any table walk, and its result is the same bit for bit.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

} // namespace remote
