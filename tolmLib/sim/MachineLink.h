#pragma once
// The board simulator's side of the link to the machine simulator: a small file the machine keeps (its head wax
// levels and X), read here without a lock through its sequence counter (odd while being written).
//
// Layout, 48 bytes, little-endian: u32 magic 0x4B4E4C42, u32 version 1, u32 sequence, u32 X moving, i64 X,
// six i32 levels (head 1 support, head 1 structure, head 2 support, ..., head 3 structure).
//
// The record is read with pread, never through a mapping: a file cut short under a mapping would kill this
// process with SIGBUS, while a short read is only a missing record. A machine that starts again puts a new file in
// the old one's place and marks the old one retired (magic 0x44525452); a reader that finds its file retired,
// foreign, short or removed opens the path again and so follows the new machine. The sequence word is also a futex the
// machine wakes after each change, so a waiter sleeps until the machine has something new to say.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tolm::sim {

class MachineLink {
public:
    static constexpr std::uint32_t kMagic = 0x4B4E4C42;
    static constexpr std::uint32_t kRetiredMagic = 0x44525452;
    static constexpr std::size_t kSize = 48;

    struct Record {
        std::uint32_t sequence = 0;
        bool moving = false;
        std::int64_t x = 0;
        std::array<std::int32_t, 6> levels{};
        // Counts the files this link has followed: a new one is a new machine, whose X has no relation to the
        // last one's.
        std::uint64_t file = 0;
    };

    explicit MachineLink(std::string path);
    ~MachineLink();
    MachineLink(const MachineLink&) = delete;
    MachineLink& operator=(const MachineLink&) = delete;

    // The whole record, read between two equal even sequence counts; nothing while the file is missing, short,
    // not a link file, not yet published (sequence 0), or being written for too long.
    std::optional<Record> read() const;
    // A head's support (false) or structure (true) level.
    std::optional<std::int32_t> level(int head, bool structure) const;
    // The machine's X position in counts.
    std::optional<std::int64_t> xPosition() const;

    // Sleeps until the machine publishes a record after `sequence`, wakeWaiters() is called, or `realLimit` of
    // real time has passed (the machine is another process on a clock of its own). Returns at once when there
    // is no file to wait on.
    void waitForPublish(std::uint32_t sequence, std::chrono::nanoseconds realLimit) const;
    // Ends the waits of waitForPublish.
    void wakeWaiters() const;

private:
    // The open file: its descriptor for reads and a read-only mapping whose only use is the futex on the
    // sequence word (the kernel answers a futex beyond the end of a file with an error, not a signal).
    struct OpenFile;

    bool readOnce(const OpenFile& file, Record& out) const;
    // False once the file has been removed (a machine that found none to retire made a new one).
    static bool stillNamed(const OpenFile& file);
    std::shared_ptr<OpenFile> current() const;
    // Opens the path again unless it still names the file already open.
    std::shared_ptr<OpenFile> reopen() const;

    // The last whole record and the file it came from: a read whose file still has its name, its size and the
    // same even sequence count answers it again instead of reading the whole record twice.
    std::optional<Record> unchanged(const std::shared_ptr<OpenFile>& file) const;
    void remember(const std::shared_ptr<OpenFile>& file, const Record& record) const;

    std::string path_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<OpenFile> file_;
    mutable std::uint64_t files_ = 0;
    mutable std::shared_ptr<OpenFile> lastFile_;
    mutable Record last_;
};

} // namespace tolm::sim
