#include "sim/MachineLink.h"

#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolm::sim {

namespace {

// The thread checker refuses fences (and cannot see the other process that shares the file anyway); in its builds a
// compiler barrier stands in, which is all an acquire fence amounts to on x86.
inline void linkFence()
{
#if defined(__SANITIZE_THREAD__)
    std::atomic_signal_fence(std::memory_order_acquire);
#else
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

constexpr std::size_t kSize = 48;
constexpr std::uint32_t kMagic = 0x4B4E4C42;

std::uint32_t u32At(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint32_t volatileU32(const std::uint8_t* p)
{
    std::uint8_t copy[4];
    for (int i = 0; i < 4; ++i)
        copy[i] = static_cast<const volatile std::uint8_t*>(p)[i];
    return u32At(copy);
}
} // namespace

MachineLink::~MachineLink()
{
    if (map_)
        ::munmap(const_cast<std::uint8_t*>(map_), kSize);
}

const std::uint8_t* MachineLink::mapped() const
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    if (map_)
        return map_;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(kSize))
        map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return nullptr;
    map_ = static_cast<const std::uint8_t*>(map);
    return map_;
}

bool MachineLink::readConsistent(std::size_t offset, std::uint8_t* out, std::size_t bytes) const
{
    const std::uint8_t* map = mapped();
    if (!map || volatileU32(map) != kMagic)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t before = volatileU32(map + 8);
        linkFence();
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<const volatile std::uint8_t*>(map)[offset + i];
        linkFence();
        if ((before & 1u) == 0 && volatileU32(map + 8) == before)
            return true;
    }
    return false;
}

std::optional<std::int32_t> MachineLink::level(int head, bool structure) const
{
    if (head < 1 || head > 3)
        return std::nullopt;
    std::uint8_t bytes[4];
    if (!readConsistent(24 + 4 * static_cast<std::size_t>(2 * (head - 1) + (structure ? 1 : 0)), bytes, 4))
        return std::nullopt;
    return static_cast<std::int32_t>(u32At(bytes));
}

std::optional<std::int64_t> MachineLink::xPosition() const
{
    std::uint8_t bytes[8];
    if (!readConsistent(16, bytes, 8))
        return std::nullopt;
    return static_cast<std::int64_t>(std::uint64_t(u32At(bytes)) | std::uint64_t(u32At(bytes + 4)) << 32);
}

} // namespace tolm::sim
