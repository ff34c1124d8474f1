#pragma once
// The CRC of contactless type A frames: 16 bits, initial value 0x6363, reflected polynomial 0x8408, sent low
// byte first. A frame followed by its own CRC gives the CRC 0.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machinesim {

inline std::uint16_t crcA(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0x6363;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i] ^ std::uint8_t(crc);
        b ^= std::uint8_t(b << 4);
        crc = std::uint16_t((crc >> 8) ^ (std::uint16_t(b) << 8) ^ (std::uint16_t(b) << 3) ^ (b >> 4));
    }
    return crc;
}

inline void appendCrcA(std::vector<std::uint8_t>& frame)
{
    const std::uint16_t crc = crcA(frame.data(), frame.size());
    frame.push_back(std::uint8_t(crc));
    frame.push_back(std::uint8_t(crc >> 8));
}

// Strips a good CRC from the frame's end; false (frame unchanged) when there is none.
inline bool stripCrcA(std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = crcA(frame.data(), frame.size() - 2);
    if (frame[frame.size() - 2] != std::uint8_t(crc) || frame[frame.size() - 1] != std::uint8_t(crc >> 8))
        return false;
    frame.resize(frame.size() - 2);
    return true;
}

} // namespace machinesim
