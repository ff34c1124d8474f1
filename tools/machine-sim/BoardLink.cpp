#include "BoardLink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace machinesim {

namespace {
// Fields are stored as whole aligned little-endian words with release order, so a reader in another process that
// checks the sequence counter around its reads never takes a half-written record (a fence would do the same, but
// the thread checker cannot follow fences).
void putWord(std::uint8_t* at, std::uint32_t value)
{
    std::uint8_t bytes[4];
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(at), word, __ATOMIC_RELEASE);
}

template <class T>
void put(std::uint8_t* at, T value)
{
    static_assert(sizeof(T) % 4 == 0);
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); i += 4)
        putWord(at + i, static_cast<std::uint32_t>(bits >> (8 * i)));
}

std::runtime_error failure(const std::string& path, int error)
{
    return std::runtime_error("board link " + path + ": " + std::strerror(error));
}

void wakeReaders(std::uint8_t* map)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(map + 8), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Marks the link file that `fd` holds as retired and wakes its readers, so that they open the path again. Left
// alone when it is no link file of full size (writing beyond its end would fault).
void retire(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(BoardLink::kSize))
        return;
    void* map = ::mmap(nullptr, BoardLink::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return;
    auto* bytes = static_cast<std::uint8_t*>(map);
    put<std::uint32_t>(bytes, BoardLink::kRetiredMagic);
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, bytes + 8, 4);
    put<std::uint32_t>(bytes + 8, (sequence | 1u) + 1u); // a new even count: waiters see a change
    wakeReaders(bytes);
    ::munmap(map, BoardLink::kSize);
}
} // namespace

BoardLink::BoardLink(const std::string& path)
{
    // The new file is made whole beside the old one and then renamed over it: the old file keeps its size for
    // the readers that still have it open.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failure(fresh, errno);
    void* map = MAP_FAILED;
    if (::ftruncate(fd, kSize) == 0)
        map = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        ::unlink(fresh.c_str());
        throw failure(path, error);
    }
    map_ = static_cast<std::uint8_t*>(map);
    put<std::uint32_t>(map_, kMagic);
    put<std::uint32_t>(map_ + 4, kVersion);

    const int old = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        if (old >= 0)
            ::close(old);
        ::unlink(fresh.c_str());
        ::munmap(map_, kSize);
        throw failure(path, renameError);
    }
    if (old >= 0) {
        retire(old);
        ::close(old);
    }
}

BoardLink::~BoardLink()
{
    ::munmap(map_, kSize);
}

void BoardLink::publish(std::int64_t x, bool moving, const std::array<std::int32_t, 6>& levels)
{
    // The machine publishes on every turn of its loop; readers are woken only for news.
    const Published record{x, moving, levels};
    if (last_ == record)
        return;
    last_ = record;
    put<std::uint32_t>(map_ + 8, ++sequence_); // odd: being written
    put<std::uint32_t>(map_ + 12, moving ? 1u : 0u);
    put<std::int64_t>(map_ + 16, x);
    for (std::size_t i = 0; i < levels.size(); ++i)
        put<std::int32_t>(map_ + 24 + 4 * i, levels[i]);
    put<std::uint32_t>(map_ + 8, ++sequence_); // even: complete
    wakeReaders(map_);
}

} // namespace machinesim
