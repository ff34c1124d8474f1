/*
 * Counts the drops in a stream of image bytes per jet group and adds the growth to counters in a
 * shared mapped file. SimDropCounter::add() completes a word left open by the previous call, hands
 * the whole words to a popcount loop built in two forms, and keeps the trailing bytes for the next
 * call. The slot phase and the open word carry over between calls, so data must arrive in stream
 * order, with restart() before a new stream. When a link is set, each call passes on just the
 * difference it made, which SimDropLink adds atomically.
 */
#include "sim/SimDropCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolm::sim {

namespace {

// Levels 0, 1, 2, 3 in the byte 00011011 fold to 00011111, and the mask leaves 00010101: 3 drops.
inline std::uint32_t dropsOf(std::uint32_t word, int bitsPerPixel)
{
    // Two-bit levels: a pixel is a drop when either of its bits is set.
    return bitsPerPixel == 2 ? (word | word >> 1) & 0x55555555u : word;
}

inline std::uint64_t dropsOf(std::uint64_t words, int bitsPerPixel)
{
    // The bit shifted across from the upper word lands on bit 31, which the mask clears, so two
    // words do not disturb each other.
    return bitsPerPixel == 2 ? (words | words >> 1) & 0x5555555555555555ull : words;
}

// One body for both builds below: the compiler turns the popcounts into single instructions where the target
// allows them.
__attribute__((always_inline)) inline void countBody(const std::uint8_t* data, std::size_t words, std::size_t phase,
                                                     std::size_t phases, bool pairs, int bitsPerPixel,
                                                     std::uint64_t* perPhase)
{
    std::size_t i = 0;
    std::size_t p = phase;
    // Two words can share one popcount only when the first sits on an even slot; an odd start goes
    // word by word below.
    if (pairs && (p & 1) == 0) {
        if (phases == 4) {
            // The common layout: two pairs of slots, counted into two sums kept in registers.
            std::uint64_t sum[2] = {0, 0};
            // Starting at phase 2, first is 1: the sums then go to entries 2 and 0.
            const std::size_t first = p >> 1;
            for (; i + 4 <= words; i += 4) {
                std::uint64_t a, b;
                // The data may start at any address, so words are copied out rather than read
                // through a cast pointer.
                std::memcpy(&a, data + 4 * i, 8);
                std::memcpy(&b, data + 4 * i + 8, 8);
                sum[0] += static_cast<std::uint64_t>(__builtin_popcountll(dropsOf(a, bitsPerPixel)));
                sum[1] += static_cast<std::uint64_t>(__builtin_popcountll(dropsOf(b, bitsPerPixel)));
            }
            perPhase[2 * first] += sum[0];
            perPhase[2 * (first ^ 1)] += sum[1];
        }
        // The loop above takes whole cycles of four, so p still fits the words left over.
        for (; i + 2 <= words; i += 2) {
            std::uint64_t v;
            std::memcpy(&v, data + 4 * i, 8);
            // The pair's drops all go to its even slot. That is enough because the caller sums the
            // entries by group.
            perPhase[p] += static_cast<std::uint64_t>(__builtin_popcountll(dropsOf(v, bitsPerPixel)));
            p += 2;
            if (p >= phases)
                p -= phases;
        }
    }
    for (; i < words; ++i) {
        std::uint32_t w;
        std::memcpy(&w, data + 4 * i, 4);
        perPhase[p] += static_cast<std::uint64_t>(__builtin_popcount(dropsOf(w, bitsPerPixel)));
        if (++p == phases)
            p = 0;
    }
}

// May run only on a processor with popcnt; chooseCounter() checks that. The body has to be inlined
// here to be built for this target.
__attribute__((target("popcnt"))) void countWithPopcnt(const std::uint8_t* data, std::size_t words, std::size_t phase,
                                                       std::size_t phases, bool pairs, int bitsPerPixel,
                                                       std::uint64_t* perPhase)
{
    countBody(data, words, phase, phases, pairs, bitsPerPixel, perPhase);
}

using CountFn = void (*)(const std::uint8_t*, std::size_t, std::size_t, std::size_t, bool, int, std::uint64_t*);

CountFn chooseCounter()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? &countWithPopcnt : &SimDropCounter::countWordsPortable;
}

} // namespace

void SimDropCounter::countWordsPortable(const std::uint8_t* data, std::size_t words, std::size_t phase,
                                        std::size_t phases, bool pairs, int bitsPerPixel, std::uint64_t* perPhase)
{
    countBody(data, words, phase, phases, pairs, bitsPerPixel, perPhase);
}

void SimDropCounter::countWords(const std::uint8_t* data, std::size_t words, std::size_t phase, std::size_t phases,
                                bool pairs, int bitsPerPixel, std::uint64_t* perPhase)
{
    // Chosen once, on the first call; initialization of a local static is thread-safe.
    static const CountFn count = chooseCounter();
    count(data, words, phase, phases, pairs, bitsPerPixel, perPhase);
}

SimDropCounter::SimDropCounter(std::vector<std::uint8_t> groupOfSlot, int bitsPerPixel)
    : groupOfSlot_(std::move(groupOfSlot)), bitsPerPixel_(bitsPerPixel == 2 ? 2 : 1)
{
    // Keeps every later index into counts_ in range.
    for (auto& group : groupOfSlot_)
        if (group >= kGroups)
            group = kGroups - 1;
    const std::size_t phases = groupOfSlot_.size();
    // Slots 0 0 1 1 qualify and 0 1 1 0 do not. In an odd cycle the pairs would shift on each
    // round.
    pairs_ = phases % 2 == 0;
    for (std::size_t k = 0; pairs_ && k + 1 < phases; k += 2)
        pairs_ = groupOfSlot_[k] == groupOfSlot_[k + 1];
    perPhase_.assign(phases, 0);
}

void SimDropCounter::restart()
{
    // An unfinished word is dropped, while the totals in counts_ stay.
    phase_ = 0;
    partial_ = 0;
    partialBytes_ = 0;
}

void SimDropCounter::countWord(std::uint32_t word)
{
    counts_[groupOfSlot_[phase_]] += static_cast<std::uint64_t>(__builtin_popcount(dropsOf(word, bitsPerPixel_)));
    if (++phase_ == groupOfSlot_.size())
        phase_ = 0;
}

void SimDropCounter::add(const std::uint8_t* data, std::uint64_t bytes)
{
    // An empty slot list must stop here: the phase arithmetic below would divide by zero.
    if (!active() || bytes == 0)
        return;
    const Counts before = counts_;
    std::uint64_t i = 0;
    // A word the last piece of data left open (the paced modes take any number of bytes at a time).
    while (partialBytes_ > 0 && i < bytes) {
        // Bytes fill the word from the lowest up, matching the little-endian stream.
        partial_ |= std::uint32_t(data[i++]) << (8 * partialBytes_);
        if (++partialBytes_ == 4) {
            countWord(partial_);
            partial_ = 0;
            partialBytes_ = 0;
        }
    }
    const std::uint64_t words = (bytes - i) / 4;
    if (words > 0) {
        const std::size_t phases = groupOfSlot_.size();
        // countWords() adds to the entries, so the previous call's sums must go first.
        std::fill(perPhase_.begin(), perPhase_.end(), 0);
        countWords(data + i, static_cast<std::size_t>(words), phase_, phases, pairs_, bitsPerPixel_, perPhase_.data());
        for (std::size_t p = 0; p < phases; ++p)
            counts_[groupOfSlot_[p]] += perPhase_[p];
        // From phase 3 in a cycle of 4, 6 words lead to phase 1.
        phase_ = static_cast<std::size_t>((phase_ + words) % phases);
        i += 4 * words;
    }
    // At most 3 bytes remain, and they start an empty word.
    while (i < bytes)
        partial_ |= std::uint32_t(data[i++]) << (8 * partialBytes_++);
    if (link_)
        for (std::size_t g = 0; g < kGroups; ++g)
            if (counts_[g] != before[g])
                link_->add(linkSlot_, g, counts_[g] - before[g]);
}

SimDropLink::SimDropLink(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "simulated boards: drop link %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    struct stat info {};
    // Only a regular file is accepted. It must reach kSize before use, since touching a mapped
    // page beyond the end of a file raises SIGBUS.
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Grown, never cut short: the machine simulator maps the file.
    if (usable && info.st_size < static_cast<off_t>(kSize))
        usable = ::ftruncate(fd, static_cast<off_t>(kSize)) == 0;
    void* map = usable ? ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    // Saved before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "simulated boards: drop link %s: %s\n", path.c_str(),
                     usable ? std::strerror(error) : "not a file that can hold the counts");
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(map);
    auto* magic = reinterpret_cast<std::uint32_t*>(bytes);
    std::uint32_t expected = 0;
    // Claims a new, zero-filled file in one step. If another process was first, expected receives
    // its magic and passes the check below.
    __atomic_compare_exchange_n(magic, &expected, kMagic, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    if (expected != 0 && expected != kMagic) {
        std::fprintf(stderr, "simulated boards: drop link %s holds something else; no drops are counted there\n",
                     path.c_str());
        ::munmap(map, kSize);
        return;
    }
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(bytes + 4), kVersion, __ATOMIC_RELEASE);
    // Set last, so after any failure above map_ stays null and add() does nothing.
    map_ = bytes;
}

SimDropLink::~SimDropLink()
{
    if (map_)
        ::munmap(map_, kSize);
}

void SimDropLink::add(int place, std::size_t group, std::uint64_t drops)
{
    // Also turns away the counter's default slot of -1.
    if (!map_ || place < 0 || static_cast<std::size_t>(place) >= kPlaces || group >= SimDropCounter::kGroups)
        return;
    // Place 2, group 1 lies at 16 + (2 * 4 + 1) * 8 = 88; each count is 8-byte aligned.
    auto* count = reinterpret_cast<std::uint64_t*>(
        map_ + 16 + (static_cast<std::size_t>(place) * SimDropCounter::kGroups + group) * 8);
    __atomic_fetch_add(count, drops, __ATOMIC_RELEASE);
}

} // namespace tolm::sim
