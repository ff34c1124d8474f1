#pragma once
// The board simulator's side of the link to the machine simulator: a small memory-mapped file the machine keeps
// (its head wax levels and X), read here without a lock through its sequence counter (odd while being written).
//
// Layout, 48 bytes, little-endian: u32 magic 0x4B4E4C42, u32 version 1, u32 sequence, u32 X moving, i64 X,
// six i32 levels (head 1 support, head 1 structure, head 2 support, ..., head 3 structure).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tolm::sim {

class MachineLink {
public:
    explicit MachineLink(std::string path) : path_(std::move(path)) {}
    ~MachineLink();
    MachineLink(const MachineLink&) = delete;
    MachineLink& operator=(const MachineLink&) = delete;

    // A head's support (false) or structure (true) level; nothing while the file is missing or not a link file.
    std::optional<std::int32_t> level(int head, bool structure) const;
    // The machine's X position in counts; nothing while the file is missing or not a link file.
    std::optional<std::int64_t> xPosition() const;

private:
    const std::uint8_t* mapped() const;
    // `bytes` bytes at `offset`, read whole between two equal even sequence counts.
    bool readConsistent(std::size_t offset, std::uint8_t* out, std::size_t bytes) const;

    std::string path_;
    mutable std::mutex mapMutex_;
    mutable const std::uint8_t* map_ = nullptr;
};

} // namespace tolm::sim
