#pragma once
// The 16-byte frame that crosses the USB-CAN adapter in both directions.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

struct CanFrame {
    static constexpr std::size_t kSize = 16;

    std::uint32_t nodeId = 0;           // little-endian on the wire
    std::array<std::uint8_t, 8> data{}; // data[0] is the command byte
    std::uint8_t length = 0;            // 8 in every request
    std::uint8_t flag = 0;              // 0xFF marks a frame of the adapter itself
    std::uint8_t byte14 = 0;
    std::uint8_t byte15 = 0;

    std::uint8_t command() const { return data[0]; }

    std::array<std::uint8_t, kSize> toBytes() const;
    static CanFrame fromBytes(const std::uint8_t* bytes);

    bool operator==(const CanFrame&) const = default;
};
static_assert(sizeof(CanFrame) == CanFrame::kSize, "CanFrame must stay 16 bytes");

// Bytes as lower-case hexadecimal pairs separated by "-" (the form of every exchange log line).
QString canHexText(const std::uint8_t* bytes, std::size_t count);

// One exchange for the log: the first 12 bytes of the request as sent, a blank, the answer's eight data bytes.
QString exchangeLogText(const CanFrame& sent, const CanFrame& answer);
