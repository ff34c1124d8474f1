#pragma once
// The memory behind a board's head port, seen through the 32-bit and the 16-bit view, with the lane rules
// of the head family and its non-volatile calibration image.
//
// Quarlin, Velden and boards without a known head: plain 32-bit words; the 16-bit view is the low half of
// a word. The calibration image keeps one byte in the low byte of each word from word 2048.
// Brantor: the head's flash answers at words 0xC00000 and up and holds 16 bits per word. The 32-bit view
// carries the two bytes in two 9-bit lanes (bits 9-16 and 0-7), the 16-bit view as bits 8-15 and 0-7.
// A sector (32768 words) is erased by writing 1 to word 0xFFFF and then 0xFFFFFFFF to the sector's first
// word, given with or without the window base. The calibration image lies at 0x60000 words into the
// flash for head FPGA majors below 4, else at 0xC0000. The flash has a set number of sectors: a head request
// that reaches past them fails, as a head without that much flash cannot answer it.

#include "sim/SimBoardDriver.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolm::sim {

class SimHeadMemory {
public:
    static constexpr std::uint32_t kImageWordQuarlin = 2048;
    static constexpr std::uint32_t kFlashBase = 0xC00000;
    static constexpr std::uint32_t kFlashWords = 0x400000;
    static constexpr std::uint32_t kSectorWords = 32768;
    static constexpr std::uint32_t kEraseCommandWord = 0xFFFF;
    static constexpr std::uint32_t kBrantorLatchedFaults = 12;

    static constexpr std::uint32_t kDefaultFlashSectors = 32;

    SimHeadMemory(HeadFamily family, std::uint32_t headVersion, bool strictFlash,
                  std::uint32_t flashSectors = kDefaultFlashSectors);

    // False when head words first .. first + count - 1 reach past the end of the flash.
    bool accepts(std::uint32_t first, std::uint32_t count) const;
    // True when the calibration image lies inside the flash (always for heads without one).
    bool holdsImage() const;

    std::uint32_t read(std::uint32_t space, std::uint32_t word) const;
    // The head's own contents changing (start-up values, test hooks).
    void write(std::uint32_t space, std::uint32_t word, std::uint32_t value);
    // A write from the board: as write, except that a Brantor head's latched fault word (word 12) clears the
    // bits written as one.
    void hostWrite(std::uint32_t space, std::uint32_t word, std::uint32_t value);

    // First head word and size in bytes of the calibration image of this family.
    std::uint32_t imageWord() const;
    std::uint32_t imageBytes() const;
    bool loadImage(const std::string& path, std::string& error);
    bool saveImage(const std::string& path, std::string& error) const;
    std::vector<std::uint8_t> image() const;
    bool dirty() const { return dirty_; }
    void markSaved() { dirty_ = false; }

private:
    bool inFlash(std::uint32_t word) const;
    std::uint32_t flashWord(std::uint32_t word) const; // 16-bit flash content, erased = 0xFFFF
    void program(std::uint32_t word, std::uint32_t value16);
    void eraseSector(std::uint32_t sector);

    HeadFamily family_;
    std::uint32_t headVersion_;
    bool strictFlash_;
    std::uint32_t flashSectors_;
    bool eraseArmed_ = false;
    bool dirty_ = false;
    std::unordered_map<std::uint32_t, std::uint32_t> words_;
};

} // namespace tolm::sim
