#include "heads/CVelden.h"

#include "board/CTolm.h"
#include "headNv/models/CVeldenNv.h"

namespace tolm {

CVelden::CVelden(CTolm* owner) : CQuarlin(owner)
{
    familyCode = kHeadVelden;
    jetCount = 1236;
    minWaveClocks = 261;
    nv = std::make_unique<CVeldenNv>();
}

} // namespace tolm
