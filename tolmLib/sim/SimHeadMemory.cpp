// Head memory views and lanes per head family, and the calibration image file behind them.

#include "sim/SimHeadMemory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolm::sim {

// Keeps a head's memory as a sparse map of words, in which a word without an entry reads as erased
// flash (0xFFFF) inside the Brantor flash window and as 0 elsewhere. Board writes enter through
// hostWrite, which hands what it does not treat itself to write; write spots the erase sequence,
// then programs flash or stores a plain word. The image methods work on the same map, so
// calibration data and port traffic see one another. Reads and writes do not check the number of
// sectors: a caller has to ask accepts first.
SimHeadMemory::SimHeadMemory(HeadFamily family, std::uint32_t headVersion, bool strictFlash, std::uint32_t flashSectors)
    : family_(family),
      headVersion_(headVersion),
      strictFlash_(strictFlash),
      flashSectors_(std::min(flashSectors, kFlashWords / kSectorWords))
{
}

bool SimHeadMemory::accepts(std::uint32_t first, std::uint32_t count) const
{
    if (family_ != HeadFamily::Brantor || count == 0)
        return true;
    // Summed in 64 bits so that a large first plus count cannot wrap to a low address and pass.
    // With 32 sectors the end is 0xC00000 + 32 * 0x8000 = 0xD00000: word 0xCFFFFF passes with
    // count 1 and fails with count 2.
    const std::uint64_t end = kFlashBase + std::uint64_t(flashSectors_) * kSectorWords;
    return std::uint64_t(first) + count - 1 < end;
}

bool SimHeadMemory::holdsImage() const
{
    if (family_ != HeadFamily::Brantor)
        return true;
    // Bytes are halved because a flash word holds two. An image at 0x60000 ends at 0x68000 and
    // needs 13 sectors; one at 0xC0000 needs 25.
    return imageWord() - kFlashBase + imageBytes() / 2 <= flashSectors_ * kSectorWords;
}

bool SimHeadMemory::inFlash(std::uint32_t word) const
{
    return family_ == HeadFamily::Brantor && word >= kFlashBase && word - kFlashBase < kFlashWords;
}

std::uint32_t SimHeadMemory::flashWord(std::uint32_t word) const
{
    const auto it = words_.find(word);
    return it == words_.end() ? 0xFFFF : it->second;
}

std::uint32_t SimHeadMemory::read(std::uint32_t space, std::uint32_t word) const
{
    if (inFlash(word)) {
        const std::uint32_t stored = flashWord(word);
        if (space == port::kHeadSpace16)
            return stored;
        // Bit 8 stays clear between the lanes: a stored 0xABCD reads as 0x156CD, an erased word as
        // 0x1FEFF.
        return ((stored >> 8) & 0xFF) << 9 | (stored & 0xFF);
    }
    const auto it = words_.find(word);
    const std::uint32_t stored = it == words_.end() ? 0 : it->second;
    return space == port::kHeadSpace16 ? (stored & 0xFFFF) : stored;
}

void SimHeadMemory::program(std::uint32_t word, std::uint32_t value16)
{
    // Real flash can only clear bits; an unerased word keeps its zeros.
    words_[word] = strictFlash_ ? (flashWord(word) & value16) : value16;
}

void SimHeadMemory::eraseSector(std::uint32_t sector)
{
    const std::uint32_t first = kFlashBase + sector * kSectorWords;
    // Removing the entries is the erase, since flashWord answers 0xFFFF for a missing word.
    for (std::uint32_t w = first; w < first + kSectorWords; ++w)
        words_.erase(w);
}

void SimHeadMemory::write(std::uint32_t space, std::uint32_t word, std::uint32_t value)
{
    dirty_ = true;
    if (family_ == HeadFamily::Brantor && space == port::kHeadSpace32) {
        const bool armed = eraseArmed_;
        // Set afresh by each 32-bit write that gets here, so the erase must be the next one; a
        // 16-bit write in between leaves it armed. The arming write itself goes on to be stored as
        // a plain word.
        eraseArmed_ = word == kEraseCommandWord && value == 1;
        if (armed && value == 0xFFFFFFFF && word % kSectorWords == 0) {
            // The base is a multiple of the sector size, so both address forms agree: 0xC08000 and
            // 0x8000 each give offset 0x8000, sector 1.
            const std::uint32_t offset = word >= kFlashBase ? word - kFlashBase : word;
            if (offset < kFlashWords) {
                eraseSector(offset / kSectorWords);
                return;
            }
        }
    }
    if (inFlash(word)) {
        // Undoes the lane packing of read and drops the bits outside the lanes: 0x156CD is stored
        // as 0xABCD.
        const std::uint32_t value16 = space == port::kHeadSpace16 ? (value & 0xFFFF)
                                                                  : (((value >> 9) & 0xFF) << 8) | (value & 0xFF);
        program(word, value16);
        return;
    }
    words_[word] = space == port::kHeadSpace16 ? (value & 0xFFFF) : value;
}

void SimHeadMemory::hostWrite(std::uint32_t space, std::uint32_t word, std::uint32_t value)
{
    if (family_ == HeadFamily::Brantor && space == port::kHeadSpace32 && word == kBrantorLatchedFaults) {
        // A word without an entry reads as 0 and has nothing to clear. Writing 2 over a stored 6
        // leaves 4.
        const auto it = words_.find(word);
        if (it != words_.end())
            it->second &= ~value;
        // This path bypasses write, so it has to end a started erase sequence itself.
        eraseArmed_ = false;
        dirty_ = true;
        return;
    }
    write(space, word, value);
}

std::uint32_t SimHeadMemory::imageWord() const
{
    if (family_ != HeadFamily::Brantor)
        return kImageWordQuarlin;
    // The major is the upper half: version 0x00030005 gives 3 and an image at word 0xC60000.
    const std::uint32_t major = headVersion_ >> 16;
    return kFlashBase + (major < 4 ? 0x60000 : 0xC0000);
}

std::uint32_t SimHeadMemory::imageBytes() const
{
    return family_ == HeadFamily::Brantor ? 65536 : 32768;
}

// Size and place are checked before anything is stored, so a file refused for either leaves the
// memory as it was. A short file replaces just the words it covers. Entries are set directly
// rather than through program, so strict flash does not mix them with old content, and dirty_
// keeps its value.
bool SimHeadMemory::loadImage(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open head image file " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read head image file " + path;
        return false;
    }
    if (bytes.size() > imageBytes()) {
        error = "head image file " + path + " has " + std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(imageBytes()) + " this head holds";
        return false;
    }
    if (!holdsImage()) {
        error = "head image file " + path + " lies past the head's flash of " + std::to_string(flashSectors_) +
                " sectors";
        return false;
    }
    const std::uint32_t base = imageWord();
    if (family_ == HeadFamily::Brantor) {
        for (std::size_t k = 0; k < bytes.size(); k += 2) {
            // An odd last byte gets the erased value as its partner: a lone 0x12 is stored as
            // 0x12FF.
            const std::uint32_t low = k + 1 < bytes.size() ? bytes[k + 1] : 0xFF;
            words_[base + static_cast<std::uint32_t>(k / 2)] = std::uint32_t(bytes[k]) << 8 | low;
        }
    } else {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            words_[base + static_cast<std::uint32_t>(k)] = bytes[k];
    }
    return true;
}

// Gives the full image size whatever was loaded, high byte first as loadImage expects; words
// without an entry come out as 0xFF bytes for Brantor and 0 for the others.
std::vector<std::uint8_t> SimHeadMemory::image() const
{
    std::vector<std::uint8_t> bytes(imageBytes());
    const std::uint32_t base = imageWord();
    for (std::uint32_t k = 0; k < bytes.size(); ++k) {
        if (family_ == HeadFamily::Brantor) {
            const std::uint32_t stored = flashWord(base + k / 2);
            bytes[k] = static_cast<std::uint8_t>(k % 2 == 0 ? stored >> 8 : stored);
        } else {
            bytes[k] = static_cast<std::uint8_t>(read(port::kHeadSpace32, base + k));
        }
    }
    return bytes;
}

// Leaves dirty_ set even on success; the caller clears it with markSaved.
bool SimHeadMemory::saveImage(const std::string& path, std::string& error) const
{
    // Written beside the file and renamed over it, so the image is never left half-written.
    const std::string temporary = path + ".saving";
    const auto bytes = image();
    {
        // The inner block closes the stream before the rename, and the flush makes a buffered
        // write error show in the test below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error = "cannot write head image file " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot replace head image file " + path + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace tolm::sim
