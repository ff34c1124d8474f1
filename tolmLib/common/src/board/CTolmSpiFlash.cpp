// The board FPGA's configuration flash, driven through the SPI window of the register space: a register
// address picks the transfer (bits 10-12 the byte count, bit 13 keeps chip select asserted), so consecutive
// registers from one window address stream words through the same kind of transfer.

#include "board/CTolm.h"

#include "board/FpgaImageFile.h"
#include "clock/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tolm {

namespace {
constexpr std::uint32_t kSpiEnd = 0x8000;      // no bytes, chip select released: ends a command
constexpr std::uint32_t kSpiByte = 0x8400;     // one byte, released
constexpr std::uint32_t kSpiWord = 0x9000;     // four bytes, released
constexpr std::uint32_t kSpiByteHeld = 0xA400; // one byte, held
constexpr std::uint32_t kSpiWordHeld = 0xB000; // four bytes, held
constexpr std::uint32_t kSpiHold = 0x2000;
// The longest block sent or received in one register call, 256 words. Flashing and verifying also
// walk the image in steps of this size.
constexpr std::uint32_t kBurstBytes = 1024;

// The opcode sits in the top byte because the window sends a word's top byte first. The low 24
// bits are free for an address: programming at 0x1234 sends 0x02001234.
constexpr std::uint32_t kWriteEnable = 0x06000000;
constexpr std::uint32_t kReadStatus = 0x05000000;
constexpr std::uint32_t kPageProgram = 0x02000000;
constexpr std::uint32_t kSectorErase = 0xD8000000;
constexpr std::uint32_t kBulkErase = 0xC7000000;
constexpr std::uint32_t kReadData = 0x03000000;

constexpr std::uint32_t kStatusBusy = 0x01;
constexpr std::uint32_t kStatusWriteEnabled = 0x02;
// A status read that failed tells nothing: taken as busy and protected, so nothing goes on as if it had.
constexpr std::uint32_t kUnknownStatus = 0xFF;

constexpr std::uint32_t kFlashBytes = 0x200000;
constexpr std::uint32_t kSectorBytes = 0x10000;
constexpr std::uint32_t kProgressBytes = 0x40000;
constexpr std::uint32_t kPageBytes = 256;
// The poll counts and pauses multiply to the limits named in the messages: 33 polls of 100 ms are
// 3.3 seconds, 44 polls of 1000 ms are 44 seconds. Change them together with the texts.
constexpr int kSectorErasePolls = 33;
constexpr std::int64_t kSectorErasePollMs = 100;
constexpr int kBulkErasePolls = 44;
constexpr std::int64_t kBulkErasePollMs = 1000;
// These polls have no pause between them, so the time limit comes from how long each register read
// takes.
constexpr int kProgramPolls = 32999;
constexpr int kMaxVerifyErrors = 22;

constexpr const char* kSendCaller = "CTolm::spiSend";
constexpr const char* kReceiveCaller = "CTolm::spiReceive";
constexpr const char* kSendFailure = "Error in CTolm::spiSend writeRegs failed on leaving spi ctolm enabled.\n";

// Four held bytes give 0x8000 | 0x1000 | 0x2000 = 0xB000, the same as kSpiWordHeld. The count goes
// from 0 to 4; a larger one would spill towards the hold bit.
std::uint32_t windowAddress(std::uint32_t bytes, bool hold)
{
    return kSpiEnd | (bytes << 10) | (hold ? kSpiHold : 0);
}

// "0x..." right-aligned in 10 characters, as the progress and failure lines print addresses.
std::string address10(std::uint32_t address)
{
    char hex[16], text[16];
    std::snprintf(hex, sizeof hex, "0x%x", address);
    std::snprintf(text, sizeof text, "%10s", hex);
    return text;
}

// With fewer than four bytes the result stays in the low end: AA BB gives 0x0000AABB. The short
// last group in verifyFpgaFromFile() relies on this.
std::uint32_t bigEndianWord(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word = word << 8 | bytes[i];
    return word;
}
} // namespace

// Sends whole words through the held window and keeps the last 1 to 4 bytes for a final write,
// because only that write can apply the caller's hold choice. For 1030 bytes it sends 1024, then
// one word, then 2 bytes. byteCount must be at least 1, as the final shift is only defined for a
// non-empty group. After a failed burst chip select may still be held, so the caller has to end
// the command.
TolmStatus CTolm::spiSend(const std::uint8_t* data, std::uint32_t byteCount, bool hold)
{
    std::uint32_t remaining = byteCount;
    std::vector<std::uint32_t> words;
    // The source offset follows from what remains, and remaining drops only after a successful
    // write, so the failure message shows how much was still unsent. Copying through a vector also
    // frees data from any alignment need.
    auto sendWords = [&](std::uint32_t count) {
        words.resize(count);
        std::memcpy(words.data(), data + (byteCount - remaining), 4u * count);
        TolmStatus status = writeRegs(kSpiWordHeld, words.data(), static_cast<std::int32_t>(count), kSendCaller);
        if (status != tolmSuccess)
            std::printf("Error in CTolm::spiSend writeRegs failed at nByteCnt %u\n", remaining);
        else
            remaining -= 4 * count;
        return status;
    };
    // Strictly greater, so exactly 1024 bytes are not used up here and the final write still has a
    // group to carry.
    while (remaining > kBurstBytes)
        if (TolmStatus status = sendWords(kBurstBytes / 4))
            return status;
    // The -1 leaves a last group even when the count divides by 4: 256 bytes send 63 words and
    // keep 4 bytes.
    if (remaining > 4)
        if (TolmStatus status = sendWords((remaining - 1) / 4))
            return status;
    // The window sends the top bytes of the last word; a short group rides in the word's low bytes.
    std::uint32_t last = 0;
    std::memcpy(&last, data + (byteCount - remaining), remaining);
    last <<= 8 * (4 - remaining);
    TolmStatus status = writeReg(windowAddress(remaining, hold), last, kSendCaller);
    if (status != tolmSuccess)
        std::printf("%s", kSendFailure);
    return status;
}

// Mirror of spiSend(): held bursts first, then a last read of up to 4 bytes that applies the hold
// choice. With hold true the flash stays selected, so the next call goes on where this one
// stopped. Words are stored in host order, not as a plain byte stream, and the caller must unpack
// them that way.
TolmStatus CTolm::spiReceive(std::uint8_t* data, std::uint32_t byteCount, bool hold)
{
    std::uint32_t remaining = byteCount;
    std::vector<std::uint32_t> words;
    auto receiveWords = [&](std::uint32_t count) {
        words.resize(count);
        TolmStatus status = readRegs(kSpiWordHeld, words.data(), static_cast<std::int32_t>(count), kReceiveCaller);
        if (status != tolmSuccess) {
            std::printf("Error in CTolm::spiReceive at nByteCnt = %u\n", remaining);
            return status;
        }
        std::memcpy(data + (byteCount - remaining), words.data(), 4u * count);
        remaining -= 4 * count;
        return status;
    };
    while (remaining > kBurstBytes)
        if (TolmStatus status = receiveWords(kBurstBytes / 4))
            return status;
    if (remaining > 4)
        if (TolmStatus status = receiveWords((remaining - 1) / 4))
            return status;
    std::uint32_t last = 0;
    TolmStatus status = readReg(windowAddress(remaining, hold), last, kReceiveCaller);
    if (status != tolmSuccess) {
        std::printf("Error in CTolm::spiReceive at nByteCnt = %u\n", remaining);
        return status;
    }
    // Clears what lies above a short group: 3 bytes keep the mask 0xFFFFFF. A full group skips
    // this, since shifting a 32-bit value by 32 is undefined.
    if (remaining < 4)
        last &= (1u << (8 * remaining)) - 1;
    std::memcpy(data + (byteCount - remaining), &last, remaining);
    return status;
}

namespace {
// The single-word accesses of the procedures report a failure and go on.
void spiWrite(CTolm& board, std::uint32_t address, std::uint32_t word, const char* caller = kSendCaller)
{
    if (board.writeReg(address, word, caller) != tolmSuccess)
        std::printf("%s", kSendFailure);
}

// The address decides what follows the status byte: kSpiByteHeld keeps the status command open for
// more polls, kSpiByte ends it. A failed read returns a value with the busy bit set, so polling
// goes on, and one that never equals the write-enabled status.
std::uint32_t spiStatus(CTolm& board, std::uint32_t address)
{
    std::uint32_t value = 0;
    if (board.readReg(address, value, kReceiveCaller) != tolmSuccess) {
        std::printf("Error in CTolm::spiReceive at nByteCnt = 1\n");
        return kUnknownStatus;
    }
    return value & 0xFF;
}

// Polls the held status read until the busy bit clears; false when every poll saw it set.
bool waitNotBusy(CTolm& board, int polls, std::int64_t pauseMs)
{
    // The caller must have sent kReadStatus through the held window, and must write kSpiEnd
    // afterwards, whichever way this returns. The pause comes before each read, so even a fast
    // erase costs one pause.
    for (int i = 0; i < polls; ++i) {
        wax::Clock::instance().sleepMs(pauseMs);
        if (!(spiStatus(board, kSpiByteHeld) & kStatusBusy))
            return true;
    }
    return false;
}
} // namespace

// Erases the sector at an address, or the whole chip for -1. It sends write enable, confirms it,
// sends the erase command and polls until the flash is idle, blocking the caller meanwhile.
// Returns 0 or -1.
int CTolm::spiEraseSector(int address)
{
    static constexpr const char* kCaller = "CTolm::spiEraseSector";
    if (address != -1 && (address < 0 || static_cast<std::uint32_t>(address) >= kFlashBytes)) {
        std::printf("\nspiEraseSector(): addr is too large: \n");
        return -1;
    }
    // Write enable has to be a transfer of its own, with chip select released after it, before the
    // flash accepts an erase.
    spiWrite(*this, kSpiByte, kWriteEnable);
    spiWrite(*this, kSpiByteHeld, kReadStatus);
    // An exact comparison: a busy flash, a set protection bit or a failed status read refuses the
    // erase as well as a missing write enable.
    if (spiStatus(*this, kSpiByte) != kStatusWriteEnabled) {
        std::printf("\nspiEraseSector(): SPI Flash is not write-enabled.\n");
        return -1;
    }
    const bool bulk = address == -1;
    if (bulk)
        spiWrite(*this, kSpiByte, kBulkErase);
    else
        spiWrite(*this, kSpiWord, static_cast<std::uint32_t>(address) | kSectorErase);
    spiWrite(*this, kSpiByteHeld, kReadStatus);
    const bool done = bulk ? waitNotBusy(*this, kBulkErasePolls, kBulkErasePollMs)
                           : waitNotBusy(*this, kSectorErasePolls, kSectorErasePollMs);
    // Ends the held status read before the outcome is judged, so the timeout path also leaves chip
    // select released for the next command.
    spiWrite(*this, kSpiEnd, 0, kCaller);
    if (!done) {
        std::printf(bulk ? "\nspiEraseSector():  Bulk erase didn't finish within 44 seconds.\n"
                         : "\nspiEraseSector():  Sector erase didn't finish within 3.3 seconds.\n");
        return -1;
    }
    return 0;
}

// Programs whole words into flash that the caller has already erased, since programming can only
// turn 1 bits into 0. Each word holds its first flash byte in the top byte. The data is cut at
// page boundaries and each piece is enabled, sent and polled by itself. Returns 0, -1, or the
// status of a failed send.
int CTolm::spiProgram(std::uint32_t address, const std::uint32_t* words, std::uint32_t byteCount)
{
    static constexpr const char* kCaller = "CTolm::spiProgram";
    if (byteCount % 4 != 0) {
        std::printf("\n###  CTolm::spiProgram(): byte count isn't a multiple of 4: %u.  ###\n\n", byteCount);
        return -1;
    }
    if (address % 4 != 0) {
        std::printf("\n###  CTolm::spiProgram(): addr isn't a multiple of 4: %u.  ###\n\n", address);
        return -1;
    }
    // Summed in 64 bits so that a large address cannot wrap past the check. Ending exactly at
    // 0x200000 is allowed.
    const std::uint64_t end = std::uint64_t{address} + byteCount;
    if (end > kFlashBytes) {
        std::printf("\n###  CTolm::spiProgram():  Attempt to write past end of SPI Flash memory: %llu.  ###\n\n",
                    static_cast<unsigned long long>(end));
        return -1;
    }
    spiWrite(*this, kSpiByteHeld, kReadStatus);
    const std::uint32_t status = spiStatus(*this, kSpiByte);
    // The write-enable bit may be set or clear, because the loop sets it for each page. Any other
    // bit stops the call, including busy and the value of a failed read.
    if (status & ~kStatusWriteEnabled) {
        std::printf("\n###  CTolm::spiProgram(): SPI Flash is write-protected: %u.  ###\n\n", status);
        return -1;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
    std::uint32_t remaining = byteCount;
    while (remaining > 0) {
        // A page program wraps inside its page, so no piece may cross a boundary. For 64 bytes at
        // 0x1F0 the pieces are 16 and 48. Address and count are multiples of 4, so every piece is
        // too, and spiSend() always ends on a full word.
        const std::uint32_t piece = std::min(kPageBytes - address % kPageBytes, remaining);
        // Repeated for each piece, because the flash drops its write enable after every page
        // program.
        spiWrite(*this, kSpiByte, kWriteEnable);
        // Held, so the data of spiSend() belongs to this command. Its last write releases chip
        // select, which starts the programming.
        spiWrite(*this, kSpiWordHeld, address | kPageProgram);
        // A page whose data did not all go out is not worth waiting for.
        if (TolmStatus sent = spiSend(bytes, piece, false)) {
            spiWrite(*this, kSpiEnd, 0, kCaller);
            return sent;
        }
        spiWrite(*this, kSpiByteHeld, kReadStatus);
        bool done = false;
        for (int i = 0; i < kProgramPolls && !done; ++i)
            done = !(spiStatus(*this, kSpiByteHeld) & kStatusBusy);
        spiWrite(*this, kSpiEnd, 0, kCaller);
        if (!done) {
            std::printf("\n###  CTolm::spiProgram(): page write didn't complete within ~30ms.  ###\n\n");
            return -1;
        }
        address += piece;
        bytes += piece;
        remaining -= piece;
    }
    return 0;
}

// Works through the image in 1024-byte chunks, erasing each sector as its first chunk comes up,
// and stops at the first failure. The flash is then compared with the file, which is read again
// for that.
TolmStatus CTolm::flashFpgaFromFile(const char* fileName)
{
    std::vector<std::uint8_t> image;
    // The whole file is read and judged before the flash is touched: a file that cannot be used must not
    // leave the board with an erased configuration.
    switch (readFpgaImageFile(fileName, kFlashBytes, image)) {
    case FpgaImageRead::Ok: break;
    case FpgaImageRead::CannotOpen: std::printf("Error opening FPGA binary file\n"); return tolmFailure;
    case FpgaImageRead::Empty:
        std::printf("FPGA binary file is empty\n");
        std::printf("\nFailed FLASH of FPGA\n");
        return tolmFailure;
    case FpgaImageRead::TooBig:
        std::printf("TOLM FPGA SPI Flash program too big to fit\n");
        std::printf("\nFailed FLASH of FPGA\n");
        return tolmFailure;
    }

    TolmStatus result = tolmSuccess;
    std::uint32_t address = 0;
    std::vector<std::uint32_t> words(kBurstBytes / 4);
    for (std::size_t offset = 0; offset < image.size(); offset += kBurstBytes) {
        const std::size_t chunk = std::min<std::size_t>(kBurstBytes, image.size() - offset);
        if (address % kProgressBytes == 0)
            std::printf("\nAddress: ");
        // Chunks are 1024 bytes and a sector is a multiple of that, so the address meets every
        // sector start exactly once, before anything is written there.
        if (address % kSectorBytes == 0) {
            result = spiEraseSector(static_cast<int>(address));
            if (result != 0) {
                std::printf("Error erasing FPGA SPI sector\n");
                break;
            }
            std::printf("%s ", address10(address).c_str());
        }
        // Rounds up to whole words, as spiProgram() demands: a chunk of 6 bytes becomes 8. The
        // filler is 0xFF, the erased state, so it leaves those flash bytes as they were.
        const std::size_t padded = (chunk + 3) / 4 * 4;
        std::uint8_t group[4];
        for (std::size_t w = 0; w < padded / 4; ++w) {
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t i = 4 * w + b;
                group[b] = i < chunk ? image[offset + i] : 0xFF;
            }
            // Puts the first file byte in the top byte, which the window sends first, so the flash
            // holds the bytes in file order.
            words[w] = bigEndianWord(group, 4);
        }
        result = spiProgram(address, words.data(), static_cast<std::uint32_t>(padded));
        if (result != 0) {
            std::printf("Error prograqmming FPGA SPI sector\n");
            break;
        }
        // Only the last chunk can be shorter than 1024 bytes, so at the top of the loop the
        // address always equals the file offset.
        address += static_cast<std::uint32_t>(padded);
    }
    if (result != tolmSuccess) {
        std::printf("\n\nSPI Flash FAILED to program through address %s.\n", address10(address - 1).c_str());
        std::printf("\nFailed FLASH of FPGA\n");
        return result;
    }
    std::printf("\nSPI Flash programmed through address %s.\n", address10(address - 1).c_str());
    std::printf("VerifyFpga\n");
    // A flash that does not hold the file is a failed flash, whatever the programming steps said.
    if (verifyFpgaFromFile(fileName) != 0) {
        std::printf("\nVERIFCATION FAILED for FLASHED FPGA\n");
        return tolmFailure;
    }
    std::printf("Verification successful\n");
    return tolmSuccess;
}

// Sends one read command for address 0 and keeps chip select held across all chunks, so the flash
// streams on without a new address. Each group of up to 4 bytes is compared as a word, and the
// walk stops after 22 mismatches. A file that cannot be opened or any mismatch gives -1.
int CTolm::verifyFpgaFromFile(const char* fileName)
{
    std::vector<std::uint8_t> image;
    if (readFpgaImageFile(fileName, 0, image) == FpgaImageRead::CannotOpen) {
        std::printf("Error opening FPGA binary file\n");
        return -1;
    }
    spiWrite(*this, kSpiWordHeld, kReadData);
    int errors = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> flash(kBurstBytes);
    for (std::size_t offset = 0; offset < image.size() && errors < kMaxVerifyErrors; offset += kBurstBytes) {
        const std::size_t chunk = std::min<std::size_t>(kBurstBytes, image.size() - offset);
        // The address grows by 1024 a chunk, so the masks pick out multiples of 0x40000 for a new
        // progress row and, below, multiples of 0x10000 for an entry in it.
        if ((address & 0x3FC00) == 0)
            std::printf("\nAddress: ");
        if ((address & 0xFC00) == 0)
            std::printf("%s ", address10(address).c_str());
        if (TolmStatus status = spiReceive(flash.data(), static_cast<std::uint32_t>(chunk), true)) {
            std::printf("\n====== SPI Flash verify read returned bad status: %x. ======\n",
                        static_cast<std::uint32_t>(status));
            break;
        }
        for (std::size_t i = 0; i < chunk && errors < kMaxVerifyErrors; i += 4, address += 4) {
            // The window answers the bytes of a group first one most significant; a short last group sits in
            // the low bytes of its word.
            const std::size_t count = std::min<std::size_t>(4, chunk - i);
            std::uint32_t read = 0;
            // Copying 4 bytes stays inside the 1024-byte buffer even for a short group, because i
            // is a multiple of 4. The mask then removes bytes left from an earlier chunk: a count
            // of 2 keeps 0xFFFF.
            std::memcpy(&read, flash.data() + i, 4);
            if (count < 4)
                read &= (1u << (8 * count)) - 1;
            const std::uint32_t expected = bigEndianWord(image.data() + offset + i, count);
            if (read != expected) {
                std::printf("\nSPI Flash verify failure: %s: 0x%08x <> 0x%08x\n", address10(address).c_str(), read,
                            expected);
                ++errors;
            }
        }
    }
    std::uint32_t ignored = 0;
    // A read of no bytes that releases chip select. It is reached after a failed receive too, so
    // the long read command does not stay open.
    if (readReg(kSpiEnd, ignored, kReceiveCaller) != tolmSuccess)
        std::printf("Error in CTolm::spiReceive at nByteCnt = 0\n");
    if (errors > 0) {
        std::printf("\n\nSPI Flash verify completed with %d errors.\n\n", errors);
        return -1;
    }
    std::printf("\n\nSPI Flash verify completed without errors.\n\n");
    return 0;
}

} // namespace tolm
