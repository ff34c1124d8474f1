#include "DropLink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machinesim {

namespace {
int openLink(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}
} // namespace

DropLink::DropLink(const std::string& path) : path_(path)
{
    const int fd = openLink(path_);
    if (fd < 0)
        throw std::runtime_error("drop link " + path_ + ": " + std::strerror(errno));
    map(fd);
    ::close(fd);
    if (!map_)
        throw std::runtime_error("drop link " + path_ + ": cannot map it");
    last_ = read();
}

DropLink::~DropLink()
{
    unmap();
}

void DropLink::map(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // Grown when short, never cut: the boards map it too.
    if (info.st_size < static_cast<off_t>(kSize) && ::ftruncate(fd, static_cast<off_t>(kSize)) != 0)
        return;
    void* map = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return;
    map_ = static_cast<std::uint8_t*>(map);
    device_ = info.st_dev;
    inode_ = info.st_ino;
}

void DropLink::unmap()
{
    if (map_)
        ::munmap(map_, kSize);
    map_ = nullptr;
}

DropLink::Counts DropLink::read() const
{
    Counts counts{};
    if (!map_ || __atomic_load_n(reinterpret_cast<const std::uint32_t*>(map_), __ATOMIC_ACQUIRE) != kMagic)
        return counts;
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = __atomic_load_n(reinterpret_cast<const std::uint64_t*>(map_ + 16 + 8 * i), __ATOMIC_ACQUIRE);
    return counts;
}

void DropLink::take(const std::function<void(int place, int group, std::uint64_t drops)>& use)
{
    // Now and then, whether the path still names the mapped file (one stat in a few hundred turns of the loop).
    if (++turns_ % 256 == 0) {
        struct stat named {};
        if (::stat(path_.c_str(), &named) == 0 && (named.st_dev != device_ || named.st_ino != inode_)) {
            const int fd = openLink(path_);
            if (fd >= 0) {
                unmap();
                map(fd);
                ::close(fd);
                last_ = read();
                return;
            }
        }
    }
    const Counts now = read();
    for (std::size_t i = 0; i < now.size(); ++i) {
        // A count that went back belongs to another file's history: it is the new starting point.
        if (now[i] > last_[i])
            use(static_cast<int>(i / kGroups), static_cast<int>(i % kGroups), now[i] - last_[i]);
        last_[i] = now[i];
    }
}

} // namespace machinesim
