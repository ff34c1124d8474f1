#pragma once
// The console's view of one head position. The console owns 16; Head n belongs to board n once mapped.
// This first form carries the mapping and the identity; the command families add their operations.

#include "tolmapi.h"

#include <cstdint>

namespace tolm::console {

class Head {
public:
    Head() = default;
    virtual ~Head() = default;
    Head(const Head&) = delete;
    Head& operator=(const Head&) = delete;

    bool isMapped() const { return tolmNum >= 1; }

    // Points *text at the head's serial number after refreshing the cached misc information; an unmapped
    // head prints the not-mapped error and leaves *text alone.
    void getSerialNumber(char** text);

    std::int32_t tolmNum = -99;   // board number 1..16; below 1 means not mapped
    std::int32_t headPos = -99;
    std::int32_t printBar = -99;
    HeadMiscInfo miscInfo{};

private:
    bool refreshMiscInfo(const char* caller);
};

// Prints "<operation>:error..............tolm not mapped for this head".
void printNotMapped(const char* operation);

} // namespace tolm::console
