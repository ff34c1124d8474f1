/*
 * Holds one atomic word of skip bits for the process and tests it, printing a line when the bit is
 * set.
 */
#include "heads/ProvisionMask.h"

#include <cstdio>

namespace tolm {

std::atomic<std::uint32_t>& provisionMask()
{
    static std::atomic<std::uint32_t> mask{0};
    return mask;
}

bool provisionSkips(ProvisionSkip bit, const char* operation)
{
    if ((provisionMask().load() & bit) == 0)
        return false;
    std::printf("%s()............skipping operation.\n", operation);
    return true;
}

} // namespace tolm
