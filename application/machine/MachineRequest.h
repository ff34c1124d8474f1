#pragma once
// The common procedure of every machine command: a zeroed request for a node and command, one SendMsg
// on the process's bus with the command set's time-out, and the answer's bytes.

#include "machine/CanFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

constexpr int kMachineExchangeTimeoutMs = 1000;

// Machine nodes on the bus.
constexpr std::uint32_t kMotionNode = 2;
constexpr std::uint32_t kFeedingNode = 3;
constexpr std::uint32_t kCabinetNode = 5;
constexpr std::uint32_t kHeadFanNode = 6;

struct MachineExchange {
    CanFrame request;
    CanFrame answer;
    int result = 0;

    bool answered() const { return result == 1; }
    // data[first..first+3] of the answer as a signed little-endian number.
    std::int32_t answerInt32(int first = 4) const;
    // The exchange for the log: request bytes and the answer's data bytes.
    QString logText() const { return exchangeLogText(request, answer); }
};

CanFrame machineRequest(std::uint32_t node, std::uint8_t command,
                        std::initializer_list<std::pair<int, std::uint8_t>> bytes = {});
MachineExchange exchangeWithMachine(const CanFrame& request, int timeoutMs = kMachineExchangeTimeoutMs);
// Independent readings of different nodes or commands, all out at once and waited for together (see
// Usb2Can::SendMsgs); one exchange per request, in the requests' order.
std::vector<MachineExchange> exchangeAllWithMachine(const std::vector<CanFrame>& requests,
                                                    int timeoutMs = kMachineExchangeTimeoutMs);
inline MachineExchange exchangeWithMachine(std::uint32_t node, std::uint8_t command,
                                           std::initializer_list<std::pair<int, std::uint8_t>> bytes = {})
{
    return exchangeWithMachine(machineRequest(node, command, bytes));
}

// A reading of the machine's state (a request that changes nothing, so asking it twice is harmless). Silence is
// no value: an unanswered reading is asked again within the exchange's budget (each ask has half of it), and one
// that stays unanswered names its node once (BusSilence). The caller keeps what it knew.
MachineExchange readMachine(const CanFrame& request, int timeoutMs = kMachineExchangeTimeoutMs);
inline MachineExchange readMachine(std::uint32_t node, std::uint8_t command)
{
    return readMachine(machineRequest(node, command));
}
// A command that sets an absolute value (a move to a position, a homing, a speed, a set point, an output's state):
// sent twice it acts once, so a lost echo is asked again as a reading is, and once more as a second reading would be
// (the node is named the same way, after two rounds lost). The caller is told only when the echo stays lost that
// long, or at once when the node is already known silent.
MachineExchange commandMachine(const CanFrame& request, int timeoutMs = kMachineExchangeTimeoutMs);
inline MachineExchange commandMachine(std::uint32_t node, std::uint8_t command,
                                      std::initializer_list<std::pair<int, std::uint8_t>> bytes = {})
{
    return commandMachine(machineRequest(node, command, bytes));
}

// Whether a command's effect is seen on the machine: nullopt when the machine did not say.
using MachineEffect = std::function<std::optional<bool>()>;
// A command that acts again when sent twice (the print sweep turns the carriage round): after a lost echo `took`
// reads its effect back, and the command goes out once more only when the machine says it did not take. One whose
// effect cannot be read is not sent again: the caller is told of the lost echo.
MachineExchange commandMachineOnce(const CanFrame& request, const MachineEffect& took,
                                   int timeoutMs = kMachineExchangeTimeoutMs);

// Independent readings at once, as exchangeAllWithMachine; the unanswered ones are asked again together.
std::vector<MachineExchange> readAllFromMachine(const std::vector<CanFrame>& requests,
                                                int timeoutMs = kMachineExchangeTimeoutMs);

// A status several threads poll, each once a pass: an answered reading another thread took within `freshMs` of
// clock time serves the caller instead of a request of its own, so the bus carries one reading for all of them. The
// same thread always asks anew (it asks again only once its own reading is used up), and a thread that sleeps at
// least `freshMs` between its reads is never served a reading older than what it did before that sleep. A thread
// that comes while another thread's request (sent within `freshMs`) is still on the bus waits for that answer
// instead of sending a second request beside it; when that request goes unanswered, it asks itself.
class SharedMachineReading {
public:
    SharedMachineReading(std::uint32_t node, std::uint8_t command, int freshMs);
    MachineExchange read();
    // Threads waiting now for another thread's answer (tests see them join it).
    int waiting() const;

private:
    bool fresh(std::thread::id caller) const;

    const std::uint32_t node_;
    const std::uint8_t command_;
    const int freshMs_;
    mutable std::mutex mutex_;
    std::optional<MachineExchange> last_;
    std::chrono::steady_clock::time_point lastAt_;
    std::thread::id lastBy_;
    // The request on the bus now, if any: when it was sent and its number (counts every request sent).
    bool underWay_ = false;
    std::chrono::steady_clock::time_point underWayAt_;
    std::uint64_t sent_ = 0;
    int waiting_ = 0;
    std::condition_variable ended_;
};

// Stores value little-endian into bytes[offset..offset+3].
void setFrameInt32(std::uint8_t* bytes, int value, int offset);

// A float position as the request carries it: truncated toward zero, limited to the 32-bit range.
// Not-a-number and infinities give false.
bool positionToInt32(float position, std::int32_t* value);
