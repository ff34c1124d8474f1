#pragma once
// Velden heads (1236 jets): a Quarlin with a wider jet array, its own wave clock count, and an ink-level sense
// on the model's second standalone table whose resolution the processor counts in 512ths.

#include "heads/CQuarlin.h"

namespace tolm {

class CVelden : public CQuarlin {
public:
    explicit CVelden(CTolm* board);

protected:
    float inkSenseResolutionScale() const override { return 512.0F; }
};

} // namespace tolm
