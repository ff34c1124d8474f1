#pragma once
// The check a board FPGA file passes before the configuration flash is programmed from it: its first 32 bytes
// hold the configuration sync word FF FF FF FF AA 99 55 66 starting at one of the offsets 0 to 23.

#include <cstddef>
#include <cstdint>

namespace tolm::console {

enum class FpgaFileCheck { Valid, CannotOpen, TooShort, NoSyncWord };

// The verdict on the first bytes of a file (size: how many were read, at most 32 are looked at).
FpgaFileCheck checkBoardFpgaBytes(const std::uint8_t* bytes, std::size_t size);
FpgaFileCheck checkBoardFpgaFile(const char* fileName);

} // namespace tolm::console
