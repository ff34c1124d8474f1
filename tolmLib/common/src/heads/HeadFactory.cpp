#include "heads/HeadFactory.h"

#include "board/CTolm.h"
#include "heads/CBrantor.h"
#include "heads/CQuarlin.h"
#include "heads/CVelden.h"

namespace tolm {

std::int32_t headTypeFromCode(std::uint32_t typeCode)
{
    switch (typeCode) {
    case 0:
    case 0x11223344: return kHeadBrantor;
    case 1: return kHeadQuarlin;
    case 2: return kHeadVelden;
    default: return kHeadNone;
    }
}

std::unique_ptr<CHead> createHead(std::int32_t headType, CTolm* board)
{
    switch (headType) {
    case kHeadBrantor: return std::make_unique<CBrantor>(board);
    case kHeadQuarlin: return std::make_unique<CQuarlin>(board);
    case kHeadVelden: return std::make_unique<CVelden>(board);
    default: return nullptr;
    }
}

} // namespace tolm
