#pragma once
// The page layer of a head memory image, written from its definition: 15 stream bytes and a Hamming check byte
// per page, and a last page holding the check value three times.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolm::gen {

inline constexpr std::size_t kPageBytes = 16;
inline constexpr std::size_t kPageDataBytes = 15;
inline constexpr std::size_t kMostPages = 4096;

// Check byte of one page's 15 data bytes.
std::uint8_t pageCheckByte(std::span<const std::uint8_t> data);

// The image check value over a run of bytes.
std::uint16_t imageCheckValue(std::span<const std::uint8_t> bytes);

// Pages for a stream of n bytes: its data pages and the check page.
std::size_t pagesForStream(std::size_t n);

// Lays a stream out in pages: stream bytes spread 15 a page, every data page's check byte, the check value over
// the data pages in the last page's bytes 10-15 (three copies, high byte first).
std::vector<std::uint8_t> sealPages(std::span<const std::uint8_t> stream, std::size_t pages);

} // namespace tolm::gen
