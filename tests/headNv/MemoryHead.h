#pragma once
// Head memory held in a buffer, as the simulated head keeps it: the calibration image from the first byte (head
// word 2048), anything behind it (the disabled-jet partition) at its own address; bytes past the end read as 0.

#include "headNv/models/HeadNvAccess.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tolm::test {

class MemoryHead : public HeadNvAccess {
public:
    explicit MemoryHead(std::vector<std::uint8_t> memory) : memory_(std::move(memory)) {}
    std::int32_t readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override
    {
        for (std::uint32_t i = 0; i < count; ++i)
            buffer[i] = byteAt(static_cast<std::size_t>(offset) + i);
        return 0;
    }
    std::int32_t readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) override
    {
        for (std::int32_t i = 0; i < count; ++i)
            buffer[i] = byteAt(address + static_cast<std::size_t>(i) - 2048);
        return 0;
    }
    void setStrobeLatency(std::int32_t) override {}

private:
    std::uint8_t byteAt(std::size_t at) const { return at < memory_.size() ? memory_[at] : 0; }
    std::vector<std::uint8_t> memory_;
};

} // namespace tolm::test
