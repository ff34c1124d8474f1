// The request log keeps the newest records up to its limit; sequence numbers never repeat.

#include "sim/SimRequestLog.h"

namespace tolm::sim {

std::uint64_t SimRequestLog::append(RequestRecord record)
{
    record.sequence = next_++;
    if (records_.size() >= limit_)
        records_.pop_front();
    records_.push_back(std::move(record));
    return records_.back().sequence;
}

RequestRecord* SimRequestLog::find(std::uint64_t sequence)
{
    if (records_.empty() || sequence < records_.front().sequence || sequence > records_.back().sequence)
        return nullptr;
    // Sequences are consecutive inside the deque.
    return &records_[static_cast<std::size_t>(sequence - records_.front().sequence)];
}

void SimRequestLog::finish(std::uint64_t sequence, std::uint32_t systemError, std::vector<std::uint32_t> words)
{
    RequestRecord* record = find(sequence);
    if (!record)
        return;
    record->systemError = systemError;
    if (!words.empty())
        record->data = std::move(words);
}

std::vector<RequestRecord> SimRequestLog::snapshot() const
{
    return {records_.begin(), records_.end()};
}

void SimRequestLog::clear()
{
    records_.clear();
}

} // namespace tolm::sim
