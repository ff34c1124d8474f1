#pragma once
// The text forms of a head's per-jet and per-row tables, apart from any head: entry lists with one number a line,
// the NOTF address patterns that build the pattern RAM, and the offset RAM's eight lines of eight numbers.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tolm::console {

// The first number of a line as "%d" reads it (leading blanks skipped, anything after it ignored); empty when
// the line holds none. The number keeps its low 32 bits.
std::optional<std::int32_t> firstDecimal(const std::string& line);
// As firstDecimal, as "%x" reads it ("0x" accepted).
std::optional<std::uint32_t> firstHex(const std::string& line);

// `count` entries, one a line, whole lines of any length. A line without a number, and every entry after the
// end of the input, repeats the entry before it (0 for the first). Lines past `count` are not read.
std::vector<std::int32_t> readEntryLines(std::istream& in, std::size_t count, bool hexadecimal);

// One line of a NOTF pattern file: the address value and mask its pattern selects, and its offset number.
struct NotfPattern {
    std::uint32_t value = 0;
    std::uint32_t mask = 0;
    std::int32_t offsetNum = 0;
};
// Empty for a line to skip: a comment ("%" or "#" first), a line shorter than 6 characters, a pattern
// character other than 1 0 x X . _, a line that ends before `addressBits` bits are taken, or no offset number.
std::optional<NotfPattern> parseNotfLine(const std::string& line, int addressBits);
// An offset number fits its 4-bit field only from 0 to 15; a larger one would spill into its neighbours.
bool validNotfOffset(std::int32_t offsetNum);
// Sets the 4-bit field of every address the pattern selects to its offset number (0..15); the words hold 16 bits.
void applyNotfPattern(std::vector<std::uint32_t>& words, const NotfPattern& pattern);

inline constexpr std::size_t kOffsetRamValues = 64;
// Eight lines of eight numbers; a number missing on a line keeps the value of its column on the line before
// (0 on the first line). False when the input has fewer than eight lines.
bool readOffsetRamLines(std::istream& in, std::int32_t (&values)[kOffsetRamValues]);

} // namespace tolm::console
