#include "stream/AlignedWords.h"

#include <cstring>

namespace tolm {

namespace {
constexpr std::size_t kAlignment = 4096;
}

AlignedWords::AlignedWords(std::size_t words) : AlignedWords(words, true) {}

AlignedWords AlignedWords::uncleared(std::size_t words)
{
    return AlignedWords(words, false);
}

AlignedWords::AlignedWords(std::size_t words, bool clear)
{
    const std::size_t bytes = words * sizeof(std::uint32_t);
    if (words > SIZE_MAX / sizeof(std::uint32_t) - kAlignment)
        return;
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    void* memory = std::aligned_alloc(kAlignment, rounded == 0 ? kAlignment : rounded);
    if (!memory)
        return;
    if (clear)
        std::memset(memory, 0, rounded == 0 ? kAlignment : rounded);
    words_.reset(static_cast<std::uint32_t*>(memory));
    size_ = words;
}

} // namespace tolm
