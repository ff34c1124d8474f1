#include "heads/HeadNvPort.h"

#include "heads/CHead.h"

namespace tolm {

std::int32_t HeadNvPort::readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count)
{
    return head_.readHeadHcd(buffer, offset, count);
}

std::int32_t HeadNvPort::readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count)
{
    return head_.readHeadNvram(buffer, address, count);
}

void HeadNvPort::setStrobeLatency(std::int32_t latency)
{
    // The families without a latency of their own answer tolmNotApplicable; the model has nothing to do with it.
    head_.setStrobeLatency(latency);
}

} // namespace tolm
