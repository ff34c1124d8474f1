#pragma once
// The machine's side of the drop link: the file the simulated head boards add their drops to, per board place and
// jet group (the board simulator's `dotLink` key). Layout, 144 bytes, little-endian: u32 magic 0x504F5244, u32
// version 1, u64 spare, then for places 0..3 four u64 counts each (group 0 support, 1 structure, 2 and 3 unused),
// which only grow. The file is made when missing and never cut short; the counts are read with atomic loads from a
// shared mapping. What the boards counted before this machine started is not this machine's wax: the first look
// is the starting point.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

namespace machinesim {

class DropLink {
public:
    static constexpr std::uint32_t kMagic = 0x504F5244;
    static constexpr std::size_t kPlaces = 4;
    static constexpr std::size_t kGroups = 4;
    static constexpr std::size_t kSize = 16 + kPlaces * kGroups * 8;

    // Throws std::runtime_error when the file cannot be made or mapped.
    explicit DropLink(const std::string& path);
    ~DropLink();
    DropLink(const DropLink&) = delete;
    DropLink& operator=(const DropLink&) = delete;

    // Hands every count that grew since the last look to `use` (place, group, drops). A file that another took the
    // place of (the path now names a new one) is followed, from its counts as they stand.
    void take(const std::function<void(int place, int group, std::uint64_t drops)>& use);

private:
    using Counts = std::array<std::uint64_t, kPlaces * kGroups>;
    void map(int fd);
    void unmap();
    Counts read() const;

    std::string path_;
    std::uint8_t* map_ = nullptr;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Counts last_{};
    unsigned turns_ = 0;
};

} // namespace machinesim
