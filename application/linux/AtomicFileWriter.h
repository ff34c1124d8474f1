#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a new temporary file in the same folder,
// reach the disk, and the temporary file is then renamed over the target. A reader sees the old file or the new
// one, never a mix, also after a power cut. The rename replaces a symbolic link at the target instead of writing
// through it.

#include <cstddef>
#include <string>

namespace merrow {

enum class FileAccess {
    // Keeps the mode of the file it replaces; a new file gets the usual mode (0666 less the umask).
    Usual,
    // Readable and writable by the owner only (0600), whatever the old file had.
    OwnerOnly,
};

enum class Durability {
    // The bytes reach the disk before the call returns.
    SyncNow,
    // The file is whole and in place when the call returns (readers see the old file or the new one); its trip to
    // the disk is done by a thread of its own, so that a caller that must not wait for the disk (the screen's
    // thread) does not. For files that can be made again from another (a model's ini text, taken out of the
    // model before every use).
    SyncLater,
};

struct AtomicWriteResult {
    int error = 0;             // 0 on success, else the errno value of the step that failed
    bool createFailed = false; // the temporary file could not be created (no folder, no right to write there)
    bool ok() const { return error == 0; }
};

// Nothing is left behind on failure, and the old file stays as it was.
AtomicWriteResult writeFileAtomically(const std::string& path, const char* data, std::size_t length,
                                      FileAccess access = FileAccess::Usual,
                                      Durability durability = Durability::SyncNow);

// Waits until every file written with Durability::SyncLater so far has reached the disk.
void waitForLaterSyncs();
// Test hook: called on the syncing thread with each file it has synced (nullptr: none).
void setLaterSyncObserver(void (*observer)(const std::string& path));

} // namespace merrow
