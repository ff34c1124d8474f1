#pragma once
// The wax in the three heads: a support and a structure level per head. A head filling brings a level up to full,
// or, with a filling amount set, adds that amount up to full (what the head holds). The heads use wax as they
// print: a fixed amount of each level per print sweep, or, when the boards' drops are linked (--dot-link), the
// drops each head fired of each wax times the mass of a drop. With drops, a level counts milligrams.

#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class HeadWaxLevels {
public:
    enum Wax { Support, Structure };
    static constexpr int kHeads = 3;
    static constexpr std::int64_t kNanogramsPerLevel = 1000000; // a level counts milligrams when drops are used

    HeadWaxLevels();
    void registerVariables(VariableTable& table);

    // A blocked head takes no wax: its filling runs its time but leaves the level where it was.
    void fill(int head, Wax wax);
    void useForSweep();
    // The head fired `drops` drops of the wax.
    void useDrops(int head, Wax wax, std::uint64_t drops);
    void setUsePerSweep(std::int64_t use) { usePerSweep_ = use; }
    std::int64_t level(int head, Wax wax) const { return level_[head - 1][wax]; }

private:
    std::int64_t full_ = 50000;
    std::int64_t fillAmount_ = 0; // 0: a filling brings the level to full
    std::int64_t usePerSweep_ = 100;
    std::int64_t dropNanograms_ = 80;
    std::int64_t level_[kHeads][2];
    bool blocked_[kHeads][2] = {};
    std::int64_t drops_[kHeads][2] = {};
    // Wax fired but not yet a whole level, in nanograms.
    std::int64_t unusedNanograms_[kHeads][2] = {};
};

} // namespace machinesim
