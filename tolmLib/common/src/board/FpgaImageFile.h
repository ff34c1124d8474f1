#pragma once
// Reading a board FPGA image file whole, before anything is written with it.

#include <cstdint>
#include <vector>

namespace tolm {

enum class FpgaImageRead { Ok, CannotOpen, Empty, TooBig };

// Reads the regular file `fileName` into `bytes`. With `limit` above 0 a file of more than `limit` bytes is
// TooBig and an empty one Empty; with 0 any size is Ok. Anything that is not a readable regular file
// (null name, missing, a folder, a read error) is CannotOpen.
FpgaImageRead readFpgaImageFile(const char* fileName, std::uint64_t limit, std::vector<std::uint8_t>& bytes);

} // namespace tolm
