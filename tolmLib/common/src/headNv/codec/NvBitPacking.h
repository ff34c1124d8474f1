#pragma once
// Per-jet values packed at a width of 1 to 8 bits: bit b of value i is stream bit i * w + b, stream bit n being
// bit n % 8 of byte n / 8 (least significant first).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

inline constexpr unsigned kNvMaxPackedWidth = 8;

// Bytes taken by count values of the given width.
constexpr std::size_t nvPackedBytes(unsigned width, std::size_t count)
{
    return (width * count + 7) / 8;
}

// Value i of a packed field; signed values whose top bit is set are extended with ones.
inline std::uint8_t nvUnpackValue(std::span<const std::uint8_t> packed, unsigned width, std::size_t i, bool isSigned)
{
    unsigned value = 0;
    const std::size_t first = i * width;
    for (unsigned b = 0; b < width; ++b) {
        const std::size_t n = first + b;
        value |= ((packed[n / 8] >> (n % 8)) & 1u) << b;
    }
    if (isSigned && width > 0 && width < 8 && (value & (1u << (width - 1))))
        value |= ~0u << width;
    return static_cast<std::uint8_t>(value);
}

// Writes values (their low width bits) into out, which must hold nvPackedBytes(width, values.size()) zeroed bytes.
template <typename T>
void nvPackValues(std::span<const T> values, unsigned width, std::span<std::uint8_t> out)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const unsigned value = static_cast<std::uint8_t>(values[i]);
        for (unsigned b = 0; b < width; ++b) {
            const std::size_t n = i * width + b;
            if ((value >> b) & 1u)
                out[n / 8] = static_cast<std::uint8_t>(out[n / 8] | (1u << (n % 8)));
        }
    }
}

} // namespace tolm
