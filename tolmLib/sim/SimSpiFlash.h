#pragma once
// The board FPGA's 2 MiB configuration flash, reached through the SPI window of the register space
// (0x8000-0xBFFF). A register address selects the transfer: bits 10-12 the number of bytes (0-4), bit 13
// keeps chip select asserted afterwards; a write shifts the word's top bytes out most significant first, a
// read shifts bytes in at the bottom. The flash speaks the usual serial command set: write enable 0x06, read
// status 0x05, page program 0x02, sector erase 0xD8, bulk erase 0xC7, read 0x03.

#include "sim/SimPeripheryDescription.h"

#include <clock/Clock.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolm::sim {

class SimSpiFlash {
public:
    static constexpr std::uint32_t kWindowLow = 0x8000;
    static constexpr std::uint32_t kWindowHigh = 0xBFFF;
    static constexpr std::uint32_t kBytes = 0x200000;
    static constexpr std::uint32_t kSectorBytes = 0x10000;
    static constexpr std::uint32_t kPageBytes = 256;
    static constexpr std::uint8_t kStatusBusy = 0x01;
    static constexpr std::uint8_t kStatusWriteEnabled = 0x02;
    static constexpr std::uint8_t kStatusProtect = 0x1C;

    explicit SimSpiFlash(const SimFlashDescription& description);

    static bool inWindow(std::uint32_t address) { return address >= kWindowLow && address <= kWindowHigh; }
    void write(std::uint32_t address, std::uint32_t word);
    std::uint32_t read(std::uint32_t address);
    // The last word a read answered.
    std::uint32_t lastReceived() const { return lastReceived_; }
    void elapse(wax::Clock::Duration elapsed);
    // A power cycle ends any command and operation in progress; the contents stay.
    void powerOn();

    // Loads the image file (missing: erased); false with a message when it cannot be used.
    bool load(std::string& error);
    // Writes the contents beside the image file, then renames it over it; only after a change.
    bool save(std::string& error);

    const std::vector<std::uint8_t>& contents() const { return memory_; }
    std::uint8_t status() const;
    // Commands the flash has carried out, e.g. "erase 0x10000", "program 0x100 256", "bulk erase".
    const std::vector<std::string>& operations() const { return operations_; }
    SimFlashDescription& faults() { return description_; }

private:
    enum class Command : std::uint8_t {
        None = 0,
        WriteEnable = 0x06,
        ReadStatus = 0x05,
        PageProgram = 0x02,
        SectorErase = 0xD8,
        BulkErase = 0xC7,
        Read = 0x03,
    };
    // One byte each way on the bus while chip select is asserted.
    std::uint8_t exchange(std::uint8_t out);
    // Chip select released: a complete command takes effect.
    void release();
    std::uint8_t stored(std::uint32_t address) const;
    // The 24-bit address after the opcode (0 until it has arrived).
    std::uint32_t headerAddress() const;
    bool busy() const;
    void startErase(std::uint32_t first, std::uint32_t bytes, std::int64_t busyMs, const std::string& what);

    SimFlashDescription description_;
    std::vector<std::uint8_t> memory_;
    bool dirty_ = false;
    std::vector<std::uint8_t> received_; // opcode and address bytes of the present command
    std::size_t streamed_ = 0;           // bytes after them
    std::vector<std::uint8_t> page_;     // data of a page program, by offset in the page
    std::vector<bool> pageSet_;
    bool writeEnabled_ = false;
    wax::Clock::Duration busyLeft_{0};
    bool busyForever_ = false;
    int busyPolls_ = 0;
    std::uint32_t lastReceived_ = 0;
    std::vector<std::string> operations_;
};

} // namespace tolm::sim
