// The board FPGA's configuration flash behind the SPI window.

#include "sim/SimSpiFlash.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolm::sim {
namespace {
// Plays a serial flash one byte at a time: write and read cut a register word into bytes for
// exchange, which gathers opcode and address, buffers program data and answers reads. Erasing and
// programming happen in release, once an access leaves the hold bit clear. Both leave the chip
// busy until elapse, status reads or powerOn end it, and set dirty_, without which save writes
// nothing.
constexpr std::uint32_t kHoldBit = 0x2000;
constexpr std::size_t kHeaderBytes = 4; // opcode and a 24-bit address

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}
} // namespace

SimSpiFlash::SimSpiFlash(const SimFlashDescription& description)
    : description_(description), memory_(kBytes, 0xFF), page_(kPageBytes, 0xFF), pageSet_(kPageBytes, false)
{
}

bool SimSpiFlash::load(std::string& error)
{
    // An image shorter than the flash therefore leaves the remaining bytes erased, and nothing of
    // an earlier load stays behind.
    std::fill(memory_.begin(), memory_.end(), 0xFF);
    dirty_ = false;
    if (description_.imageFile.empty())
        return true;
    std::error_code ec;
    if (!std::filesystem::exists(description_.imageFile, ec))
        return true;
    std::ifstream in(description_.imageFile, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if ((!in.eof() && in.fail()) || bytes.size() > kBytes) {
        error = description_.imageFile + (bytes.size() > kBytes ? ": more than the flash holds" : ": cannot be read");
        // A file the flash could not take in is not overwritten by it either.
        description_.imageFile.clear();
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), memory_.begin());
    return true;
}

bool SimSpiFlash::save(std::string& error)
{
    // A load that failed has cleared the file name, so save then reports success without touching
    // the file.
    if (description_.imageFile.empty() || !dirty_)
        return true;
    const std::string temporary = description_.imageFile + ".tmp";
    {
        // The inner block closes the stream before the rename. If writing fails, the old image is
        // still whole and dirty_ stays set, so a later save tries again.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(memory_.data()), static_cast<std::streamsize>(memory_.size()));
        out.flush();
        if (!out) {
            error = temporary + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, description_.imageFile, ec);
    if (ec) {
        error = description_.imageFile + ": " + ec.message();
        return false;
    }
    dirty_ = false;
    return true;
}

// Stuck bits are applied only to what the bus reads: a stored 0xFF with mask 0x01 reads as 0xFE,
// while contents() and save still see 0xFF. Several entries for one address add up.
std::uint8_t SimSpiFlash::stored(std::uint32_t address) const
{
    std::uint8_t value = memory_[address % kBytes];
    for (const auto& [stuckAddress, mask] : description_.stuckBits)
        if (stuckAddress == address % kBytes)
            value = static_cast<std::uint8_t>(value & ~mask);
    return value;
}

// Three independent causes: elapse runs down the erase time, status reads use up the polls after a
// program, and the stuck state lasts until powerOn.
bool SimSpiFlash::busy() const
{
    return busyForever_ || busyLeft_ > wax::Clock::Duration::zero() || busyPolls_ > 0;
}

std::uint8_t SimSpiFlash::status() const
{
    return static_cast<std::uint8_t>((description_.protect ? kStatusProtect : 0) |
                                     (writeEnabled_ ? kStatusWriteEnabled : 0) | (busy() ? kStatusBusy : 0));
}

std::uint8_t SimSpiFlash::exchange(std::uint8_t out)
{
    // Only the opcode and address are kept; the bytes after them are counted.
    const bool header = received_.size() < kHeaderBytes;
    // Index of this byte within the command, taken before the counters move: 0 is the opcode, 1 to
    // 3 the address, 4 the first data byte.
    const std::size_t position = header ? received_.size() : kHeaderBytes + streamed_;
    if (header)
        received_.push_back(out);
    else
        ++streamed_;
    const auto command = static_cast<Command>(received_[0]);
    if (busy() && command != Command::ReadStatus)
        return 0xFF; // a busy flash answers nothing but its status
    switch (command) {
    case Command::ReadStatus:
        if (position == 0)
            return 0xFF;
        {
            // The status is taken before the poll is counted, so with programPolls at 2 two reads
            // show busy and the third shows ready.
            const std::uint8_t value = status();
            if (busyPolls_ > 0)
                --busyPolls_;
            return value;
        }
    case Command::Read:
        if (position < kHeaderBytes)
            return 0xFF;
        // Each further byte reads the next address, and stored wraps from the end of the flash to
        // its start.
        return stored(headerAddress() + static_cast<std::uint32_t>(position - kHeaderBytes));
    case Command::PageProgram:
        if (position >= kHeaderBytes) {
            // Data running past the page end wraps to its start: from address 0x1F0 the 17th byte
            // lands at offset 0, which is 0x100 and not 0x200. A later byte for the same offset
            // replaces the earlier one.
            const std::size_t offset = (headerAddress() + (position - kHeaderBytes)) % kPageBytes;
            page_[offset] = out;
            pageSet_[offset] = true;
        }
        return 0xFF;
    default: return 0xFF;
    }
}

std::uint32_t SimSpiFlash::headerAddress() const
{
    if (received_.size() < kHeaderBytes)
        return 0;
    return (std::uint32_t{received_[1]} << 16 | std::uint32_t{received_[2]} << 8 | received_[3]) % kBytes;
}

// The range must lie inside memory_; callers pass either an aligned sector or the whole chip. The
// contents change at once, and only the busy state takes time.
void SimSpiFlash::startErase(std::uint32_t first, std::uint32_t bytes, std::int64_t busyMs, const std::string& what)
{
    std::fill(memory_.begin() + first, memory_.begin() + first + bytes, 0xFF);
    dirty_ = true;
    operations_.push_back(what);
    if (description_.eraseStuck)
        busyForever_ = true;
    else
        busyLeft_ = std::chrono::milliseconds(busyMs);
}

// Idle and mayWrite are settled before the switch because its cases change the latch and the busy
// state. A command arriving while the chip is busy is dropped and leaves the latch as it was.
void SimSpiFlash::release()
{
    const bool complete = received_.size() >= kHeaderBytes;
    const auto command = received_.empty() ? Command::None : static_cast<Command>(received_[0]);
    const bool idle = !busy();
    // Writing commands need the write-enable latch and an unprotected chip; each one uses the latch up.
    const bool mayWrite = idle && writeEnabled_ && !description_.protect;
    switch (command) {
    case Command::WriteEnable:
        if (idle && !description_.welLost)
            writeEnabled_ = true;
        break;
    case Command::SectorErase:
        if (idle)
            writeEnabled_ = false;
        if (mayWrite && complete) {
            // Any address in the sector selects it: 0x12345 erases from 0x10000.
            const std::uint32_t sector = headerAddress() & ~(kSectorBytes - 1);
            startErase(sector, kSectorBytes, description_.sectorEraseMs, "erase " + hex(sector));
        }
        break;
    case Command::BulkErase:
        if (idle)
            writeEnabled_ = false;
        // The opcode alone is enough here, so complete is not required.
        if (mayWrite)
            startErase(0, kBytes, description_.bulkEraseMs, "bulk erase");
        break;
    case Command::PageProgram:
        if (idle)
            writeEnabled_ = false;
        if (mayWrite && complete && streamed_ > 0) {
            const std::uint32_t base = headerAddress() & ~(kPageBytes - 1);
            // page_ keeps bytes from earlier commands, so only offsets marked in pageSet_ may be
            // used. A stored 0xF0 programmed with 0x3C becomes 0x30.
            for (std::uint32_t offset = 0; offset < kPageBytes; ++offset)
                if (pageSet_[offset])
                    memory_[base + offset] &= page_[offset]; // programming only clears bits
            dirty_ = true;
            operations_.push_back("program " + hex(headerAddress()) + " " + std::to_string(streamed_));
            if (description_.programStuck)
                busyForever_ = true;
            else
                busyPolls_ = description_.programPolls;
        }
        break;
    default: break;
    }
    // Cleared after every command, even a refused one, so that the next byte is taken as an
    // opcode.
    received_.clear();
    streamed_ = 0;
    std::fill(pageSet_.begin(), pageSet_.end(), false);
}

void SimSpiFlash::write(std::uint32_t address, std::uint32_t word)
{
    // 0x8400 has bit 10 set and moves one byte; codes 5 to 7 are cut to 4, the size of a word. A
    // count of 0 moves nothing but can still release chip select.
    const std::uint32_t count = std::min<std::uint32_t>((address >> 10) & 7, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        exchange(static_cast<std::uint8_t>(word >> (24 - 8 * i)));
    }
    if (!(address & kHoldBit))
        release();
}

std::uint32_t SimSpiFlash::read(std::uint32_t address)
{
    const std::uint32_t count = std::min<std::uint32_t>((address >> 10) & 7, 4);
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first byte ends up highest: 0x12 then 0x34 gives 0x1234. The 0xFF sent out counts as
        // a command byte too, so opcode and address normally go out beforehand with the hold bit
        // set.
        word = word << 8 | exchange(0xFF);
    }
    if (!(address & kHoldBit))
        release();
    lastReceived_ = word;
    return word;
}

void SimSpiFlash::elapse(wax::Clock::Duration elapsed)
{
    busyLeft_ = std::max(wax::Clock::Duration::zero(), busyLeft_ - elapsed);
}

void SimSpiFlash::powerOn()
{
    received_.clear();
    streamed_ = 0;
    std::fill(pageSet_.begin(), pageSet_.end(), false);
    writeEnabled_ = false;
    busyLeft_ = wax::Clock::Duration::zero();
    busyForever_ = false;
    busyPolls_ = 0;
}

} // namespace tolm::sim
