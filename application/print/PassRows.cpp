#include "print/PassRows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// The bits of each byte of a 64-bit word in reverse order (first pixel from bit 7 to bit 0).
inline std::uint64_t reverseBitsInBytes(std::uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return v;
}

// Bytes [from, n) of a row, one at a time: the tails the vector loops leave.
inline void convertTail(const std::uint8_t* in, std::uint8_t* out, std::size_t from, std::size_t n, bool forward)
{
    for (std::size_t i = from; i < n; ++i)
        out[i] = forward ? static_cast<std::uint8_t>(reverseBitsInBytes(in[i])) : in[n - 1 - i];
}

void convertPortable(const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool forward)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        if (forward) {
            std::memcpy(&word, in + i, 8);
            word = reverseBitsInBytes(word);
        } else {
            // Line byte j is layer byte n - 1 - j with its bits as they are.
            std::memcpy(&word, in + n - i - 8, 8);
            word = __builtin_bswap64(word);
        }
        std::memcpy(out + i, &word, 8);
    }
    convertTail(in, out, i, n, forward);
}

// 32 bytes at a time: each byte's bits reversed through two nibble look-ups, or the bytes' order reversed.
__attribute__((target("avx2"))) void convertAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool forward)
{
    std::size_t i = 0;
    if (forward) {
        const __m256i table = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB,
                                               0x7, 0xF, 0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD,
                                               0x3, 0xB, 0x7, 0xF);
        const __m256i low = _mm256_set1_epi8(0x0F);
        for (; i + 32 <= n; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
            const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(_mm256_slli_epi16(lo, 4), hi));
        }
    } else {
        const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                                 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        for (; i + 32 <= n; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + n - i - 32));
            const __m256i r = _mm256_shuffle_epi8(v, reverse);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(r, r, 1));
        }
    }
    convertTail(in, out, i, n, forward);
}

using ConvertFn = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, bool);

ConvertFn chooseConverter()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &convertAvx2 : &convertPortable;
}

} // namespace

void convertRow(const std::uint8_t* layerRow, std::uint8_t* lineRow, std::size_t bytesPerLine, bool forward)
{
    static const ConvertFn convert = chooseConverter();
    convert(layerRow, lineRow, bytesPerLine, forward);
}

void convertRowPortable(const std::uint8_t* layerRow, std::uint8_t* lineRow, std::size_t bytesPerLine, bool forward)
{
    convertPortable(layerRow, lineRow, bytesPerLine, forward);
}

void cutPassRows(const std::uint8_t* layer, int layerRows, std::uint8_t* line, int lineRows, std::size_t bytesPerLine,
                 const PassCut& cut)
{
    // Rows this pass does not fill are cleared; the others are written whole, so clearing them first is not needed.
    int filledFrom = 0, filledTo = 0; // line rows [filledFrom, filledTo) are written
    if (cut.passCount >= 1 && layerRows >= 1) {
        const long long rowsInPass = layerRows / cut.passCount;
        long long first = 0; // the first k with both rows inside their images
        if (cut.startRow < 0)
            first = -static_cast<long long>(cut.startRow);
        if (cut.sourceRow < 0)
            first = std::max<long long>(first,
                                        (-static_cast<long long>(cut.sourceRow) + cut.passCount - 1) / cut.passCount);
        long long last = rowsInPass; // one past the last k
        last = std::min<long long>(last, static_cast<long long>(lineRows) - cut.startRow);
        if (cut.sourceRow < layerRows)
            last = std::min<long long>(last,
                                       (static_cast<long long>(layerRows) - 1 - cut.sourceRow) / cut.passCount + 1);
        else
            last = 0;
        if (first < last) {
            filledFrom = static_cast<int>(cut.startRow + first);
            filledTo = static_cast<int>(cut.startRow + last);
            for (long long k = first; k < last; ++k)
                convertRow(layer + static_cast<std::size_t>(cut.sourceRow + k * cut.passCount) * bytesPerLine,
                           line + static_cast<std::size_t>(cut.startRow + k) * bytesPerLine, bytesPerLine, cut.forward);
        }
    }
    std::memset(line, 0, static_cast<std::size_t>(filledFrom) * bytesPerLine);
    std::memset(line + static_cast<std::size_t>(filledTo) * bytesPerLine, 0,
                static_cast<std::size_t>(lineRows - filledTo) * bytesPerLine);
}
