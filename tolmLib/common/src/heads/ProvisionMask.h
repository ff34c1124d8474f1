#pragma once
// Process-wide switches with which a test operator keeps a Brantor head's memories as they are: each set bit
// skips one hardware load (the load prints that it skipped and reports success). 0 at start; only the console
// command set changes it.

#include <atomic>
#include <cstdint>

namespace tolm {

enum ProvisionSkip : std::uint32_t {
    SKIP_WAVEFORM_LOAD = 0x1,
    SKIP_NORM_LOAD = 0x2,
    SKIP_Y_NORM_LOAD = 0x4,
    SKIP_PATTERN_RAM_LOAD = 0x8,
    SKIP_OFFSET_RAM_LOAD = 0x10,
};

std::atomic<std::uint32_t>& provisionMask();

// True (with the skip line printed for `operation`) when the mask holds `bit`.
bool provisionSkips(ProvisionSkip bit, const char* operation);

} // namespace tolm
