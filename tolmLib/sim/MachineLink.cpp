/*
 * Follows a record that another process keeps rewriting in a small file. A read first checks
 * whether the last whole record still holds, then reads the file in full, and finally opens the
 * path again in case it names a new file. Open files are shared pointers, so a thread can go on
 * using one after another thread has replaced it. The mutex covers only the members that hold the
 * current file and the remembered record; record reads and futex waits run outside it.
 */
#include "sim/MachineLink.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolm::sim {

namespace {

std::uint32_t u32At(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// pread leaves the descriptor's offset alone, so several threads can read through one descriptor.
// Fewer bytes than asked for count as failure.
bool readAt(int fd, std::size_t offset, std::uint8_t* out, std::size_t bytes)
{
    ssize_t got = 0;
    do
        got = ::pread(fd, out, bytes, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(bytes);
}

} // namespace

// Owns the descriptor from construction on and closes it with the last shared pointer. If mapping
// fails, records can still be read and only waiting is lost.
struct MachineLink::OpenFile {
    OpenFile(int descriptor, const struct stat& info) : fd(descriptor), device(info.st_dev), inode(info.st_ino)
    {
        void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            mapping = static_cast<const std::uint8_t*>(map);
    }
    ~OpenFile()
    {
        if (mapping)
            ::munmap(const_cast<std::uint8_t*>(mapping), kSize);
        ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The sequence word sits at offset 8 of a page-aligned mapping, which gives it the 4-byte
    // alignment a futex needs.
    const std::uint32_t* sequenceWord() const
    {
        return mapping ? reinterpret_cast<const std::uint32_t*>(mapping + 8) : nullptr;
    }

    int fd;
    dev_t device;
    ino_t inode;
    const std::uint8_t* mapping = nullptr;
    std::uint64_t number = 0;
};

MachineLink::MachineLink(std::string path) : path_(std::move(path))
{
}

MachineLink::~MachineLink() = default;

std::shared_ptr<MachineLink::OpenFile> MachineLink::current() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ ? file_ : reopen();
}

// The caller must hold mutex_, since file_ and files_ change here. The same OpenFile comes back
// while device and inode match, so callers can compare pointers to learn whether the path names
// something new.
std::shared_ptr<MachineLink::OpenFile> MachineLink::reopen() const
{
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        file_.reset();
        return nullptr;
    }
    if (file_ && file_->device == named.st_dev && file_->inode == named.st_ino)
        return file_;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file_.reset();
        return nullptr;
    }
    // The path may have been given to another file between stat and open, so the type and identity
    // are taken from the descriptor itself.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        file_.reset();
        return nullptr;
    }
    file_ = std::make_shared<OpenFile>(fd, info);
    // Numbering starts at 1, so a Record with file 0 came from no file.
    file_->number = ++files_;
    return file_;
}

bool MachineLink::readOnce(const OpenFile& file, Record& out) const
{
    std::uint8_t bytes[kSize];
    if (!readAt(file.fd, 0, bytes, kSize) || u32At(bytes) != kMagic)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t before = u32At(bytes + 8);
        std::uint8_t after[4];
        if (!readAt(file.fd, 8, after, 4))
            return false;
        if (before == 0) // made, nothing published yet
            return false;
        // An even count that is the same after the read proves the bytes belong together: 6 then 6
        // is accepted, while 6 then 8, or an odd 7, reads everything again, up to 100 times.
        if ((before & 1u) == 0 && u32At(after) == before) {
            out.sequence = before;
            out.moving = u32At(bytes + 12) != 0;
            out.x = static_cast<std::int64_t>(std::uint64_t(u32At(bytes + 16)) | std::uint64_t(u32At(bytes + 20))
                                                                                     << 32);
            // Levels start at offset 24, four bytes each: index 3, head 2 structure, is at 36.
            for (std::size_t i = 0; i < out.levels.size(); ++i)
                out.levels[i] = static_cast<std::int32_t>(u32At(bytes + 24 + 4 * i));
            out.file = file.number;
            return true;
        }
        if (!readAt(file.fd, 0, bytes, kSize) || u32At(bytes) != kMagic)
            return false;
    }
    return false;
}

bool MachineLink::stillNamed(const OpenFile& file)
{
    struct stat info {};
    return ::fstat(file.fd, &info) == 0 && info.st_nlink > 0;
}

// The lock is released around the file calls and the file is compared again afterwards, because
// another thread may have remembered a different record meanwhile. The remembered count is even
// and not 0, so a write in progress, with its odd count, cannot match it.
std::optional<MachineLink::Record> MachineLink::unchanged(const std::shared_ptr<OpenFile>& file) const
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!file || file != lastFile_)
            return std::nullopt;
    }
    // Named, whole, and its count where it was: nothing was written since (a retirement moves the count too).
    struct stat info {};
    if (::fstat(file->fd, &info) != 0 || info.st_nlink == 0 || info.st_size < static_cast<off_t>(kSize))
        return std::nullopt;
    std::uint8_t word[4];
    if (!readAt(file->fd, 8, word, 4))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    if (file != lastFile_ || u32At(word) != last_.sequence)
        return std::nullopt;
    return last_;
}

void MachineLink::remember(const std::shared_ptr<OpenFile>& file, const Record& record) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastFile_ = file;
    last_ = record;
}

std::optional<MachineLink::Record> MachineLink::read() const
{
    Record record;
    std::shared_ptr<OpenFile> file = current();
    if (const std::optional<Record> same = unchanged(file))
        return same;
    if (file && stillNamed(*file) && readOnce(*file, record)) {
        remember(file, record);
        return record;
    }
    // Retired, removed, cut short, foreign or gone: the path may name another file by now.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::shared_ptr<OpenFile> again = reopen();
        // If the path still names the file that just failed, another read has nothing new to
        // offer. A different file gets one attempt, made after the lock is released.
        if (!again || again == file)
            return std::nullopt;
        file = again;
    }
    if (readOnce(*file, record)) {
        remember(file, record);
        return record;
    }
    return std::nullopt;
}

std::optional<std::int32_t> MachineLink::level(int head, bool structure) const
{
    if (head < 1 || head > 3)
        return std::nullopt;
    const std::optional<Record> record = read();
    if (!record)
        return std::nullopt;
    // Two entries per head, support first: head 2 structure is 2 * 1 + 1 = 3.
    return record->levels[static_cast<std::size_t>(2 * (head - 1) + (structure ? 1 : 0))];
}

std::optional<std::int64_t> MachineLink::xPosition() const
{
    const std::optional<Record> record = read();
    if (!record)
        return std::nullopt;
    return record->x;
}

// Pass the sequence of the record last read: the kernel compares it with the word before sleeping,
// so a change made between that read and this call is not missed. The return does not say why the
// wait ended, so the caller has to read again.
void MachineLink::waitForPublish(std::uint32_t sequence, std::chrono::nanoseconds realLimit) const
{
    // Held through the wait, so that a reader opening another file meanwhile cannot unmap this one's word.
    const std::shared_ptr<OpenFile> file = current();
    if (!file || !file->sequenceWord() || realLimit <= std::chrono::nanoseconds::zero())
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(realLimit);
    timespec timeout{};
    // The relative time-out is split in two: 1.5 s becomes 1 second and 500000000 nanoseconds.
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((realLimit - seconds).count());
    // Shared (not private) futex: the machine simulator wakes it from its own mapping of the same file. A word
    // that already differs, an interruption or a word beyond a shortened file end the wait at once.
    ::syscall(SYS_futex, file->sequenceWord(), FUTEX_WAIT, sequence, &timeout, nullptr, 0);
}

// Uses the file already open and never opens one. The sequence word is left as it is, so woken
// threads find no new record by this alone; the futex is shared, so waiters in other processes on
// the same file wake too.
void MachineLink::wakeWaiters() const
{
    std::shared_ptr<OpenFile> file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file = file_;
    }
    if (file && file->sequenceWord())
        ::syscall(SYS_futex, file->sequenceWord(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace tolm::sim
