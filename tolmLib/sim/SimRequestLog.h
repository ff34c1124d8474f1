#pragma once
// What the simulated boards were asked, in order, with the fields decoded, for tests to read.

#include "sim/SimBoardDriver.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tolm::sim {

class SimRequestLog {
public:
    explicit SimRequestLog(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    // Appends the record, gives it the next sequence number and returns that number.
    std::uint64_t append(RequestRecord record);
    // Sets how a logged request ended (and the words a read returned); records already dropped are skipped.
    void finish(std::uint64_t sequence, std::uint32_t systemError, std::vector<std::uint32_t> words);
    std::vector<RequestRecord> snapshot() const;
    void clear();

private:
    RequestRecord* find(std::uint64_t sequence);

    std::size_t limit_;
    std::uint64_t next_ = 1;
    std::deque<RequestRecord> records_;
};

} // namespace tolm::sim
