#pragma once
// The drops a board's image data asks its head for, counted per jet group as the data is taken.
//
// The head data stream holds one 32-bit little-endian word per jet slot and word column, the slots in turn; a
// word's set pixels (one bit each, or two-bit drop levels of which every non-zero one is a drop) are the drops
// that jet fires. The description names the group of each slot in turn (`dotGroups`, repeating), for instance
// "0 0 1 1" for a head whose first two slots of every four print one wax and the other two another. The stream
// starts again at the first slot when the host turns the image DMA on.
//
// Counting is on the image data's path: whole words go through a popcount, two words at a time where a pair of
// slots always falls in one group.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolm::sim {

class SimDropLink;

class SimDropCounter {
public:
    static constexpr std::size_t kGroups = 4;
    using Counts = std::array<std::uint64_t, kGroups>;

    // `groupOfSlot` empty: nothing is counted. Groups above kGroups - 1 are not allowed (the parser refuses them).
    SimDropCounter(std::vector<std::uint8_t> groupOfSlot, int bitsPerPixel);

    bool active() const { return !groupOfSlot_.empty(); }
    // The next byte taken is the first of the stream's first slot.
    void restart();
    void add(const std::uint8_t* data, std::uint64_t bytes);
    const Counts& counts() const { return counts_; }
    // Each count that grows is also added to the board's place in the machine's drop link.
    void linkTo(SimDropLink* link, int slot)
    {
        link_ = link;
        linkSlot_ = slot;
    }

    // The counting itself, for the one-bit and two-bit packings: drops per slot phase of `words` whole words
    // starting at phase `phase` (added to `perPhase`, one entry per phase). Portable reference and the fastest
    // form the processor has; both give the same counts.
    static void countWords(const std::uint8_t* data, std::size_t words, std::size_t phase, std::size_t phases,
                           bool pairs, int bitsPerPixel, std::uint64_t* perPhase);
    static void countWordsPortable(const std::uint8_t* data, std::size_t words, std::size_t phase, std::size_t phases,
                                   bool pairs, int bitsPerPixel, std::uint64_t* perPhase);

private:
    void countWord(std::uint32_t word);

    std::vector<std::uint8_t> groupOfSlot_;
    int bitsPerPixel_;
    bool pairs_ = false;    // slots 2k and 2k+1 share a group for every k (and the cycle is even)
    std::size_t phase_ = 0; // slot of the next whole word, within the cycle
    std::uint32_t partial_ = 0;
    unsigned partialBytes_ = 0;
    Counts counts_{};
    std::vector<std::uint64_t> perPhase_;
    SimDropLink* link_ = nullptr;
    int linkSlot_ = -1;
};

// The machine simulator's side of the drops: a small file every board adds its counts to, so that the machine
// takes the wax its heads fired. Layout, 16 + 64 x 4 bytes, little-endian: u32 magic 0x504F5244 ("DROP"),
// u32 version 1, u64 spare, then per board place (0..3, the k-th board drives head k + 1) four u64 counts, one
// per group, only ever growing. The counts are added with atomic operations on a shared mapping, so boards of
// several processes may add to one file; the file is made when missing and never cut short (the machine maps
// it), and counts already there are kept (a new process adds to them).
class SimDropLink {
public:
    static constexpr std::uint32_t kMagic = 0x504F5244;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kPlaces = 4;
    static constexpr std::size_t kSize = 16 + kPlaces * SimDropCounter::kGroups * 8;

    // A link that cannot be opened counts nothing (the reason goes to standard error once).
    explicit SimDropLink(const std::string& path);
    ~SimDropLink();
    SimDropLink(const SimDropLink&) = delete;
    SimDropLink& operator=(const SimDropLink&) = delete;

    bool open() const { return map_ != nullptr; }
    void add(int place, std::size_t group, std::uint64_t drops);

private:
    std::uint8_t* map_ = nullptr;
};

} // namespace tolm::sim
