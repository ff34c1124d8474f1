#include "stream/AlignedWords.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define WAX_POISON_KEPT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAX_POISON_KEPT 1
#endif
#endif
#ifdef WAX_POISON_KEPT
#include <sanitizer/asan_interface.h>
#endif

namespace tolm {

namespace {
constexpr std::size_t kAlignment = 4096;

// Under the address checker kept memory is marked unusable, so a run used after it was dropped is still caught.
void markKept([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes)
{
#ifdef WAX_POISON_KEPT
    ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
}
void markTaken([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes)
{
#ifdef WAX_POISON_KEPT
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
}

std::size_t allocatedBytes(std::size_t words)
{
    const std::size_t rounded = (words * sizeof(std::uint32_t) + kAlignment - 1) / kAlignment * kAlignment;
    return rounded == 0 ? kAlignment : rounded;
}

// Memory of dropped runs, kept for the next runs. Below kKeepFrom the allocator reuses its own memory anyway;
// from there up it may hand out fresh pages. At most kKeptAtMost bytes are kept, the oldest given back first,
// and a run never takes memory more than twice its own size, so a small run does not hold a large block.
class KeptMemory {
public:
    static constexpr std::size_t kKeepFrom = std::size_t{128} << 10;
    static constexpr std::size_t kKeptAtMost = std::size_t{64} << 20;

    // The smallest kept memory of at least `bytes` and at most twice that (its size into `bytes`), or null.
    void* take(std::size_t& bytes)
    {
        if (bytes < kKeepFrom)
            return nullptr;
        std::lock_guard lock(mutex_);
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t size = kept_[i].bytes;
            if (size >= bytes && size / 2 <= bytes && (best == count_ || size < kept_[best].bytes))
                best = i;
        }
        if (best == count_)
            return nullptr;
        void* memory = kept_[best].memory;
        bytes = kept_[best].bytes;
        removeAt(best);
        markTaken(memory, bytes);
        return memory;
    }

    // Keeps the memory, or gives it back to the system when it is too small or too large to keep.
    void keep(void* memory, std::size_t bytes)
    {
        if (bytes < kKeepFrom || bytes > kKeptAtMost) {
            std::free(memory);
            return;
        }
        std::array<void*, kSlots> oldest{};
        std::size_t dropped = 0;
        {
            std::lock_guard lock(mutex_);
            while (count_ == kSlots || total_ + bytes > kKeptAtMost) {
                markTaken(kept_[0].memory, kept_[0].bytes);
                oldest[dropped++] = kept_[0].memory;
                removeAt(0);
            }
            markKept(memory, bytes);
            kept_[count_++] = Kept{memory, bytes};
            total_ += bytes;
        }
        for (std::size_t i = 0; i < dropped; ++i)
            std::free(oldest[i]);
    }

private:
    static constexpr std::size_t kSlots = 32;
    struct Kept {
        void* memory;
        std::size_t bytes;
    };

    void removeAt(std::size_t i)
    {
        total_ -= kept_[i].bytes;
        for (; i + 1 < count_; ++i)
            kept_[i] = kept_[i + 1];
        --count_;
    }

    std::mutex mutex_;
    std::array<Kept, kSlots> kept_{}; // oldest first
    std::size_t count_ = 0;
    std::size_t total_ = 0;
};

// Never destroyed: runs held by static objects are dropped after every static of this file would be gone.
KeptMemory& keptMemory()
{
    static KeptMemory* const kept = new KeptMemory;
    return *kept;
}
} // namespace

void AlignedWords::Free::operator()(std::uint32_t* p) const
{
    keptMemory().keep(p, bytes);
}

AlignedWords::AlignedWords(std::size_t words) : AlignedWords(words, true)
{
}

AlignedWords AlignedWords::uncleared(std::size_t words)
{
    return AlignedWords(words, false);
}

AlignedWords::AlignedWords(std::size_t words, bool clear)
{
    if (words > SIZE_MAX / sizeof(std::uint32_t) - kAlignment)
        return;
    std::size_t bytes = allocatedBytes(words);
    void* memory = keptMemory().take(bytes);
    if (!memory)
        memory = std::aligned_alloc(kAlignment, bytes);
    if (!memory)
        return;
    if (clear)
        std::memset(memory, 0, allocatedBytes(words));
    words_ = std::unique_ptr<std::uint32_t, Free>(static_cast<std::uint32_t*>(memory), Free(bytes));
    size_ = words;
}

void AlignedWords::clearFrom(std::size_t first)
{
    if (!words_ || first > size_)
        return;
    std::memset(words_.get() + first, 0, allocatedBytes(size_) - first * sizeof(std::uint32_t));
}

} // namespace tolm
