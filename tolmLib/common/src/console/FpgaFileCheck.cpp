/*
 * Decides whether a file may be programmed into a flash by looking at its first 32 bytes, and
 * prints the reason when it refuses.
 */
#include "console/FpgaFileCheck.h"

#include <cstdio>
#include <cstring>

namespace tolm::console {

FpgaFileVerdict fpgaHeaderVerdict(const std::uint8_t* bytes, std::size_t size)
{
    if (size < kFpgaHeaderBytes)
        return FpgaFileVerdict::TooShort;
    std::uint8_t header[kFpgaHeaderBytes];
    // The copy gives hasFpgaSyncWord the array of exactly 32 bytes its parameter demands; the size
    // test above must come first.
    std::memcpy(header, bytes, sizeof header);
    return hasFpgaSyncWord(header) ? FpgaFileVerdict::Valid : FpgaFileVerdict::NoSyncWord;
}

FpgaFileVerdict fpgaFileVerdict(const char* fileName)
{
    std::FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!file)
        return FpgaFileVerdict::CannotOpen;
    std::uint8_t header[kFpgaHeaderBytes] = {};
    // With an element size of 1 fread answers in bytes, so a 20-byte file gives 20 and ends as
    // TooShort.
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return fpgaHeaderVerdict(header, got);
}

bool fpgaFileFitForFlash(const char* fileName)
{
    const char* refusal = nullptr;
    switch (fpgaFileVerdict(fileName)) {
    case FpgaFileVerdict::Valid: return true;
    case FpgaFileVerdict::CannotOpen: refusal = "Error opening FPGA binary file\n"; break;
    case FpgaFileVerdict::TooShort: refusal = "Error reading FPGA binary file\n"; break;
    case FpgaFileVerdict::NoSyncWord: refusal = "Error: does not appear to be a valid FPGA binary file\n"; break;
    }
    std::printf("%s", refusal);
    std::fflush(stdout);
    return false;
}

} // namespace tolm::console
