#include "BoardLink.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace machinesim {

namespace {

// The thread checker refuses fences (and cannot see the other process that shares the file anyway); in its builds a
// compiler barrier stands in, which is all a release fence amounts to on x86.
inline void linkFence()
{
#if defined(__SANITIZE_THREAD__)
    std::atomic_signal_fence(std::memory_order_release);
#else
    std::atomic_thread_fence(std::memory_order_release);
#endif
}

template <class T>
void put(std::uint8_t* at, T value)
{
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
} // namespace

BoardLink::BoardLink(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("board link " + path + ": " + std::strerror(errno));
    if (::ftruncate(fd, kSize) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("board link " + path + ": " + std::strerror(error));
    }
    void* map = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        throw std::runtime_error("board link " + path + ": " + std::strerror(errno));
    map_ = static_cast<std::uint8_t*>(map);
    put<std::uint32_t>(map_, kMagic);
    put<std::uint32_t>(map_ + 4, kVersion);
}

BoardLink::~BoardLink()
{
    ::munmap(map_, kSize);
}

void BoardLink::publish(std::int64_t x, bool moving, const std::array<std::int32_t, 6>& levels)
{
    put<std::uint32_t>(map_ + 8, ++sequence_); // odd: being written
    linkFence();
    put<std::uint32_t>(map_ + 12, moving ? 1u : 0u);
    put<std::int64_t>(map_ + 16, x);
    for (std::size_t i = 0; i < levels.size(); ++i)
        put<std::int32_t>(map_ + 24 + 4 * i, levels[i]);
    linkFence();
    put<std::uint32_t>(map_ + 8, ++sequence_); // even: complete
}

} // namespace machinesim
