#pragma once
// The two bytes that end a running console line, every script around it and the print sequences.
// The abort flag is raised by console commands; the stop flag stands for the operator's interrupt and is
// raised from a signal handler, so both are lock-free atomics (a plain byte could be kept in a register).

#include <atomic>
#include <cstdint>

namespace tolm::console {

inline std::atomic<std::uint8_t> abortFlag{0};
inline std::atomic<std::uint8_t> stopFlag{0};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the stop flag is set from a signal handler");

inline bool lineMustEnd()
{
    return abortFlag.load() != 0 || stopFlag.load() != 0;
}

inline void clearLineFlags()
{
    abortFlag.store(0);
    stopFlag.store(0);
}

} // namespace tolm::console
