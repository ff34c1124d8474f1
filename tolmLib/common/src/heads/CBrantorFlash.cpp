// Brantor head FPGA flash: the golden (fall-back) and working FPGA images in the head's SPI flash, written from
// a file and verified, and the sector copy that moves an old head's calibration out of the working image's way.

#include "board/CTolm.h"
#include "heads/CBrantor.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace tolm {

namespace {
// Counted in 16-bit flash words: byte address 0xA0000, which is also kGoldenLimit, so a golden
// image held to that limit ends where the working image starts.
constexpr std::uint32_t kWorkingWord = 0x50000;
constexpr long kGoldenLimit = 0xA0000;
// In bytes from the start of the working image: 0xA0000 + 0xC0000 = 0x160000, which stays below
// kCalibrationByte.
constexpr long kWorkingLimit = 0xC0000;
// From head FPGA 4.0 the calibration image sits at flash byte 0x180000; a golden image must end before it.
constexpr long kCalibrationByte = 0x180000;
// Must equal one flash sector, because the write and verify loops step the word address by
// kSectorWords for each chunk read.
constexpr std::size_t kChunkBytes = 65536;
// The message in verifyFpga spells out the number 22, so change both together.
constexpr int kMismatchLimit = 22;

// unique_ptr calls its deleter just for a non-null pointer, so fclose does not see the null of a
// failed open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openImage(const char* fileName)
{
    // A null name skips fopen and yields the same empty handle as a file that cannot be opened.
    File file(fileName ? std::fopen(fileName, "rb") : nullptr);
    if (!file)
        std::printf("\nError opening fpga binary file %s.\n\n", fileName ? fileName : "(null)");
    return file;
}

// fread returns less than a full chunk at the end of the file or on an error, so callers take a
// short count as the last chunk.
std::size_t readChunk(std::FILE* file, std::vector<std::uint8_t>& chunk)
{
    return std::fread(chunk.data(), 1, chunk.size(), file);
}
} // namespace

// The target is erased before the source is read, so from and to must differ. The source sector
// itself is left as it was.
TolmStatus CBrantor::copyHeadFlashSector(std::uint32_t from, std::uint32_t to)
{
    static constexpr const char* kCaller = "CBrantor::copyHeadFlashSector";
    std::vector<std::uint32_t> words;
    try {
        // Allocated before the erase, so running out of memory leaves the flash untouched.
        words.resize(kSectorWords);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    std::printf("Copying head spi flash sector %u to %u\n", from, to);
    // Erased with the full flash word address, as every other erase of the flash.
    eraseHeadNvramSector(kFlashWindow + to * kSectorWords);
    if (TolmStatus status = board->readHead(kFlashWindow + from * kSectorWords, words.data(),
                                            static_cast<std::int32_t>(kSectorWords), kCaller)) {
        std::printf("Error return from readHead() %d\n", status);
        return tolmFailure;
    }
    if (TolmStatus status = board->writeHead(kFlashWindow + to * kSectorWords, words.data(), kSectorWords, kCaller)) {
        std::printf("Error return from writeHead() %d\n", status);
        return tolmFailure;
    }
    return tolmSuccess;
}

// A nonzero golden selects the image at word 0, zero the one at kWorkingWord. The version, file
// and size checks come before the first change to the flash; then old sectors are moved, the file
// is written, and a read-back decides the result.
TolmStatus CBrantor::flashFpga(const char* fileName, std::uint8_t golden)
{
    std::uint32_t raw = 0;
    // The version sets the size limit and decides whether sectors must move, so nothing can go on
    // without it.
    if (board->readRegs(reg::kHeadVersion, &raw, 1, "CBrantor::flashFpga") != tolmSuccess) {
        std::printf("\nError: the head fpga version could not be read; nothing flashed.\n");
        return tolmFailure;
    }
    const HeadFpgaVersion version{raw};

    long size = 0;
    {
        File probe = openImage(fileName);
        if (!probe)
            return tolmFailure;
        // The length comes from seeking to the end. This handle closes with its block, and the
        // file is opened anew for writing.
        std::fseek(probe.get(), 0, SEEK_END);
        size = std::ftell(probe.get());
    }
    // ftell returns -1 on failure, so this test stops that case as well as an empty file.
    if (size <= 0) {
        std::printf("\nError: fpga binary file %s is empty.\n", fileName);
        return tolmFailure;
    }
    if (!golden) {
        // Version 4.4 is refused here, 4.5 and the 1.x versions pass. A golden image written and
        // verified earlier through this object lifts the check.
        if (!goldenFlashed && version.major() != 1 && !version.atLeast(4, 5)) {
            std::printf("\nError: flashing working copy of fpga requires current fpga version 4.5 or greater.\n");
            return tolmFailure;
        }
        if (size > kWorkingLimit) {
            std::printf("\nError: fpga binary is too large for working copy storage: %d.\n", static_cast<int>(size));
            return tolmFailure;
        }
    } else {
        // An image of 0xB0000 bytes is accepted as golden on version 4.5 but refused on 4.4, where
        // the limit is 0xA0000.
        const long limit = version.atLeast(4, 5) ? kCalibrationByte : kGoldenLimit;
        if (size > limit) {
            std::printf("\nError: fpga binary is too large for golden copy storage: %d.\n", static_cast<int>(size));
            return tolmFailure;
        }
    }

    // Heads before 4.0 keep their calibration (sector 12) and sector 11 where a working image lands: both move
    // up first, unless already moved.
    if (version.major() < 4) {
        // The working image starts in sector 10 and at its limit fills 12 sectors, 10 to 21, so
        // targets 23 and 24 lie beyond it. Sector 24 begins at byte 24 * 65536 = 0x180000,
        // kCalibrationByte.
        const std::pair<std::uint32_t, std::uint32_t> moves[2] = {{12, 24}, {11, 23}};
        for (const auto& [from, to] : moves) {
            std::uint32_t first = 0;
            board->readHead16(kFlashWindow + to * kSectorWords, &first, 1, "CBrantor::flashFpga");
            // Erased flash reads 0xFFFF. Any other first word means the target is already filled;
            // copying again would replace the moved data with whatever the working image has since
            // put in sectors 11 and 12.
            if ((first & 0xFFFF) != 0xFFFF)
                continue;
            // The copy is read back and compared, because the old place is about to be
            // overwritten.
            if (copyHeadFlashSector(from, to) != tolmSuccess || !sectorsEqual(from, to)) {
                std::printf("\nError: head spi flash sector %u could not be moved to sector %u; nothing flashed.\n",
                            from, to);
                return tolmFailure;
            }
        }
    }

    File file = openImage(fileName);
    if (!file)
        return tolmFailure;
    std::uint32_t offset = golden ? 0 : kWorkingWord;
    std::printf("Start flashing file:  %s, at address 0x%x.\n", fileName, offset);
    std::vector<std::uint8_t> chunk(kChunkBytes);
    long long written = 0;
    for (;;) {
        const std::size_t n = readChunk(file.get(), chunk);
        // A 100000-byte file gives chunks of 65536 and 34464 bytes. A file that is an exact
        // multiple of the chunk size ends with a read of 0 bytes, which must not be written.
        if (n > 0)
            writeHeadNvram(chunk.data(), offset, static_cast<std::int32_t>(n));
        written += static_cast<long long>(n);
        if (n < kChunkBytes)
            break;
        offset += kSectorWords;
    }
    std::printf("Finished flashing file:  %s,  containing %lld bytes.\n", fileName, written);
    file.reset();

    std::printf("\nVerifyFpga\n");
    // The loop above keeps no write status; this comparison with the file determines success.
    if (TolmStatus status = verifyFpga(fileName, golden)) {
        std::printf("Verification FAILED.\n");
        return status;
    }
    std::printf("Verification successful.\n");
    // Set after verification has passed, so a failed golden write does not open the way for a
    // working image on heads below 4.5.
    if (golden)
        goldenFlashed = 1;
    return tolmSuccess;
}

// A failed read of either sector counts as unequal, which makes flashFpga stop before writing the
// image.
bool CBrantor::sectorsEqual(std::uint32_t a, std::uint32_t b)
{
    std::vector<std::uint32_t> first(kSectorWords), second(kSectorWords);
    return board->readHead16(kFlashWindow + a * kSectorWords, first.data(), static_cast<std::int32_t>(kSectorWords),
                             "CBrantor::flashFpga") == tolmSuccess &&
           board->readHead16(kFlashWindow + b * kSectorWords, second.data(), static_cast<std::int32_t>(kSectorWords),
                             "CBrantor::flashFpga") == tolmSuccess &&
           first == second;
}

// Compares the file with the flash chunk by chunk and succeeds when no byte differs and each read
// worked. It changes nothing in the flash.
TolmStatus CBrantor::verifyFpga(const char* fileName, std::uint8_t golden)
{
    File file = openImage(fileName);
    if (!file)
        return tolmFailure;
    std::uint32_t offset = golden ? 0 : kWorkingWord;
    std::printf("Start verifying file:  %s, at address 0x%x.\n", fileName, offset);
    std::vector<std::uint8_t> chunk(kChunkBytes), flash(kChunkBytes);
    // Byte address for the mismatch messages, while offset counts 16-bit words: word 0x50000 is
    // shown as byte 0xA0000. Both must advance together.
    unsigned long byteBase = golden ? 0 : 2ul * kWorkingWord;
    int mismatches = 0;
    bool readFailed = false;
    for (;;) {
        const std::size_t n = readChunk(file.get(), chunk);
        if (n == 0)
            break;
        // A flash that cannot be read does not hold the image.
        if (readHeadNvram(flash.data(), offset, static_cast<std::int32_t>(n)) != tolmSuccess) {
            readFailed = true;
            break;
        }
        for (std::size_t i = 0; i < n && mismatches < kMismatchLimit; ++i) {
            if (flash[i] == chunk[i])
                continue;
            std::printf("Mismatch at address %08lx:  read %08lx   file %08lx\n", byteBase + i,
                        static_cast<unsigned long>(flash[i]), static_cast<unsigned long>(chunk[i]));
            if (++mismatches == kMismatchLimit)
                std::printf("Exiting after 22 error limit reached.\n");
        }
        // A short chunk was the last one; reaching the mismatch limit ends the comparison early.
        if (n < kChunkBytes || mismatches >= kMismatchLimit)
            break;
        offset += kSectorWords;
        byteBase += kChunkBytes;
    }
    if (mismatches < kMismatchLimit)
        std::printf("Reached end-of-file with %ld errors\n", static_cast<long>(mismatches));
    return mismatches == 0 && !readFailed ? tolmSuccess : tolmFailure;
}

} // namespace tolm
