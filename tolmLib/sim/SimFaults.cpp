// Fault rules: a rule hits the occurrence-th matching request and `count` matching requests after it.

#include "sim/SimFaults.h"

namespace tolm::sim {

void SimFaults::add(const FaultRule& rule)
{
    rules_.push_back(Armed{rule, 0});
}

void SimFaults::clear()
{
    rules_.clear();
}

std::optional<FaultRule> SimFaults::match(int board, RequestKind kind, std::uint32_t first, std::uint32_t last)
{
    std::optional<FaultRule> hit;
    for (auto& armed : rules_) {
        const FaultRule& rule = armed.rule;
        if (rule.board >= 0 && rule.board != board)
            continue;
        if (rule.kind && *rule.kind != kind)
            continue;
        // An open can only fail at issue; FailOpen rules concern opens alone.
        if ((rule.action == FaultAction::FailOpen) != (kind == RequestKind::Open) &&
            !(kind == RequestKind::Open && rule.action == FaultAction::FailAtIssue))
            continue;
        if (last < rule.addressLow || first > rule.addressHigh)
            continue;
        const int number = ++armed.seen;
        const bool inWindow = number >= rule.occurrence && (rule.count < 0 || number < rule.occurrence + rule.count);
        if (inWindow && !hit)
            hit = rule;
    }
    return hit;
}

} // namespace tolm::sim
