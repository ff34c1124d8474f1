#pragma once
// Whether a file looks like an FPGA configuration image before a flash is programmed with it: the
// configuration sync word FF FF FF FF AA 99 55 66 must start at one of the offsets 0..23 of its first 32 bytes.

#include <cstddef>
#include <cstdint>

namespace tolm::console {

inline constexpr std::size_t kFpgaHeaderBytes = 32;

bool hasFpgaSyncWord(const std::uint8_t (&header)[kFpgaHeaderBytes]);

} // namespace tolm::console
