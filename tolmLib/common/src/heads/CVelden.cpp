#include "heads/CVelden.h"

#include "board/CTolm.h"

namespace tolm {

CVelden::CVelden(CTolm* owner) : CQuarlin(owner)
{
    familyCode = kHeadVelden;
    jetCount = 1236;
    minWaveClocks = 261;
}

} // namespace tolm
