#pragma once
// What a family memory class needs of its head: reading the calibration image and raw head memory, and the
// strobe latency that follows the grey-scale mode. The head objects implement it; tests use a fake.

#include <cstdint>

namespace tolm {

class HeadNvAccess {
public:
    virtual ~HeadNvAccess() = default;
    // Bytes of the calibration image from offset; answers 0 on success, else the board's error status.
    virtual std::int32_t readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) = 0;
    // Bytes of head memory from a head word address; answers 0 on success, else the board's error status.
    virtual std::int32_t readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) = 0;
    virtual void setStrobeLatency(std::int32_t latency) = 0;
};

} // namespace tolm
