#include "linux/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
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

std::string temporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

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
        mode = old.st_mode & 07777;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

void syncFolder(const std::string& path)
{
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicWriteResult writeFileAtomically(const std::string& path, const char* data, std::size_t length,
                                      FileAccess access)
{
    if (path.empty())
        return {ENOENT, true};
    std::string temporary;
    int fd = -1;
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
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return {error, false};
    }
    syncFolder(path);
    return {};
}

} // namespace merrow
