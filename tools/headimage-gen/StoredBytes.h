#pragma once
// The stored form of a head memory value: big-endian, floats as their IEEE-754 single bit pattern. The generator
// writes every byte of an image through this, never through the library's own stream, so that an image it makes
// checks the library's decoders instead of repeating them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolm::gen {

class StoredBytes {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void bytes(std::span<const std::uint8_t> v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // Rewrites a 16-bit field written earlier (a length known only after its body).
    void patchU16(std::size_t at, std::uint16_t v)
    {
        bytes_[at] = static_cast<std::uint8_t>(v >> 8);
        bytes_[at + 1] = static_cast<std::uint8_t>(v);
    }

    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Per-jet values packed w bits each, least significant bit first: bit b of value i is bit i × w + b of the field.
template <typename T>
void packBits(StoredBytes& out, std::span<const T> values, unsigned width)
{
    std::vector<std::uint8_t> field((values.size() * width + 7) / 8, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(values[i]);
        for (unsigned b = 0; b < width; ++b)
            if (v & (1u << b)) {
                const std::size_t n = i * width + b;
                field[n / 8] = static_cast<std::uint8_t>(field[n / 8] | (1u << (n % 8)));
            }
    }
    out.bytes(field);
}

} // namespace tolm::gen
