// Fuzz target fpgaFile: the check a board or head FPGA file passes before a flash is programmed from it, against
// a plain search for the sync word in the first 32 bytes.

#include "console/FpgaFileCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tolm::console;
    static constexpr std::uint8_t kSync[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
    const FpgaFileVerdict verdict = fpgaHeaderVerdict(data, size);
    FpgaFileVerdict expected = FpgaFileVerdict::TooShort;
    if (size >= kFpgaHeaderBytes) {
        expected = FpgaFileVerdict::NoSyncWord;
        for (std::size_t offset = 0; offset <= 23; ++offset) // starting at one of the offsets 0..23
            if (std::memcmp(data + offset, kSync, sizeof kSync) == 0)
                expected = FpgaFileVerdict::Valid;
    }
    if (verdict != expected)
        std::abort();
    return 0;
}
