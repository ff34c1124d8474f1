#include "HeadWaxLevels.h"

#include <algorithm>
#include <string>

namespace machinesim {

HeadWaxLevels::HeadWaxLevels()
{
    for (auto& head : level_)
        head[Support] = head[Structure] = full_;
}

void HeadWaxLevels::useForSweep()
{
    for (auto& head : level_)
        for (auto& level : head)
            level = std::max<std::int64_t>(0, level - usePerSweep_);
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
    }
    table.addInt("head.full", full_, 0, INT32_MAX, "level a head filling brings a head to");
    table.addInt("head.use", usePerSweep_, 0, INT32_MAX, "wax each level loses per print sweep");
}

} // namespace machinesim
