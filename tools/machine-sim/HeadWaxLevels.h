#pragma once
// The wax in the three heads: a support and a structure level per head. A head filling brings a level up to full;
// every print sweep uses a little of each.

#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class HeadWaxLevels {
public:
    enum Wax { Support, Structure };
    static constexpr int kHeads = 3;

    HeadWaxLevels();
    void registerVariables(VariableTable& table);

    // A blocked head takes no wax: its filling runs its time but leaves the level where it was.
    void fill(int head, Wax wax)
    {
        if (!blocked_[head - 1][wax])
            level_[head - 1][wax] = full_;
    }
    void useForSweep();
    std::int64_t level(int head, Wax wax) const { return level_[head - 1][wax]; }

private:
    std::int64_t full_ = 50000;
    std::int64_t usePerSweep_ = 100;
    std::int64_t level_[kHeads][2];
    bool blocked_[kHeads][2] = {};
};

} // namespace machinesim
