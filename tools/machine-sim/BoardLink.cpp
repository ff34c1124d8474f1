#include "BoardLink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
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
    put<std::uint32_t>(map_ + 12, moving ? 1u : 0u);
    put<std::int64_t>(map_ + 16, x);
    for (std::size_t i = 0; i < levels.size(); ++i)
        put<std::int32_t>(map_ + 24 + 4 * i, levels[i]);
    put<std::uint32_t>(map_ + 8, ++sequence_); // even: complete
}

} // namespace machinesim
