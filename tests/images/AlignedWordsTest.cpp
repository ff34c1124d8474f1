// The word runs gathered images and stream buffers live in: a dropped run's memory serves the next run, and a
// run taken from it reads exactly as one fresh from the system would.

#include "stream/AlignedWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace tolm;

namespace {
bool allWords(const AlignedWords& run, std::size_t from, std::size_t to, std::uint32_t value)
{
    return std::all_of(run.data() + from, run.data() + to, [&](std::uint32_t w) { return w == value; });
}
} // namespace

TEST(AlignedWords, ADroppedRunsMemoryServesTheNextRunAndIsClearedAsAFreshOneWouldBe)
{
    // 40 MiB: larger than the system allocator ever keeps for itself, so without kept memory the next run
    // would be fresh zeroed pages.
    constexpr std::size_t kWords = std::size_t{10} << 20;
    constexpr std::size_t kPageWords = 4096 / sizeof(std::uint32_t);
    const std::uint32_t* memory = nullptr;
    {
        AlignedWords first = AlignedWords::uncleared(kWords);
        ASSERT_TRUE(first);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.data()) % 4096, 0u);
        std::memset(first.data(), 0xA5, kWords * sizeof(std::uint32_t));
        memory = first.data();
    }
    {
        // An uncleared run a little shorter takes the same memory as it was left.
        AlignedWords again = AlignedWords::uncleared(kWords - 3);
        ASSERT_EQ(again.data(), memory);
        EXPECT_EQ(again.size(), kWords - 3);
        EXPECT_TRUE(allWords(again, 0, kWords - 3, 0xA5A5A5A5u));
        // Clearing from a word clears up to the page boundary of its own size.
        again.clearFrom(kWords - 10);
        EXPECT_TRUE(allWords(again, 0, kWords - 10, 0xA5A5A5A5u));
        EXPECT_TRUE(allWords(again, kWords - 10, kWords, 0));
        std::memset(again.data(), 0x5A, kWords * sizeof(std::uint32_t));
    }
    {
        // A cleared run reads zero, whatever the kept memory held.
        AlignedWords cleared(kWords - kPageWords);
        ASSERT_EQ(cleared.data(), memory);
        EXPECT_TRUE(allWords(cleared, 0, kWords - kPageWords, 0));
        // A run less than half the kept memory's size does not hold it.
        AlignedWords small(kWords / 3);
        ASSERT_TRUE(small);
        EXPECT_NE(small.data(), memory);
        EXPECT_TRUE(allWords(small, 0, kWords / 3, 0));
    }
}
