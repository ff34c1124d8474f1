/*
 * Keeps a support and a structure level per head and moves them up by fillings and down by
 * printing. Use comes either as a fixed amount per sweep through useForSweep or as counted drops
 * through useDrops; both stop at zero. Heads are numbered from 1 in the calls and from 0 in the
 * arrays. The amounts and levels are also handed to the variable table.
 */
#include "HeadWaxLevels.h"

#include <algorithm>
#include <limits>
#include <string>

namespace machinesim {

// level_ has no initializer of its own, so both levels of each head are set here.
HeadWaxLevels::HeadWaxLevels()
{
    for (auto& head : level_)
        head[Support] = head[Structure] = full_;
}

// The head number is not checked here, unlike in useDrops: the caller must pass 1 to kHeads.
void HeadWaxLevels::fill(int head, Wax wax)
{
    if (blocked_[head - 1][wax])
        return;
    std::int64_t& level = level_[head - 1][wax];
    // With full_ 50000 and an amount of 2000, a level of 49000 ends at 50000. The outer max keeps
    // a level already above full_ from being lowered by a filling; without an amount the level is
    // set to full_ either way.
    level = fillAmount_ > 0 ? std::max(level, std::min(full_, level + fillAmount_)) : full_;
}

void HeadWaxLevels::useForSweep()
{
    for (auto& head : level_)
        for (auto& level : head)
            level = std::max<std::int64_t>(0, level - usePerSweep_);
}

void HeadWaxLevels::useDrops(int head, Wax wax, std::uint64_t drops)
{
    if (head < 1 || head > kHeads || drops == 0)
        return;
    const std::size_t h = static_cast<std::size_t>(head - 1);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    drops_[h][wax] = static_cast<std::int64_t>(std::min<std::uint64_t>(kMax, std::uint64_t(drops_[h][wax]) + drops));
    // Whole levels go at once; the rest waits for the next drops.
    const unsigned __int128 nanograms = (unsigned __int128)drops * std::uint64_t(dropNanograms_) +
                                        std::uint64_t(unusedNanograms_[h][wax]);
    // At 80 ng a drop, 20000 drops make 1600000 ng: one level goes and 600000 ng are carried.
    // Another 5000 drops add 400000 ng, which completes the next level. Without the carry, small
    // batches would never use any wax.
    const auto levels = static_cast<std::uint64_t>(
        std::min<unsigned __int128>(nanograms / kNanogramsPerLevel, std::uint64_t(kMax)));
    unusedNanograms_[h][wax] = static_cast<std::int64_t>(nanograms % kNanogramsPerLevel);
    std::int64_t& level = level_[h][wax];
    // Compared before subtracting, so a use larger than the level gives 0 and not a negative
    // value.
    level = levels >= std::uint64_t(level) ? 0 : level - static_cast<std::int64_t>(levels);
}

void HeadWaxLevels::registerVariables(VariableTable& table)
{
    for (int h = 1; h <= kHeads; ++h) {
        const std::string head = "head." + std::to_string(h);
        table.addInt(head + ".sup", level_[h - 1][Support], 0, INT32_MAX, "support wax level of the head");
        table.addInt(head + ".str", level_[h - 1][Structure], 0, INT32_MAX, "structure wax level of the head");
        table.addFlag(head + ".sup.blocked", blocked_[h - 1][Support],
                      "the head takes no support wax: a filling leaves its level as it is");
        table.addFlag(head + ".str.blocked", blocked_[h - 1][Structure],
                      "the head takes no structure wax: a filling leaves its level as it is");
        table.addInt(head + ".sup.drops", drops_[h - 1][Support], 0, INT64_MAX,
                     "support drops the head has fired (with --dot-link)");
        table.addInt(head + ".str.drops", drops_[h - 1][Structure], 0, INT64_MAX,
                     "structure drops the head has fired (with --dot-link)");
    }
    table.addInt("head.full", full_, 0, INT32_MAX, "level a head filling brings a head to, and the most it holds");
    table.addInt("head.fill", fillAmount_, 0, INT32_MAX,
                 "level a head filling adds (up to head.full); 0: a filling brings the head to head.full");
    table.addInt("head.use", usePerSweep_, 0, INT32_MAX, "wax each level loses per print sweep");
    table.addInt("head.drop-ng", dropNanograms_, 0, 1000000000,
                 "nanograms of wax in a drop (with --dot-link; a level then counts milligrams)");
}

} // namespace machinesim
