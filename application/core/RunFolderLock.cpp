#include "core/RunFolderLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Room for any pid as text.
constexpr int kPidTextBytes = 32;

QString holderPid(int fd)
{
    char text[kPidTextBytes] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    const QString pid = got > 0 ? QString::fromLatin1(text, int(got)).trimmed() : QString();
    return pid.isEmpty() ? QStringLiteral("unknown") : pid;
}

} // namespace

RunFolderLock::RunFolderLock(const QString& lockFile)
{
    // Written in place, not through the atomic writer: the lock belongs to the file's inode, which a replacement
    // would leave behind.
    fd_ = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        refused_ =
            QStringLiteral("%1 cannot be opened: %2").arg(lockFile, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        refused_ =
            error == EWOULDBLOCK
                ? QStringLiteral("another printer (pid %1) runs on this folder").arg(holderPid(fd_))
                : QStringLiteral("%1 cannot be locked: %2").arg(lockFile, QString::fromLocal8Bit(std::strerror(error)));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The pid is only told to a second printer; a lock whose pid could not be written still holds.
    if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        ::ftruncate(fd_, 0);
}

RunFolderLock::~RunFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}
