/*
 * Picks the head class for the family code given; an unknown code yields null, so the caller must
 * test the result before using it.
 */
#include "heads/HeadFactory.h"

#include "board/CTolm.h"
#include "heads/CBrantor.h"
#include "heads/CQuarlin.h"
#include "heads/CVelden.h"

namespace tolm {

std::unique_ptr<BoardHead> createHead(std::int32_t headType, CTolm* board)
{
    switch (headType) {
    case kHeadBrantor: return std::make_unique<CBrantor>(board);
    case kHeadQuarlin: return std::make_unique<CQuarlin>(board);
    case kHeadVelden: return std::make_unique<CVelden>(board);
    default: return nullptr;
    }
}

} // namespace tolm
