#pragma once
// The host's side of the adapter framing, written for the tests from the wire format alone (not shared with the
// simulator, so that a fault in one is not mirrored by the other).

#include <array>
#include <cstdint>
#include <vector>

namespace wiretest {

using Bytes = std::vector<std::uint8_t>;
using Frame = std::array<std::uint8_t, 16>;

// A request: node id with bit 0x40, the data bytes (command first, zero-filled to 8), length 8, flag 0.
Frame request(std::uint8_t node, std::initializer_list<std::uint8_t> data);
Frame requestWithInt32(std::uint8_t node, std::uint8_t command, std::int32_t value);
Bytes encode(const Bytes& frameBytes, std::uint8_t checksumError = 0);
Bytes encode(const Frame& frame, std::uint8_t checksumError = 0);

struct WireFrame {
    Bytes bytes; // unescaped, without the checksum
    bool checksumOk;
};
// Every frame that ends in the byte run (a header pair starts over; bytes outside frames are skipped), and how many
// bytes lay outside any frame.
struct Parsed {
    std::vector<WireFrame> frames;
    std::size_t stray = 0;
    std::size_t restarted = 0; // frames cut off by a new header
};
Parsed parse(const Bytes& wire);

std::int32_t int32At(const Bytes& frame, std::size_t offset);
std::int16_t int16At(const Bytes& frame, std::size_t offset);

} // namespace wiretest
