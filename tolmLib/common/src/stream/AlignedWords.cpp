#include "stream/AlignedWords.h"

#include <cstring>

namespace tolm {

namespace {
constexpr std::size_t kAlignment = 4096;

std::size_t allocatedBytes(std::size_t words)
{
    const std::size_t rounded = (words * sizeof(std::uint32_t) + kAlignment - 1) / kAlignment * kAlignment;
    return rounded == 0 ? kAlignment : rounded;
}
} // namespace

AlignedWords::AlignedWords(std::size_t words) : AlignedWords(words, true) {}

AlignedWords AlignedWords::uncleared(std::size_t words)
{
    return AlignedWords(words, false);
}

AlignedWords::AlignedWords(std::size_t words, bool clear)
{
    if (words > SIZE_MAX / sizeof(std::uint32_t) - kAlignment)
        return;
    void* memory = std::aligned_alloc(kAlignment, allocatedBytes(words));
    if (!memory)
        return;
    if (clear)
        std::memset(memory, 0, allocatedBytes(words));
    words_.reset(static_cast<std::uint32_t*>(memory));
    size_ = words;
}

void AlignedWords::clearFrom(std::size_t first)
{
    if (!words_ || first > size_)
        return;
    std::memset(words_.get() + first, 0, allocatedBytes(size_) - first * sizeof(std::uint32_t));
}

} // namespace tolm
