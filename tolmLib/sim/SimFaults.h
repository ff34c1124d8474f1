#pragma once
// The fault table: rules that make chosen requests of the simulated boards fail, hang, answer short or late.

#include "sim/SimBoardDriver.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tolm::sim {

class SimFaults {
public:
    void add(const FaultRule& rule);
    void clear();
    // Counts the request against every rule it matches and returns the first rule it hits.
    // A request covers the addresses first..last (registers in bytes, head memory in words).
    std::optional<FaultRule> match(int board, RequestKind kind, std::uint32_t first, std::uint32_t last);

private:
    struct Armed {
        FaultRule rule;
        int seen = 0;
    };
    std::vector<Armed> rules_;
};

} // namespace tolm::sim
