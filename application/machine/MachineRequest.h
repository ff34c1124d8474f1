#pragma once
// The common procedure of every machine command: a zeroed request for a node and command, one SendMsg
// on the process's bus with the command set's time-out, and the answer's bytes.

#include "machine/CanFrame.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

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
inline MachineExchange exchangeWithMachine(std::uint32_t node, std::uint8_t command,
                                           std::initializer_list<std::pair<int, std::uint8_t>> bytes = {})
{
    return exchangeWithMachine(machineRequest(node, command, bytes));
}

// Stores value little-endian into bytes[offset..offset+3].
void setFrameInt32(std::uint8_t* bytes, int value, int offset);

// A float position as the request carries it: truncated toward zero, limited to the 32-bit range.
// Not-a-number and infinities give false.
bool positionToInt32(float position, std::int32_t* value);
