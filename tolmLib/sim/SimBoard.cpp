// Register semantics of a simulated board.

#include "sim/SimBoard.h"

#include <algorithm>

namespace tolm::sim {

HeadFamily headFamilyOf(std::uint32_t headTypeCode)
{
    switch (headTypeCode) {
    case 0:
    case 0x11223344:
        return HeadFamily::Brantor;
    case 1:
        return HeadFamily::Quarlin;
    case 2:
        return HeadFamily::Velden;
    default:
        return HeadFamily::None;
    }
}

SimBoard::SimBoard(const SimBoardDescription& description)
    : description_(description),
      head_(headFamilyOf(description.headTypeCode), description.headVersion, description.strictFlash)
{
    for (const auto& [address, value] : description.powerOnRegisters)
        hardware_[address & ~3u] = value;
    hardware_[reg::kBoardVersion] = description.boardVersion;
    hardware_[reg::kBoardBuildDate] = description.boardBuildDate;
    hardware_[reg::kHeadType] = description.headTypeCode;
    hardware_[reg::kHeadVersion] = description.headVersion;
    hardware_[reg::kHeadBuildDate] = description.headBuildDate;
    const auto status = description.powerOnRegisters.find(reg::kHeadStatus);
    headStatus_ = status == description.powerOnRegisters.end() ? 0 : status->second;
    const auto levels = description.powerOnRegisters.find(reg::kIrqStatus);
    if (levels != description.powerOnRegisters.end())
        interrupts_.setLevels(levels->second);
    if (!description.captureFile.empty())
        capture_.open(description.captureFile, std::ios::binary | std::ios::trunc);
}

std::uint32_t SimBoard::plain(std::uint32_t address) const
{
    if (const auto it = written_.find(address); it != written_.end())
        return it->second;
    if (const auto it = hardware_.find(address); it != hardware_.end())
        return it->second;
    return 0;
}

bool SimBoard::chainInputDriven() const
{
    if (description_.phantomUpstream)
        return true;
    return upstream_ && (upstream_->plain(reg::kDotClockControl) & reg::kChainDriveBit) != 0;
}

std::uint32_t SimBoard::peek(std::uint32_t address) const
{
    address &= ~3u;
    switch (address) {
    case reg::kBoardVersion:
    case reg::kBoardBuildDate:
    case reg::kHeadType:
    case reg::kHeadVersion:
    case reg::kHeadBuildDate:
        return hardware_.at(address);
    case reg::kDotClockControl:
        return (plain(address) & ~reg::kChainInputBit) | (chainInputDriven() ? reg::kChainInputBit : 0);
    case reg::kWaveControl:
        return (plain(address) & ~reg::kWaveAmpFaultBit) | (waveAmpFault_ ? reg::kWaveAmpFaultBit : 0);
    case reg::kHeadStatus:
        return (headStatus_ & ~reg::kHeadBusyBit) | (busyReads_ > 0 ? reg::kHeadBusyBit : 0);
    case reg::kIrqStatus:
        return interrupts_.levels();
    case reg::kFifoCount:
        return (plain(address) & ~reg::kFifoCountMask) | fifoEntries_;
    default:
        return plain(address);
    }
}

std::uint32_t SimBoard::read(std::uint32_t address)
{
    const std::uint32_t value = peek(address);
    if ((address & ~3u) == reg::kHeadStatus && busyReads_ > 0)
        --busyReads_;
    return value;
}

void SimBoard::write(std::uint32_t address, std::uint32_t value)
{
    address &= ~3u;
    written_[address] = value;
    if (address == reg::kIrqArmRising || address == reg::kIrqArmFalling)
        interrupts_.clearLatched(value);
}

void SimBoard::force(std::uint32_t address, std::uint32_t value)
{
    address &= ~3u;
    switch (address) {
    case reg::kBoardVersion:
    case reg::kBoardBuildDate:
    case reg::kHeadType:
    case reg::kHeadVersion:
    case reg::kHeadBuildDate:
        hardware_[address] = value;
        break;
    case reg::kHeadStatus:
        headStatus_ = value;
        busyReads_ = 0;
        break;
    case reg::kIrqStatus:
        interrupts_.setLevels(value);
        break;
    case reg::kFifoCount:
        fifoEntries_ = value & reg::kFifoCountMask;
        fifoBytes_ = std::uint64_t(fifoEntries_) * std::max<std::uint32_t>(1, description_.fifoEntryBytes);
        break;
    default:
        written_[address] = value;
        break;
    }
}

std::uint32_t SimBoard::written(std::uint32_t address) const
{
    const auto it = written_.find(address & ~3u);
    return it == written_.end() ? 0 : it->second;
}

void SimBoard::advanceEncoder(std::int64_t counts)
{
    written_[reg::kDotCounter] = plain(reg::kDotCounter) + static_cast<std::uint32_t>(counts);
}

bool SimBoard::receiveImage(const void* data, std::uint32_t bytes, std::string& error)
{
    if (!description_.captureFile.empty()) {
        if (!capture_.is_open()) {
            error = "cannot open capture file " + description_.captureFile;
            return false;
        }
        capture_.write(static_cast<const char*>(data), bytes);
        capture_.flush();
        if (!capture_) {
            error = "cannot append to capture file " + description_.captureFile;
            return false;
        }
    }
    imageBytes_ += bytes;
    fifoBytes_ += bytes;
    const std::uint64_t entryBytes = std::max<std::uint32_t>(1, description_.fifoEntryBytes);
    fifoEntries_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(reg::kFifoCountMask, fifoBytes_ / entryBytes));
    return true;
}

void SimBoard::powerOn()
{
    written_.clear();
    busyReads_ = 0;
    fifoEntries_ = 0;
    fifoBytes_ = 0;
    interrupts_.reset();
}

} // namespace tolm::sim
