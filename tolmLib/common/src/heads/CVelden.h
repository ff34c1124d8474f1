#pragma once
// Velden heads (1236 jets): a Quarlin with a wider jet array. Its own heater, ink-level-sense and wave-clock
// details come with its family work; until then it behaves as a Quarlin with its own jet and clock counts.

#include "heads/CQuarlin.h"

namespace tolm {

class CVelden : public CQuarlin {
public:
    explicit CVelden(CTolm* board);
};

} // namespace tolm
