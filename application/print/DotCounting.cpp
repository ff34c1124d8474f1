#include "print/DotCounting.h"

#include <cstring>

namespace {

// Eight bytes at a time; the processor's population count when it has one (chosen once, at the first call).
// Inlined into each caller, so the population count is compiled for that caller's instruction set.
__attribute__((always_inline)) inline std::uint64_t countWords(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        total += static_cast<std::uint64_t>(__builtin_popcountll(word));
    }
    for (; i < length; ++i)
        total += static_cast<std::uint64_t>(__builtin_popcount(bytes[i]));
    return total;
}

__attribute__((target("popcnt"))) std::uint64_t countWithPopcnt(const std::uint8_t* bytes, std::size_t length)
{
    return countWords(bytes, length);
}

std::uint64_t countPortable(const std::uint8_t* bytes, std::size_t length)
{
    return countWords(bytes, length);
}

using CountFn = std::uint64_t (*)(const std::uint8_t*, std::size_t);

CountFn chooseCounter()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? &countWithPopcnt : &countPortable;
}

} // namespace

std::uint64_t countSetBits(const std::uint8_t* bytes, std::size_t length)
{
    static const CountFn counter = chooseCounter();
    return counter(bytes, length);
}

std::array<std::uint64_t, 3> countBands(const std::uint8_t* image, std::size_t bytesPerLine, int rows)
{
    std::array<std::uint64_t, 3> counts{};
    const int h = rows / 3;
    for (int band = 0; band < 3; ++band)
        for (int row = band * h; row < (band + 1) * h; row += 2)
            counts[static_cast<std::size_t>(band)] += countSetBits(image + static_cast<std::size_t>(row) * bytesPerLine,
                                                                   bytesPerLine);
    return counts;
}
