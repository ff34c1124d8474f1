// Page layer of the head memory image: check bytes, image check value, check-and-compact, small shared texts.
#include "headNvCommon.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace tolm {

std::atomic<std::uint32_t> headNvDebugFlags{0};
std::atomic<std::uint32_t> headNvVerboseImport{0};

namespace {

constexpr std::uint8_t kHammingSeed = 0x9A;

// Contribution of data byte i holding value v to the check byte: bits 0-2 locate the bit inside the byte, bits 3-6
// are set for the clear bits of the byte's position when the byte has odd parity, bit 7 is that parity.
using HammingTable = std::array<std::array<std::uint8_t, 256>, kNvPageDataBytes>;

constexpr HammingTable makeHammingTable()
{
    HammingTable table{};
    const auto odd = [](unsigned x) { return (std::popcount(x) & 1) != 0; };
    for (unsigned i = 0; i < kNvPageDataBytes; ++i)
        for (unsigned v = 0; v < 256; ++v) {
            unsigned bits = odd(v & 0xAA) | (odd(v & 0xCC) << 1) | (odd(v & 0xF0) << 2);
            if (odd(v))
                bits |= 0x80 | ((~i & 0xF) << 3);
            table[i][v] = static_cast<std::uint8_t>(bits);
        }
    return table;
}
constexpr HammingTable kHammingTable = makeHammingTable();

// The check value is linear in its state and its input, so a byte can be applied as one rotation by 8 plus the
// byte's own contribution from a zero state.
constexpr std::uint16_t checkValueStep(std::uint16_t v, bool bit)
{
    v = static_cast<std::uint16_t>((v >> 1) | (v << 15));
    return bit ? static_cast<std::uint16_t>(v ^ 0x8408) : v;
}

constexpr std::array<std::uint16_t, 256> makeCheckValueTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t v = 0;
        for (int bit = 7; bit >= 0; --bit)
            v = checkValueStep(v, ((b >> bit) & 1) != 0);
        table[b] = v;
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCheckValueTable = makeCheckValueTable();

constexpr std::uint16_t swapBytes(std::uint16_t v)
{
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

// Two bytes rotate the state by 16 bits, which leaves it as it was, and the rule is linear: over an even number of
// bytes the value is the contribution of the XOR of all big-endian 16-bit words. So the words are folded first
// (at memory speed) and the rule is applied once.
constexpr std::uint16_t wordContribution(std::uint16_t word)
{
    return static_cast<std::uint16_t>(swapBytes(kCheckValueTable[word >> 8]) ^ kCheckValueTable[word & 0xFF]);
}

// XOR of the big-endian 16-bit words of an even-length run.
std::uint16_t foldWords(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t wide = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + i, sizeof chunk);
        wide ^= chunk;
    }
    // Four 16-bit lanes in host order; each lane is a big-endian word read in host order.
    std::uint16_t lanes = static_cast<std::uint16_t>(wide ^ (wide >> 16) ^ (wide >> 32) ^ (wide >> 48));
    std::uint16_t word = std::endian::native == std::endian::little ? swapBytes(lanes) : lanes;
    for (; i + 2 <= length; i += 2)
        word ^= static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
    return word;
}

std::uint16_t readBE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

std::uint8_t hammingCheckByte(std::span<const std::uint8_t, kNvPageDataBytes> data)
{
    std::uint8_t check = kHammingSeed;
    for (std::size_t i = 0; i < kNvPageDataBytes; ++i)
        check ^= kHammingTable[i][data[i]];
    return check;
}

std::uint8_t hammingSyndrome(std::span<const std::uint8_t, kNvPageBytes> page)
{
    return static_cast<std::uint8_t>(hammingCheckByte(page.first<kNvPageDataBytes>()) ^ page[15]);
}

std::size_t hammingCorrectPage(std::span<std::uint8_t, kNvPageBytes> page, std::uint8_t syndrome)
{
    if (syndrome >= 0x81) {
        const std::size_t byte = 15 - ((syndrome >> 3) & 15);
        page[byte] ^= static_cast<std::uint8_t>(1u << (syndrome & 7));
        return byte;
    }
    page[15] = hammingCheckByte(page.first<kNvPageDataBytes>());
    return 15;
}

std::uint16_t headNvCheckValue(std::span<const std::uint8_t> bytes)
{
    const std::size_t even = bytes.size() & ~std::size_t{1};
    std::uint16_t v = wordContribution(foldWords(bytes.data(), even));
    if (bytes.size() % 2 != 0)
        v = static_cast<std::uint16_t>(swapBytes(v) ^ kCheckValueTable[bytes.back()]);
    return v;
}

int checkAndCompactImage(std::span<std::uint8_t> image)
{
    const std::size_t length = image.size();
    if (length % kNvPageBytes != 0) {
        std::printf("%s:%d buffer size (%d) not a multiple of 16\n", "headNvCommon", 367, static_cast<int>(length));
        return kNvLengthError;
    }
    // Without a data page and the check page the stored value would lie before the buffer.
    if (length < 2 * kNvPageBytes) {
        std::printf("%s: buffer size (%d) holds no data page and check page\n", "checkAndCompactImage",
                    static_cast<int>(length));
        return kNvLengthError;
    }

    const std::size_t pages = length / kNvPageBytes;
    bool corrected = false;
    for (std::size_t p = 0; p + 1 < pages; ++p) {
        const auto page = image.subspan(p * kNvPageBytes).first<kNvPageBytes>();
        const std::uint8_t syndrome = hammingSyndrome(page);
        if (syndrome == 0)
            continue;
        const std::size_t at = hammingCorrectPage(page, syndrome);
        std::printf("Hamming error: buf[%d] changed to 0x%02x\n", static_cast<int>(p * kNvPageBytes + at), page[at]);
        corrected = true;
    }

    const std::uint8_t* checkPage = image.data() + length - kNvPageBytes;
    const std::uint16_t stored = majorityOf3(readBE16(checkPage + 10), readBE16(checkPage + 12),
                                             readBE16(checkPage + 14));
    const std::uint16_t computed = headNvCheckValue(image.first(length - kNvPageBytes));
    if (stored != computed) {
        if (corrected) {
            std::printf("Hamming code failure\n");
            return kNvHammingError;
        }
        std::printf("CRC errors, stored CRC=%04x, computed CRC=%04x\n", stored, computed);
        return kNvCheckValueError;
    }

    std::size_t out = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        std::memmove(image.data() + out, image.data() + p * kNvPageBytes, kNvPageDataBytes);
        out += kNvPageDataBytes;
    }
    return kNvDecoded;
}

void hexDumpBytes(const std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i != 0 && i % 16 == 0)
            std::printf("\n");
        std::printf(" %02x,", bytes[i]);
    }
    std::printf("\n");
}

const char* heaterName(int heater)
{
    static constexpr const char* kNames[] = {"Reservoir", "Left JetStack", "Right JetStack", "Center JetStack"};
    return heater >= 0 && heater < 4 ? kNames[heater] : "Invalid";
}

const char* formatCalDate(std::uint16_t days)
{
    // Civil date from a day number (proleptic Gregorian), era-based so it needs no loop.
    thread_local char text[16];
    const long z = static_cast<long>(days) + 719468;
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", month % 100, day % 100, year % 10000);
    return text;
}

} // namespace tolm
