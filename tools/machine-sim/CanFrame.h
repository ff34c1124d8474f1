#pragma once
// The 16-byte frame that crosses the USB-CAN adapter in both directions: node id (LE u32), eight data bytes with
// the command first, length, flag, two spare bytes.

#include <array>
#include <cstdint>
#include <cstring>

namespace machinesim {

struct CanFrame {
    static constexpr std::size_t kSize = 16;
    static constexpr std::uint8_t kAdapterFlag = 0xFF;
    // Requests carry the node number with this bit set; answers come back with the plain node number.
    static constexpr std::uint32_t kRequestIdBit = 0x40;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint32_t id() const
    {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
               std::uint32_t(bytes[3]) << 24;
    }
    void setId(std::uint32_t id)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = std::uint8_t(id >> (8 * i));
    }
    std::uint8_t* data() { return bytes.data() + 4; }
    const std::uint8_t* data() const { return bytes.data() + 4; }
    std::uint8_t command() const { return bytes[4]; }
    std::uint8_t length() const { return bytes[12]; }
    std::uint8_t flag() const { return bytes[13]; }

    // Signed 32-bit little-endian value in data[4..7], the place of every position, speed and target.
    std::int32_t dataInt32() const
    {
        std::uint32_t v = std::uint32_t(bytes[8]) | std::uint32_t(bytes[9]) << 8 | std::uint32_t(bytes[10]) << 16 |
                          std::uint32_t(bytes[11]) << 24;
        std::int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    void setDataInt32(std::int32_t value)
    {
        std::uint32_t v;
        std::memcpy(&v, &value, sizeof v);
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = std::uint8_t(v >> (8 * i));
    }
    // Signed 16-bit little-endian value at data[index], data[index + 1].
    void setDataInt16(int index, std::int16_t value)
    {
        auto v = std::uint16_t(value);
        bytes[4 + index] = std::uint8_t(v);
        bytes[5 + index] = std::uint8_t(v >> 8);
    }

    // An answer of `node` to `request`: plain node id, the request's command byte, length 8, the rest zero.
    static CanFrame answerTo(const CanFrame& request, std::uint32_t node)
    {
        CanFrame answer;
        answer.setId(node);
        answer.bytes[4] = request.command();
        answer.bytes[12] = 8;
        return answer;
    }
};

} // namespace machinesim
