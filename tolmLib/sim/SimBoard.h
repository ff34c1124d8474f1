#pragma once
// One simulated board: its register file with the registers that are not plain read-back, its place in the
// daisy chain, its head memory and interrupt sources, and the image data it has received.

#include "sim/SimBoardDriver.h"
#include "sim/SimHeadMemory.h"
#include "sim/SimInterrupts.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>

namespace tolm::sim {

namespace reg {
inline constexpr std::uint32_t kBoardVersion = 0x0;
inline constexpr std::uint32_t kBoardBuildDate = 0x4;
inline constexpr std::uint32_t kHeadType = 0x8;
inline constexpr std::uint32_t kIrqStatus = 0x1000C;
inline constexpr std::uint32_t kIrqArmRising = 0x10010;
inline constexpr std::uint32_t kIrqArmFalling = 0x10014;
inline constexpr std::uint32_t kDotClockControl = 0x20000;
inline constexpr std::uint32_t kDotCounter = 0x2002C;
inline constexpr std::uint32_t kHeadStatus = 0x80004;
inline constexpr std::uint32_t kHeadVersion = 0x80010;
inline constexpr std::uint32_t kHeadBuildDate = 0x80014;
inline constexpr std::uint32_t kWaveControl = 0x90000;
inline constexpr std::uint32_t kFifoCount = 0xA0008;

inline constexpr std::uint32_t kChainDriveBit = 1u << 23;   // this board drives its downstream neighbour
inline constexpr std::uint32_t kChainInputBit = 1u << 24;   // an upstream board drives this one
inline constexpr std::uint32_t kHeadBusyBit = 1u << 1;
inline constexpr std::uint32_t kWaveAmpFaultBit = 1u << 10;
inline constexpr std::uint32_t kFifoCountMask = 0x3FF;
} // namespace reg

HeadFamily headFamilyOf(std::uint32_t headTypeCode);

class SimBoard {
public:
    explicit SimBoard(const SimBoardDescription& description);
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    const SimBoardDescription& description() const { return description_; }
    void setUpstream(const SimBoard* upstream) { upstream_ = upstream; }

    // A register read by the host (may change state: the head busy bit counts its status reads).
    std::uint32_t read(std::uint32_t address);
    // What a read would answer, without side effects.
    std::uint32_t peek(std::uint32_t address) const;
    void write(std::uint32_t address, std::uint32_t value);
    // The board's hardware changing a register on its own.
    void force(std::uint32_t address, std::uint32_t value);
    std::uint32_t written(std::uint32_t address) const;

    void headDataWritten() { busyReads_ = description_.busyReadsAfterWrite; }
    void advanceEncoder(std::int64_t counts);
    void setWaveAmpFault(bool fault) { waveAmpFault_ = fault; }
    // Image data arriving from the host; false with `error` when the capture file cannot be written.
    bool receiveImage(const void* data, std::uint32_t bytes, std::string& error);
    void clearFifo() { fifoEntries_ = 0; fifoBytes_ = 0; }
    std::uint64_t imageBytesReceived() const { return imageBytes_; }

    // Device restart: registers back to their power-on values; head memory and hardware conditions stay.
    void powerOn();
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    SimHeadMemory& head() { return head_; }
    const SimHeadMemory& head() const { return head_; }
    SimInterrupts& interrupts() { return interrupts_; }
    const SimInterrupts& interrupts() const { return interrupts_; }

private:
    std::uint32_t plain(std::uint32_t address) const;
    bool chainInputDriven() const;

    SimBoardDescription description_;
    const SimBoard* upstream_ = nullptr;
    // Values the hardware holds at power-on or set on its own (version words, description overrides).
    std::unordered_map<std::uint32_t, std::uint32_t> hardware_;
    std::unordered_map<std::uint32_t, std::uint32_t> written_;
    std::uint32_t headStatus_ = 0;
    int busyReads_ = 0;
    bool waveAmpFault_ = false;
    std::uint32_t fifoEntries_ = 0;
    std::uint64_t fifoBytes_ = 0;
    std::uint64_t imageBytes_ = 0;
    bool enabled_ = true;
    std::ofstream capture_;
    SimHeadMemory head_;
    SimInterrupts interrupts_;
};

} // namespace tolm::sim
