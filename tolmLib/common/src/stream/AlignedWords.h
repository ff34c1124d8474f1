#pragma once
// A zeroed run of 32-bit words that starts on a 4096-byte boundary, as the board's DMA engine takes them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    struct Free {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint32_t, Free> words_;
    std::size_t size_ = 0;
};

} // namespace tolm
