/*
 * Parses text tables into numbers and packs 4-bit offsets into words. Entry lists and NOTF offsets
 * go through firstNumber, while readOffsetRamLines scans its columns itself. A caller passes each
 * NOTF line to parseNotfLine and the resulting pattern to applyNotfPattern; where patterns
 * overlap, the one applied last wins. Neither of these calls validNotfOffset, so the range check
 * is the caller's step between them. Nothing is kept between calls except the position of the
 * stream.
 */
#include "console/HeadDataText.h"

#include <cctype>
#include <cstdlib>

namespace tolm::console {
namespace {

template <typename T>
std::optional<T> firstNumber(const std::string& line, int base)
{
    const char* begin = line.c_str();
    char* end = nullptr;
    // Hex is read unsigned and decimal signed, both in 64 bits, before the cut to 32: decimal
    // 4294967295 becomes -1 as an int32.
    const long long value = base == 16 ? static_cast<long long>(std::strtoull(begin, &end, 16))
                                       : std::strtoll(begin, &end, 10);
    if (end == begin)
        return std::nullopt;
    return static_cast<T>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

constexpr std::size_t kShortestNotfLine = 6;
constexpr std::int32_t kLargestOffsetNum = 15;

} // namespace

std::optional<std::int32_t> firstDecimal(const std::string& line)
{
    return firstNumber<std::int32_t>(line, 10);
}

std::optional<std::uint32_t> firstHex(const std::string& line)
{
    return firstNumber<std::uint32_t>(line, 16);
}

std::vector<std::int32_t> readEntryLines(std::istream& in, std::size_t count, bool hexadecimal)
{
    std::vector<std::int32_t> entries(count, 0);
    std::int32_t previous = 0;
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (in && std::getline(in, line)) {
            if (hexadecimal) {
                if (const auto v = firstHex(line))
                    previous = static_cast<std::int32_t>(*v);
            } else if (const auto v = firstDecimal(line)) {
                previous = *v;
            }
        }
        // Written on every pass, so the lines "5", "", "7" with a count of 4 give 5, 5, 7, 7.
        entries[i] = previous;
    }
    return entries;
}

std::optional<NotfPattern> parseNotfLine(const std::string& line, int addressBits)
{
    if (line.size() < kShortestNotfLine || line[0] == '%' || line[0] == '#')
        return std::nullopt;
    NotfPattern pattern;
    int bit = 0;
    std::size_t at = 0;
    // The leftmost character is address bit 0. With 4 address bits, "10x1 3" gives value 9, mask
    // 11 and offset 3, which selects addresses 9 and 13.
    for (; at < line.size() && bit < addressBits; ++at) {
        switch (line[at]) {
        case '1':
            pattern.value |= 1u << bit;
            pattern.mask |= 1u << bit;
            ++bit;
            break;
        case '0':
            pattern.mask |= 1u << bit;
            ++bit;
            break;
        case 'x':
        case 'X':
        case '.': ++bit; break;
        // An underscore only groups characters and takes no address bit.
        case '_': break;
        default: return std::nullopt;
        }
    }
    if (bit < addressBits)
        return std::nullopt;
    // One separator character, then the offset number.
    if (at >= line.size())
        return std::nullopt;
    // The check above keeps at + 1 within the line's size, so substr cannot throw; a bare
    // separator yields an empty string and no offset.
    const auto offset = firstDecimal(line.substr(at + 1));
    if (!offset)
        return std::nullopt;
    pattern.offsetNum = *offset;
    return pattern;
}

void applyNotfPattern(std::vector<std::uint32_t>& words, const NotfPattern& pattern)
{
    const std::uint32_t offset = static_cast<std::uint32_t>(pattern.offsetNum) & 0xF;
    const std::uint32_t addresses = static_cast<std::uint32_t>(words.size()) * 4;
    for (std::uint32_t a = 0; a < addresses; ++a) {
        // A value bit outside the mask would make this match nothing; parseNotfLine sets value
        // bits only together with their mask bits.
        if ((a & pattern.mask) != pattern.value)
            continue;
        const std::uint32_t shift = 4 * (a % 4);
        std::uint32_t& word = words[a / 4];
        // Address 6 is word 1, shift 8: offset 3 turns 0x1234 into 0x1334.
        word = ((word & ~(0xFu << shift)) | (offset << shift)) & 0xFFFF;
    }
}

bool readOffsetRamLines(std::istream& in, std::int32_t (&values)[kOffsetRamValues])
{
    // Declared outside the line loop so that a short line inherits the columns of the line before.
    std::int32_t row[8] = {};
    std::string line;
    for (int r = 0; r < 8; ++r) {
        if (!in || !std::getline(in, line))
            return false;
        // Numbers in order up to the first that cannot be read; the columns after it keep the line before's.
        const char* p = line.c_str();
        for (int c = 0; c < 8; ++c) {
            char* end = nullptr;
            const long long v = std::strtoll(p, &end, 10);
            if (end == p)
                break;
            row[c] = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(v)));
            p = end;
        }
        for (int c = 0; c < 8; ++c)
            values[8 * r + c] = row[c];
    }
    return true;
}

bool validNotfOffset(std::int32_t offsetNum)
{
    return offsetNum >= 0 && offsetNum <= kLargestOffsetNum;
}

} // namespace tolm::console
