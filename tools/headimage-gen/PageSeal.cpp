// Hamming check byte and check value, bit by bit as they are defined (the library uses lookup tables).
#include "PageSeal.h"

namespace tolm::gen {

namespace {

bool oddParity(unsigned v)
{
    bool odd = false;
    for (; v != 0; v >>= 1)
        odd = odd != ((v & 1u) != 0);
    return odd;
}

// Mask of data byte i for check bit k: three bits that name the bit inside the byte, four that name the byte
// (all bits when the byte number's bit is clear), and the overall parity.
std::uint8_t checkMask(std::size_t i, int k)
{
    switch (k) {
    case 0: return 0xAA;
    case 1: return 0xCC;
    case 2: return 0xF0;
    case 7: return 0xFF;
    default: return (i >> (k - 3)) & 1u ? 0x00 : 0xFF;
    }
}

} // namespace

std::uint8_t pageCheckByte(std::span<const std::uint8_t> data)
{
    unsigned check = 0;
    for (int k = 0; k < 8; ++k) {
        bool bit = false;
        for (std::size_t i = 0; i < kPageDataBytes; ++i)
            bit = bit != oddParity(data[i] & checkMask(i, k));
        check |= static_cast<unsigned>(bit) << k;
    }
    return static_cast<std::uint8_t>(check ^ 0x9A);
}

std::uint16_t imageCheckValue(std::span<const std::uint8_t> bytes)
{
    std::uint16_t v = 0;
    for (const std::uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            v = static_cast<std::uint16_t>((v >> 1) | (v << 15));
            if ((byte >> bit) & 1u)
                v ^= 0x8408;
        }
    return v;
}

std::size_t pagesForStream(std::size_t n)
{
    return (n + kPageDataBytes - 1) / kPageDataBytes + 1;
}

std::vector<std::uint8_t> sealPages(std::span<const std::uint8_t> stream, std::size_t pages)
{
    std::vector<std::uint8_t> image(pages * kPageBytes, 0);
    for (std::size_t n = 0; n < stream.size(); ++n)
        image[(n / kPageDataBytes) * kPageBytes + n % kPageDataBytes] = stream[n];
    for (std::size_t p = 0; p + 1 < pages; ++p)
        image[p * kPageBytes + 15] = pageCheckByte(std::span(image).subspan(p * kPageBytes, kPageDataBytes));
    const std::uint16_t value = imageCheckValue(std::span(image).first((pages - 1) * kPageBytes));
    for (std::size_t at = image.size() - 6; at < image.size(); at += 2) {
        image[at] = static_cast<std::uint8_t>(value >> 8);
        image[at + 1] = static_cast<std::uint8_t>(value);
    }
    return image;
}

} // namespace tolm::gen
