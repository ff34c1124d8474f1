#pragma once
// Head memory image: the page layer shared by decoding and encoding (page check bytes, the image check value,
// check-and-compact), the decode statuses and the two process-wide diagnostic words.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

inline constexpr std::size_t kNvPageBytes = 16;
inline constexpr std::size_t kNvPageDataBytes = 15;
inline constexpr std::size_t kNvMaxPages = 4096;
inline constexpr int kNvFirstFormat = 45;
inline constexpr int kNvLastFormat = 46;

// Statuses of HeadNvram46::Decode (and of encode: 4, 5, 6).
enum NvStatus : int {
    kNvNeverDecoded = 0,
    kNvHammingError = 1,    // first page bad, or a corrected page whose image check value still fails
    kNvCheckValueError = 2, // image check value differs and no page needed correcting
    kNvLengthError = 3,     // image length does not match its pages
    kNvFormatError = 4,     // unsupported format (encode: too many pages)
    kNvSectionError = 5,    // a section failed to parse or to encode
    kNvDecoded = 6,
};

// Bits of headNvDebugFlags that force a decode failure; any non-zero value also turns on verbose output.
inline constexpr std::uint32_t kNvForceHammingError = 0x1;
inline constexpr std::uint32_t kNvForceCheckValueError = 0x2;
inline constexpr std::uint32_t kNvForceLengthError = 0x4;
inline constexpr std::uint32_t kNvForceFormatError = 0x8;
inline constexpr std::uint32_t kNvForceSectionError = 0x10;
inline constexpr std::uint32_t kNvForceOneShot = 0x1000; // a forced failure clears the whole word after use

// Process-wide diagnostic words, 0 at start. The model only reads them, apart from the one-shot clear.
extern std::atomic<std::uint32_t> headNvDebugFlags;
extern std::atomic<std::uint32_t> headNvVerboseImport;

inline bool headNvVerbose()
{
    return headNvDebugFlags.load(std::memory_order_relaxed) != 0;
}

// Check byte over the 15 data bytes of a page.
std::uint8_t hammingCheckByte(std::span<const std::uint8_t, kNvPageDataBytes> data);

// Computed check byte XOR stored byte 15; 0 for a sound page.
std::uint8_t hammingSyndrome(std::span<const std::uint8_t, kNvPageBytes> page);

// Repairs a page for a non-zero syndrome: a single data-bit error flips the bit back, anything else rewrites the
// check byte. Answers the offset inside the page of the byte it changed.
std::size_t hammingCorrectPage(std::span<std::uint8_t, kNvPageBytes> page, std::uint8_t syndrome);

// The image check value (rotate right, XOR 0x8408 per set bit, most significant bit first, no final XOR).
std::uint16_t headNvCheckValue(std::span<const std::uint8_t> bytes);

// Bitwise majority of three stored copies.
constexpr std::uint16_t majorityOf3(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    return static_cast<std::uint16_t>((a & b) | (a & c) | (b & c));
}

// Page count of an image whose compacted stream holds streamBytes bytes: data pages plus the check page.
constexpr std::size_t nvPagesForStream(std::size_t streamBytes)
{
    return (streamBytes + kNvPageDataBytes - 1) / kNvPageDataBytes + 1;
}

// Corrects every data page, checks the image check value and compacts the image in place (bytes 0-14 of every
// page moved to the front). Answers a decode status: 6, 1, 2 or 3.
int checkAndCompactImage(std::span<std::uint8_t> image);

// Prints " %02x," per byte with a line break before every 17th, 33rd ... byte, then a line end.
void hexDumpBytes(const std::uint8_t* bytes, int count);

// "Reservoir", "Left JetStack", "Right JetStack", "Center JetStack"; "Invalid" for any other heater index.
const char* heaterName(int heater);

// "MM/DD/YYYY" of the day that lies the given number of days after 1970-01-01; the text is overwritten by the
// next call on the same thread.
const char* formatCalDate(std::uint16_t days);

} // namespace tolm
