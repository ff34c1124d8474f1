#pragma once
// What a board needs of the head it carries: its jet count, its grey-scale mode, clearing its latched faults,
// and the end of the board's transfer. The board owns its head through this and knows no head family; the
// heads floor implements it and makes the head when the board is detected.

#include "tolmapi.h"

#include <cstdint>
#include <memory>

namespace tolm {

class CTolm;

class BoardHead {
public:
    virtual ~BoardHead() = default;
    virtual std::int32_t getNumJets() const = 0;
    virtual std::int32_t isGrayscaleMode() const = 0;
    virtual TolmStatus clearLatchedFaults() = 0;
    // The board's transfer has ended: the head is done with the images it printed.
    virtual void transferEnded() = 0;
};

// Makes the head object of a family (HeadType) for a board; null for a family without one.
using HeadMaker = std::unique_ptr<BoardHead> (*)(std::int32_t headType, CTolm* board);

} // namespace tolm
