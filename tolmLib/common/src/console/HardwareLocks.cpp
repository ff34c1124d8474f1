/*
 * Holds the locks as function-local statics, so they exist from first use; slot 0 serves
 * out-of-range board numbers.
 */
#include "console/HardwareLocks.h"

#include <array>

namespace tolm::console {

std::shared_mutex& hardwareLock()
{
    static std::shared_mutex lock;
    return lock;
}

std::mutex& headModelLock(int tolmNum)
{
    static std::array<std::mutex, 17> locks;
    return locks[(tolmNum >= 1 && tolmNum <= 16) ? static_cast<std::size_t>(tolmNum) : 0];
}

} // namespace tolm::console
