#include "machine/MachineRequest.h"

#include "clock/Clock.h"

#include "machine/BusSilence.h"
#include "machine/Usb2Can.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

std::int32_t MachineExchange::answerInt32(int first) const
{
    const auto& d = answer.data;
    return static_cast<std::int32_t>(std::uint32_t(d[first]) | std::uint32_t(d[first + 1]) << 8 |
                                     std::uint32_t(d[first + 2]) << 16 | std::uint32_t(d[first + 3]) << 24);
}

CanFrame machineRequest(std::uint32_t node, std::uint8_t command,
                        std::initializer_list<std::pair<int, std::uint8_t>> bytes)
{
    CanFrame request;
    request.nodeId = node;
    request.data[0] = command;
    for (const auto& [index, value] : bytes)
        if (index >= 1 && index <= 7)
            request.data[static_cast<std::size_t>(index)] = value;
    return request;
}

MachineExchange exchangeWithMachine(const CanFrame& request, int timeoutMs)
{
    MachineExchange exchange;
    exchange.request = request;
    exchange.result = machineBus().SendMsg(request, exchange.answer, timeoutMs, 0, 8, 0, 0);
    return exchange;
}

std::vector<MachineExchange> exchangeAllWithMachine(const std::vector<CanFrame>& requests, int timeoutMs)
{
    std::vector<CanFrame> answers;
    const std::vector<int> results = machineBus().SendMsgs(requests, answers, timeoutMs);
    std::vector<MachineExchange> exchanges(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i)
        exchanges[i] = MachineExchange{requests[i], answers[i], results[i]};
    return exchanges;
}

namespace {
// Each ask of a reading waits half the exchange's budget, so the second one ends within it.
int askTimeoutMs(int timeoutMs)
{
    return std::max(1, timeoutMs / 2);
}

// The node hears of the reading's outcome: a refused request (port closed, node fenced off) says nothing of it.
void tellSilence(const MachineExchange& exchange)
{
    if (exchange.answered())
        BusSilence::instance().answered(exchange.request.nodeId);
    else if (exchange.result == Usb2Can::NoAnswer)
        BusSilence::instance().unanswered(exchange.request.nodeId);
}
} // namespace

MachineExchange readMachine(const CanFrame& request, int timeoutMs)
{
    MachineExchange exchange = exchangeWithMachine(request, askTimeoutMs(timeoutMs));
    if (exchange.result == Usb2Can::NoAnswer)
        exchange = exchangeWithMachine(request, askTimeoutMs(timeoutMs));
    tellSilence(exchange);
    return exchange;
}

MachineExchange commandMachine(const CanFrame& request, int timeoutMs)
{
    // What a second ask does to an absolute command is what the first one did: a reading's rule serves it, and an
    // echo lost at both asks is asked for again, as a second reading would be, unless the node is already known
    // silent. A lost echo is the bus's matter: only a node silent by the bus's rule (two readings in a row
    // unanswered) fails the command, never two lost answers on a busy bus.
    MachineExchange exchange = readMachine(request, timeoutMs);
    if (exchange.result == Usb2Can::NoAnswer && !BusSilence::instance().silent(request.nodeId))
        exchange = readMachine(request, timeoutMs);
    return exchange;
}

MachineExchange commandMachineOnce(const CanFrame& request, const MachineEffect& took, int timeoutMs)
{
    MachineExchange exchange = exchangeWithMachine(request, askTimeoutMs(timeoutMs));
    if (exchange.result == Usb2Can::NoAnswer) {
        const std::optional<bool> seen = took();
        if (seen == true) {
            // The command acted and only its echo went missing: the caller is told it was taken, as an echo would
            // have told it, and the node answered the reading back, so it is no silent one.
            exchange.result = Usb2Can::Answered;
            exchange.answer = CanFrame{};
            exchange.answer.nodeId = request.nodeId;
            exchange.answer.data[0] = request.data[0];
            return exchange;
        }
        if (seen == false)
            exchange = exchangeWithMachine(request, askTimeoutMs(timeoutMs));
    }
    tellSilence(exchange);
    return exchange;
}

std::vector<MachineExchange> readAllFromMachine(const std::vector<CanFrame>& requests, int timeoutMs)
{
    std::vector<MachineExchange> exchanges = exchangeAllWithMachine(requests, askTimeoutMs(timeoutMs));
    std::vector<CanFrame> again;
    for (const MachineExchange& exchange : exchanges)
        if (exchange.result == Usb2Can::NoAnswer)
            again.push_back(exchange.request);
    if (!again.empty()) {
        const std::vector<MachineExchange> second = exchangeAllWithMachine(again, askTimeoutMs(timeoutMs));
        std::size_t next = 0;
        for (MachineExchange& exchange : exchanges)
            if (exchange.result == Usb2Can::NoAnswer)
                exchange = second[next++];
    }
    // A node that answered any of the batch is not silent: one reading left unanswered twice while the others came
    // back is a lost answer, which keeps its last value, not the bus's fault.
    std::map<std::uint32_t, const MachineExchange*> told;
    for (const MachineExchange& exchange : exchanges) {
        const MachineExchange*& kept = told[exchange.request.nodeId];
        if (!kept || exchange.answered() || (!kept->answered() && exchange.result == Usb2Can::NoAnswer))
            kept = &exchange;
    }
    for (const auto& [node, exchange] : told)
        tellSilence(*exchange);
    return exchanges;
}

SharedMachineReading::SharedMachineReading(std::uint32_t node, std::uint8_t command, int freshMs)
    : node_(node), command_(command), freshMs_(freshMs)
{
}

bool SharedMachineReading::fresh(std::thread::id caller) const
{
    return last_ && lastBy_ != caller && wax::Clock::instance().now() - lastAt_ < std::chrono::milliseconds(freshMs_);
}

MachineExchange SharedMachineReading::read()
{
    const auto& clock = wax::Clock::instance();
    const std::thread::id caller = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is as long as the other thread's exchange, which ends by its answer, its time-out or a stop.
    while (!fresh(caller) && underWay_ && clock.now() - underWayAt_ < std::chrono::milliseconds(freshMs_)) {
        const std::uint64_t awaited = sent_;
        ++waiting_;
        ended_.wait(lock, [&] { return !underWay_ || sent_ != awaited; });
        --waiting_;
    }
    if (fresh(caller))
        return *last_;
    underWay_ = true;
    underWayAt_ = clock.now();
    const std::uint64_t mine = ++sent_;
    lock.unlock();
    const MachineExchange exchange = readMachine(node_, command_);
    lock.lock();
    if (exchange.answered()) {
        last_ = exchange;
        lastAt_ = clock.now();
        lastBy_ = caller;
    } else {
        last_.reset();
    }
    if (sent_ == mine)
        underWay_ = false;
    ended_.notify_all();
    return exchange;
}

int SharedMachineReading::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

void setFrameInt32(std::uint8_t* bytes, int value, int offset)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool positionToInt32(float position, std::int32_t* value)
{
    if (!std::isfinite(position))
        return false;
    const double truncated = std::trunc(static_cast<double>(position));
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        *value = std::numeric_limits<std::int32_t>::max();
    else if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        *value = std::numeric_limits<std::int32_t>::min();
    else
        *value = static_cast<std::int32_t>(truncated);
    return true;
}
