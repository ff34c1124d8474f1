#pragma once
// How a head's memory model reaches the head: the calibration image and raw head memory through the head's own
// family operations, and the strobe latency that follows a grey-scale change.

#include "headNv/models/HeadNvAccess.h"

namespace tolm {

class CHead;

class HeadNvPort final : public HeadNvAccess {
public:
    explicit HeadNvPort(CHead& head) : head_(head) {}

    std::int32_t readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;
    std::int32_t readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) override;
    void setStrobeLatency(std::int32_t latency) override;

private:
    CHead& head_;
};

} // namespace tolm
