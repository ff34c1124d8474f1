// Fuzz target for the remote-control frame cutter: the input is the client's byte stream, arriving in reads whose
// sizes the input's first byte picks. Whatever is cut must lie inside the bytes received, its size must be what
// its header announces, and no announced length past the limit may be waited for. The chunk CRC must match a
// bitwise CRC-32 of the same bytes.
#include "remote/FrameFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::uint32_t bitwiseCrc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = std::size_t(data[0] % 32) + 1;
    std::vector<std::uint8_t> buffer;
    for (std::size_t at = 1; at < size; at += step) {
        const std::size_t take = (size - at < step) ? size - at : step;
        buffer.insert(buffer.end(), data + at, data + at + take);
        const remote::CutResult cut = remote::cutFrame(buffer.data(), buffer.size());
        switch (cut.kind) {
        case remote::Cut::ShortBuffer: check(buffer.size() < 3); break;
        case remote::Cut::ShortHeader: check(buffer.size() < 6 && !cut.chunk); break;
        case remote::Cut::Incomplete: check(cut.bytes == 0 || cut.bytes > buffer.size()); break;
        case remote::Cut::Oversized:
            check(remote::readU32LittleEndian(buffer.data() + 2) > remote::kMaxPayloadBytes);
            buffer.clear();
            break;
        case remote::Cut::TooLarge:
            check(!cut.chunk && remote::readU32LittleEndian(buffer.data() + 2) > remote::kMaxRequestPayloadBytes);
            buffer.clear();
            break;
        case remote::Cut::Frame:
            check(cut.bytes <= buffer.size());
            check(cut.bytes == remote::kFrameHeaderSize + remote::readU32LittleEndian(buffer.data() + 2));
            buffer.clear();
            break;
        case remote::Cut::Chunk: {
            check(cut.chunk && cut.bytes <= buffer.size());
            const std::size_t length = std::size_t(cut.bytes) - remote::kChunkHeaderSize;
            check(length == remote::readU32LittleEndian(buffer.data() + 2));
            const std::uint8_t* payload = buffer.data() + remote::kChunkHeaderSize;
            check(remote::crc32(payload, length) == bitwiseCrc32(payload, length));
            buffer.clear();
            break;
        }
        }
    }
    return 0;
}
