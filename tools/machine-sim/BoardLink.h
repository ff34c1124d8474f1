#pragma once
// The machine's side of the link to the simulated head boards: a small memory-mapped file that the board
// simulator reads (key machineLink) so that the boards' wax levels follow the heads' levels here.
//
// Layout, 48 bytes, little-endian: u32 magic 0x4B4E4C42 ("BLNK"), u32 version 1, u32 sequence (odd while written),
// u32 X moving (0/1), i64 X position in counts, six i32 levels: head 1 support, head 1 structure, head 2 support,
// head 2 structure, head 3 support, head 3 structure.

#include <array>
#include <cstdint>
#include <string>

namespace machinesim {

class BoardLink {
public:
    static constexpr std::uint32_t kMagic = 0x4B4E4C42;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kSize = 48;

    // Creates (or replaces) the file. Throws std::runtime_error when it cannot.
    explicit BoardLink(const std::string& path);
    ~BoardLink();
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    void publish(std::int64_t x, bool moving, const std::array<std::int32_t, 6>& levels);

private:
    std::uint8_t* map_ = nullptr;
    std::uint32_t sequence_ = 0;
};

} // namespace machinesim
