#include "sim/MachineLink.h"

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolm::sim {

namespace {

constexpr std::size_t kSize = 48;
constexpr std::uint32_t kMagic = 0x4B4E4C42;

std::uint32_t u32At(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// One aligned little-endian word of the link as it lies in memory, read as a whole with acquire order: the
// writer is another process, and the sequence check below needs the word reads kept between its two reads of the
// counter (a fence would do the same, but the thread checker cannot follow fences).
void loadWord(const std::uint8_t* p, std::uint8_t* out)
{
    const std::uint32_t word = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(p), __ATOMIC_ACQUIRE);
    std::memcpy(out, &word, 4);
}

std::uint32_t loadU32(const std::uint8_t* p)
{
    std::uint8_t bytes[4];
    loadWord(p, bytes);
    return u32At(bytes);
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
    // Every field of the link is whole aligned words.
    if (offset % 4 != 0 || bytes % 4 != 0 || offset + bytes > kSize)
        return false;
    const std::uint8_t* map = mapped();
    if (!map || loadU32(map) != kMagic)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t before = loadU32(map + 8);
        for (std::size_t i = 0; i < bytes; i += 4)
            loadWord(map + offset + i, out + i);
        if ((before & 1u) == 0 && loadU32(map + 8) == before)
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
