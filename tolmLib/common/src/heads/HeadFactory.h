#pragma once
// Which head family a board reports, and the head object for it.

#include "board/BoardHead.h"

#include <cstdint>
#include <memory>

namespace tolm {

// A HeadMaker: the family's head for a board, null for a board without a known family.
std::unique_ptr<BoardHead> createHead(std::int32_t headType, CTolm* board);

} // namespace tolm
