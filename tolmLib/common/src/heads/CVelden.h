#pragma once
// Velden heads (1236 jets): a Quarlin with a wider jet array and a smaller write buffer.

#include "heads/CQuarlin.h"

namespace tolm {

class CVelden : public CQuarlin {
public:
    explicit CVelden(CTolm* board);
};

} // namespace tolm
