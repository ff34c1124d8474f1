#pragma once
// Whether a file looks like an FPGA configuration image before a flash is programmed with it: the
// configuration sync word FF FF FF FF AA 99 55 66 must start at one of the offsets 0..23 of its first 32 bytes.

#include <cstddef>
#include <cstdint>

namespace tolm::console {

inline constexpr std::size_t kFpgaHeaderBytes = 32;

bool hasFpgaSyncWord(const std::uint8_t (&header)[kFpgaHeaderBytes]);

enum class FpgaFileVerdict { Valid, CannotOpen, TooShort, NoSyncWord };

// The verdict on the first `size` bytes of a file (only the first kFpgaHeaderBytes are looked at).
FpgaFileVerdict fpgaHeaderVerdict(const std::uint8_t* bytes, std::size_t size);
FpgaFileVerdict fpgaFileVerdict(const char* fileName);
// Checks the file before a flash is programmed from it; prints why it is refused ("Error opening FPGA binary
// file", "Error reading FPGA binary file", "Error: does not appear to be a valid FPGA binary file").
bool fpgaFileFitForFlash(const char* fileName);

} // namespace tolm::console
