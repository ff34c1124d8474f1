/*
 * Replaces whole files by writing a temporary sibling and renaming it over the target, and takes
 * renamed files to the disk either at once or on a background thread. writeFileAtomically runs in
 * a fixed order: create, write, set the mode, sync, close, rename; the first failing step sets the
 * error and the temporary file is unlinked. With SyncLater the path goes to the LaterSyncs queue
 * after the rename, whose thread syncs the file and then its folder.
 */
#include "linux/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrow {

namespace {

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file sits in the target's own folder because rename() cannot cross file systems.
// The process id and the serial keep names of different processes and calls apart: the first call
// for "a/b.ini" in process 42 gives "a/.b.ini.tmp-42-0".
std::string temporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

// Returns 0 or an errno value. write() may take fewer bytes than asked, so the loop goes on from
// where it stopped.
int writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int applyAccess(int fd, const std::string& path, FileAccess access)
{
    mode_t mode = 0;
    if (access == FileAccess::OwnerOnly) {
        mode = S_IRUSR | S_IWUSR;
    } else {
        struct stat old {};
        if (::stat(path.c_str(), &old) != 0)
            return 0; // a new file: the mode of creation (0666 less the umask) stands
        // Keeps the permission bits with set-id and sticky, and drops the file type bits that
        // st_mode also holds.
        mode = old.st_mode & 07777;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// A rename is an entry in the folder, so the folder needs its own sync to survive a power cut.
// Failures are not reported, since the new file is already in place.
void syncFolder(const std::string& path)
{
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return; // replaced or removed meanwhile: whoever did that has its own sync
    ::fsync(fd);
    ::close(fd);
    syncFolder(path);
}

std::atomic<void (*)(const std::string&)> laterSyncObserver{nullptr};

// The one thread that takes files written with Durability::SyncLater to the disk, in the order written. It ends
// with the process's statics, after the files queued until then are synced.
class LaterSyncs {
public:
    static LaterSyncs& instance()
    {
        static LaterSyncs syncs;
        return syncs;
    }
    ~LaterSyncs()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void add(std::string path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(path));
        ++queued_;
        // The thread starts with the first file; run() needs mutex_ and so waits until add() has
        // let go of it.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        changed_.notify_all();
    }
    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts only files queued before this call, so later additions cannot prolong the wait.
        // Without a started thread nothing was queued and the wait ends at once.
        const std::uint64_t target = queued_;
        changed_.wait(lock, [&] { return synced_ >= target || !thread_.joinable(); });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // An empty queue here means stop_ is set. With files left, the loop goes on after
            // stop_ until all are synced.
            if (queue_.empty())
                return;
            const std::string path = std::move(queue_.front());
            queue_.pop_front();
            // The disk work runs unlocked, so that add() does not wait for it.
            lock.unlock();
            syncFile(path);
            if (auto observer = laterSyncObserver.load())
                observer(path);
            lock.lock();
            // Counted after the observer has run, so waitForAll() returns only when the observer
            // has seen the file too.
            ++synced_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t synced_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

void waitForLaterSyncs()
{
    LaterSyncs::instance().waitForAll();
}

void setLaterSyncObserver(void (*observer)(const std::string& path))
{
    laterSyncObserver = observer;
}

AtomicWriteResult writeFileAtomically(const std::string& path, const char* data, std::size_t length, FileAccess access,
                                      Durability durability)
{
    if (path.empty())
        return {ENOENT, true};
    std::string temporary;
    int fd = -1;
    // Only a name already in use is tried again, with the next serial; other errors end the call
    // at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(path);
        // Created private first, so the content is never readable by others before the mode is settled.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    access == FileAccess::OwnerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return {errno, true};
    }
    if (fd < 0)
        return {EEXIST, true};

    int error = writeAll(fd, data, length);
    if (!error)
        error = applyAccess(fd, path, access);
    if (!error && durability == Durability::SyncNow && ::fsync(fd) != 0)
        error = errno;
    // close() can report a late write error, so it counts as a failure before the rename; an
    // earlier error is kept.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return {error, false};
    }
    if (durability == Durability::SyncLater)
        LaterSyncs::instance().add(path);
    else
        syncFolder(path);
    return {};
}

} // namespace merrow
