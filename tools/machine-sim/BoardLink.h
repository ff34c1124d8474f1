#pragma once
// The machine's side of the link to the simulated head boards: a small memory-mapped file that the board
// simulator reads (key machineLink) so that the boards' wax levels follow the heads' levels here.
//
// Layout, 48 bytes, little-endian: u32 magic 0x4B4E4C42 ("BLNK"), u32 version 1, u32 sequence (odd while written),
// u32 X moving (0/1), i64 X position in counts, six i32 levels: head 1 support, head 1 structure, head 2 support,
// head 2 structure, head 3 support, head 3 structure.
//
// The boards keep the file open while this machine runs and may outlive it: a machine started again never cuts the
// old file short (a reader's mapping of it would fault), it puts a new file in its place and marks the old one
// retired (magic 0x44525452), which sends the readers to the new one. The sequence word doubles as a futex woken
// after each change, so the readers need not poll.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace machinesim {

class BoardLink {
public:
    static constexpr std::uint32_t kMagic = 0x4B4E4C42;
    static constexpr std::uint32_t kRetiredMagic = 0x44525452;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kSize = 48;

    // Creates the file, or replaces it with a new one and retires the old. Throws std::runtime_error when it cannot.
    explicit BoardLink(const std::string& path);
    ~BoardLink();
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    // Writes the record and wakes its readers; a record equal to the last one is not written again.
    void publish(std::int64_t x, bool moving, const std::array<std::int32_t, 6>& levels);

private:
    struct Published {
        std::int64_t x;
        bool moving;
        std::array<std::int32_t, 6> levels;
        bool operator==(const Published&) const = default;
    };

    std::uint8_t* map_ = nullptr;
    std::uint32_t sequence_ = 0;
    std::optional<Published> last_;
};

} // namespace machinesim
