#pragma once
// A zeroed run of 32-bit words that starts on a 4096-byte boundary, as the board's DMA engine takes them.
// The memory of a large run is kept when the run is dropped and serves the next run of about its size: gathered
// images and stream buffers of several megabytes come and go with every pass, and memory fresh from the system
// costs a page fault per 4 KiB on first touch, which on some machines takes longer than filling it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolm {

class AlignedWords {
public:
    AlignedWords() = default;
    // Null when the memory cannot be had (check `data()`).
    explicit AlignedWords(std::size_t words);
    // The same, left as the allocator gives it: for a caller that writes or clears every word itself.
    static AlignedWords uncleared(std::size_t words);

    // Clears the words from `first` on to the end of the allocation, the padding to its boundary included.
    void clearFrom(std::size_t first);

    std::uint32_t* data() const { return words_.get(); }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return words_ != nullptr; }

private:
    AlignedWords(std::size_t words, bool clear);
    // Gives the memory back, or keeps it for a later run; `bytes` is all the memory has.
    struct Free {
        Free() noexcept : bytes(0) {}
        explicit Free(std::size_t all) noexcept : bytes(all) {}
        std::size_t bytes;
        void operator()(std::uint32_t* p) const;
    };
    std::unique_ptr<std::uint32_t, Free> words_;
    std::size_t size_ = 0;
};

} // namespace tolm
