#pragma once
// One simulated board: its register file with the registers that are not plain read-back, its place in the
// daisy chain, its head memory and interrupt sources, and the image data it has received.

#include "sim/SimBoardDriver.h"
#include "sim/SimDotClock.h"
#include "sim/SimDriveAmplifier.h"
#include "sim/SimHeadMemory.h"
#include "sim/SimImageFifo.h"
#include "sim/SimInterrupts.h"
#include "sim/SimPeriphery.h"
#include "sim/SimSignalProcessor.h"

#include <clock/Clock.h>

#include <array>
#include <cstdint>
#include <memory>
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
inline constexpr std::uint32_t kFinalDivide = 0x20018;
inline constexpr std::uint32_t kPageControl = 0x20020;
inline constexpr std::uint32_t kPageStart = 0x20024;
inline constexpr std::uint32_t kPageStop = 0x20028;
inline constexpr std::uint32_t kDotCounter = 0x2002C;
inline constexpr std::uint32_t kDotClockEnable = 0x20030;
inline constexpr std::uint32_t kAutofireWord = 0x20034;
inline constexpr std::uint32_t kAutofireCount = 0x20038;
inline constexpr std::uint32_t kHeadStatus = 0x80004;
inline constexpr std::uint32_t kHeadVersion = 0x80010;
inline constexpr std::uint32_t kHeadBuildDate = 0x80014;
inline constexpr std::uint32_t kWaveControl = 0x90000;
inline constexpr std::uint32_t kFifoCount = 0xA0008;
inline constexpr std::uint32_t kImageDataControl = 0xB0000;
inline constexpr std::uint32_t kAdc = 0x40020;

inline constexpr std::uint32_t kChainDriveBit = 1u << 23; // this board drives its downstream neighbour
inline constexpr std::uint32_t kChainInputBit = 1u << 24; // an upstream board drives this one
inline constexpr std::uint32_t kHeadBusyBit = 1u << 1;
inline constexpr std::uint32_t kWaveAmpFaultBit = 1u << 10;
inline constexpr std::uint32_t kFifoCountMask = 0x3FF;
inline constexpr std::uint32_t kWaveFireBits = 0x3;
inline constexpr std::uint32_t kDmaOnBit = 1u << 0;
inline constexpr int kPageActiveSource = 4;
inline constexpr int kDmaUnderrunSource = 24;
} // namespace reg

HeadFamily headFamilyOf(std::uint32_t headTypeCode);

// The values a plain register read answers, by address: every step of time reads some twenty of them per board,
// so they are kept in pages of 1024 words found by index, made on the first value stored in them (the register
// file is sparse: a few words here and there and the wave table). Addresses past the paged range are kept by key.
class RegisterValues {
public:
    std::uint32_t get(std::uint32_t address) const
    {
        if (address < kPagedLimit) {
            const auto& page = pages_[address >> kPageShift];
            return page ? (*page)[(address >> 2) & (kPageWords - 1)] : 0;
        }
        const auto it = beyond_.find(address);
        return it == beyond_.end() ? 0 : it->second;
    }
    void set(std::uint32_t address, std::uint32_t value)
    {
        if (address >= kPagedLimit) {
            beyond_[address] = value;
            return;
        }
        auto& page = pages_[address >> kPageShift];
        if (!page)
            page = std::make_unique<std::array<std::uint32_t, kPageWords>>();
        (*page)[(address >> 2) & (kPageWords - 1)] = value;
    }
    void clear()
    {
        for (auto& page : pages_)
            page.reset();
        beyond_.clear();
    }

private:
    static constexpr std::uint32_t kPageWords = 1024;
    static constexpr std::uint32_t kPageShift = 12; // 1024 words of 4 bytes
    static constexpr std::uint32_t kPagedLimit = 0x100000;
    std::array<std::unique_ptr<std::array<std::uint32_t, kPageWords>>, kPagedLimit / (kPageWords * 4)> pages_;
    std::unordered_map<std::uint32_t, std::uint32_t> beyond_;
};

class SimBoard final : private PageObserver {
public:
    SimBoard(const SimBoardDescription& description, SimRequests& requests);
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
    void setWaveAmpFault(bool fault) { waveAmpFault_ = fault; }

    // Time passing: the generator's dots, heaters, the FIFO's byte rate. Returns the dots made here, which
    // the boards that follow this one receive.
    std::uint64_t elapse(wax::Clock::Duration elapsed);
    // Counts on the encoder input; the dots it made (none unless the encoder is the dot source).
    std::uint64_t advanceEncoder(std::int64_t counts);
    // Dots from the board upstream in the chain; the dots it made (none unless it follows the chain).
    std::uint64_t upstreamDots(std::uint64_t dots);
    // After every step: DMA moves waiting image data, the under-run source follows the FIFO.
    void settle();
    // Something here changes with time alone (so waiters must keep looking).
    bool timeDriven() const;

    SimImageFifo& images() { return images_; }
    const SimImageFifo& images() const { return images_; }
    std::uint64_t imageBytesReceived() const { return images_.bytesReceived(); }
    std::uint64_t imagePassesReceived() const { return images_.passesReceived(); }
    std::uint64_t firedDots() const { return firedDots_; }
    double heaterTemperature(int heater) const { return processor_.temperature(heater); }

    // Device restart: registers back to their power-on values; head memory and hardware conditions stay.
    void powerOn();
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // A head word read by the host: a Brantor head's measuring block answers from the drive, the rest from memory.
    std::uint32_t readHead(std::uint32_t space, std::uint32_t word) const;
    SimHeadMemory& head() { return head_; }
    const SimHeadMemory& head() const { return head_; }
    SimInterrupts& interrupts() { return interrupts_; }
    const SimInterrupts& interrupts() const { return interrupts_; }
    SimPeriphery& periphery() { return periphery_; }

private:
    std::uint32_t plain(std::uint32_t address) const;
    bool chainInputDriven() const;
    void applyPowerOnCounters();
    DotClockSetup dotClockSetup() const;
    bool dmaOn() const { return (plain(reg::kImageDataControl) & reg::kDmaOnBit) != 0; }
    void countDots(std::uint64_t dots, std::int64_t counterStep);
    // Autofire fires the dummy jets: the drive amplifier plays the wave table.
    bool amplifierFiring() const;
    // The converter's reading of the drive amplifier.
    std::uint32_t converterCounts() const;
    // Average drive of the wave table while autofire plays it, volts (0 when nothing fires).
    double driveAverage(bool firing) const;
    void setSource(int bit, bool level);
    // PageObserver
    void pageLevel(bool active) override;
    void activeDots(std::uint64_t dots) override;

    SimBoardDescription description_;
    const SimBoard* upstream_ = nullptr;
    // Values the hardware holds at power-on or set on its own (version words, description overrides).
    std::unordered_map<std::uint32_t, std::uint32_t> hardware_;
    std::unordered_map<std::uint32_t, std::uint32_t> written_;
    // What plain() answers: the written value, else the hardware's, else 0; kept with both maps.
    RegisterValues plain_;
    std::uint32_t headStatus_ = 0;
    int busyReads_ = 0;
    bool waveAmpFault_ = false;
    bool underrun_ = false;
    std::uint64_t firedDots_ = 0;
    bool enabled_ = true;
    SimDotClock dotClock_;
    SimImageFifo images_;
    SimSignalProcessor processor_;
    SimDriveAmplifier amplifier_;
    // Brantor head heaters (head words 0x10045 / 0x100C5), degrees C.
    std::array<double, 2> headHeaters_{};
    wax::Clock::Duration jetstackSampleDue_{0}; // time towards the next jetstack sample
    SimHeadMemory head_;
    SimInterrupts interrupts_;
    SimPeriphery periphery_;
};

} // namespace tolm::sim
