#include "stream/SampleColumns.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLM_X86_KERNELS 1
#endif

namespace tolm {

namespace {

// Columns done together: each word column then reads a short run of every line, and the words written stay in
// cache until the next word column fills their cache lines further.
constexpr std::size_t kColumnBlock = 8192;

template <SampleBits B>
constexpr int kBitsPerSample = B == SampleBits::level ? 2 : 1;

template <SampleBits B>
inline std::uint32_t bitsOf(std::uint8_t level)
{
    if constexpr (B == SampleBits::lowBit)
        return level & 1u;
    else if constexpr (B == SampleBits::anyDrop)
        return (level & 3u) != 0;
    else
        return level & 3u;
}

// One word column (`count` lines, at most a word's worth) of columns [from, to); returns `to`.
template <SampleBits B>
std::size_t plainWords(const std::uint8_t* const* lines, std::size_t count, std::size_t from, std::size_t to,
                       std::uint32_t* out, std::size_t columnStride)
{
    for (std::size_t c = from; c < to; ++c) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < count; ++k)
            word |= bitsOf<B>(lines[k][c]) << (k * kBitsPerSample<B>);
        out[c * columnStride] = word;
    }
    return to;
}

#ifdef TOLM_X86_KERNELS

// The vector kernels build one byte of every column's word from 8 (one bit) or 4 (two bits) lines, last line
// first: shift what is there up by a sample, or in the next line's bits. No bit crosses into the next byte, as a
// byte never holds more than its 8 bits.

template <SampleBits B>
inline __m128i sampleBits128(__m128i v)
{
    if constexpr (B == SampleBits::lowBit)
        return _mm_and_si128(v, _mm_set1_epi8(1));
    else if constexpr (B == SampleBits::anyDrop)
        return _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 1)), _mm_set1_epi8(1));
    else
        return _mm_and_si128(v, _mm_set1_epi8(3));
}

template <SampleBits B>
__attribute__((always_inline)) inline __m128i byte128(const std::uint8_t* const* lines, std::size_t count,
                                                      std::size_t c)
{
    __m128i byte = _mm_setzero_si128();
#pragma GCC unroll 8
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = count - 1 - i;
        byte = kBitsPerSample<B> == 1 ? _mm_add_epi8(byte, byte) : _mm_slli_epi16(byte, 2);
        byte = _mm_or_si128(byte, sampleBits128<B>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + c))));
    }
    return byte;
}

// Byte i of the words: lines 8i.. (one bit) or 4i.. (two bits), as far as there are lines.
template <SampleBits B>
__attribute__((always_inline)) inline __m128i byteAt128(const std::uint8_t* const* lines, std::size_t count,
                                                        std::size_t i, std::size_t c)
{
    constexpr std::size_t perByte = 8 / kBitsPerSample<B>;
    const std::size_t first = i * perByte;
    return first < count ? byte128<B>(lines + first, std::min(perByte, count - first), c) : _mm_setzero_si128();
}

// Bytes 0..3 of 16 columns' words into the words, in column order.
inline void storeWords128(__m128i b0, __m128i b1, __m128i b2, __m128i b3, std::uint32_t* out, std::size_t columnStride)
{
    const __m128i t0 = _mm_unpacklo_epi8(b0, b1), t1 = _mm_unpackhi_epi8(b0, b1);
    const __m128i t2 = _mm_unpacklo_epi8(b2, b3), t3 = _mm_unpackhi_epi8(b2, b3);
    const __m128i w0 = _mm_unpacklo_epi16(t0, t2), w1 = _mm_unpackhi_epi16(t0, t2);
    const __m128i w2 = _mm_unpacklo_epi16(t1, t3), w3 = _mm_unpackhi_epi16(t1, t3);
    if (columnStride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), w1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), w2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), w3);
        return;
    }
    alignas(16) std::uint32_t words[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), w0);
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), w1);
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 8), w2);
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 12), w3);
    for (std::size_t i = 0; i < 16; ++i)
        out[i * columnStride] = words[i];
}

template <SampleBits B>
__attribute__((always_inline)) inline void word128(const std::uint8_t* const* lines, std::size_t count, std::size_t c,
                                                   std::uint32_t* out, std::size_t columnStride)
{
    storeWords128(byteAt128<B>(lines, count, 0, c), byteAt128<B>(lines, count, 1, c), byteAt128<B>(lines, count, 2, c),
                  byteAt128<B>(lines, count, 3, c), out + c * columnStride, columnStride);
}

// Every line a cache line ahead of where it is read, every other 32 columns: a word column reads 16 or 32
// lines side by side, more streams than the processor's own prefetcher follows. (A prefetch never faults, so
// running past a line's end is harmless.)
constexpr std::size_t kPrefetchAhead = 512;

inline void prefetchLines(const std::uint8_t* const* lines, std::size_t count, std::size_t c)
{
    for (std::size_t k = 0; k < count; ++k)
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(lines[k]) + c + kPrefetchAhead),
                     _MM_HINT_T0);
}

template <SampleBits B>
std::size_t sse2Words(const std::uint8_t* const* lines, std::size_t count, std::size_t from, std::size_t to,
                      std::uint32_t* out, std::size_t columnStride)
{
    std::size_t c = from;
    if (count == samplesPerWord(B)) {
        for (; c + 16 <= to; c += 16) {
            if ((c & 63) == 0)
                prefetchLines(lines, samplesPerWord(B), c);
            word128<B>(lines, samplesPerWord(B), c, out, columnStride);
        }
    } else {
        for (; c + 16 <= to; c += 16)
            word128<B>(lines, count, c, out, columnStride);
    }
    return c;
}

template <SampleBits B>
__attribute__((target("avx2"))) inline __m256i sampleBits256(__m256i v)
{
    if constexpr (B == SampleBits::lowBit)
        return _mm256_and_si256(v, _mm256_set1_epi8(1));
    else if constexpr (B == SampleBits::anyDrop)
        return _mm256_and_si256(_mm256_or_si256(v, _mm256_srli_epi16(v, 1)), _mm256_set1_epi8(1));
    else
        return _mm256_and_si256(v, _mm256_set1_epi8(3));
}

template <SampleBits B>
__attribute__((target("avx2"), always_inline)) inline __m256i byte256(const std::uint8_t* const* lines,
                                                                      std::size_t count, std::size_t c)
{
    __m256i byte = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = count - 1 - i;
        byte = kBitsPerSample<B> == 1 ? _mm256_add_epi8(byte, byte) : _mm256_slli_epi16(byte, 2);
        byte = _mm256_or_si256(byte,
                               sampleBits256<B>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines[k] + c))));
    }
    return byte;
}

template <SampleBits B>
__attribute__((target("avx2"), always_inline)) inline __m256i byteAt256(const std::uint8_t* const* lines,
                                                                        std::size_t count, std::size_t i, std::size_t c)
{
    constexpr std::size_t perByte = 8 / kBitsPerSample<B>;
    const std::size_t first = i * perByte;
    return first < count ? byte256<B>(lines + first, std::min(perByte, count - first), c) : _mm256_setzero_si256();
}

// Bytes 0..3 of 32 columns' words into the words. The unpacks work within each 128-bit half, so the halves
// are paired up again before the words are stored.
__attribute__((target("avx2"))) inline void storeWords256(__m256i b0, __m256i b1, __m256i b2, __m256i b3,
                                                          std::uint32_t* out, std::size_t columnStride)
{
    const __m256i t0 = _mm256_unpacklo_epi8(b0, b1), t1 = _mm256_unpackhi_epi8(b0, b1);
    const __m256i t2 = _mm256_unpacklo_epi8(b2, b3), t3 = _mm256_unpackhi_epi8(b2, b3);
    const __m256i w0 = _mm256_unpacklo_epi16(t0, t2), w1 = _mm256_unpackhi_epi16(t0, t2);
    const __m256i w2 = _mm256_unpacklo_epi16(t1, t3), w3 = _mm256_unpackhi_epi16(t1, t3);
    // w0: columns 0-3 and 16-19, w1: 4-7 and 20-23, w2: 8-11 and 24-27, w3: 12-15 and 28-31.
    const __m256i c0 = _mm256_permute2x128_si256(w0, w1, 0x20), c1 = _mm256_permute2x128_si256(w2, w3, 0x20);
    const __m256i c2 = _mm256_permute2x128_si256(w0, w1, 0x31), c3 = _mm256_permute2x128_si256(w2, w3, 0x31);
    if (columnStride == 1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), c0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), c1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), c2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), c3);
        return;
    }
    alignas(32) std::uint32_t words[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), c0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 8), c1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 16), c2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 24), c3);
    for (std::size_t i = 0; i < 32; ++i)
        out[i * columnStride] = words[i];
}

template <SampleBits B>
__attribute__((target("avx2"), always_inline)) inline void word256(const std::uint8_t* const* lines, std::size_t count,
                                                                   std::size_t c, std::uint32_t* out,
                                                                   std::size_t columnStride)
{
    storeWords256(byteAt256<B>(lines, count, 0, c), byteAt256<B>(lines, count, 1, c), byteAt256<B>(lines, count, 2, c),
                  byteAt256<B>(lines, count, 3, c), out + c * columnStride, columnStride);
}

template <SampleBits B>
__attribute__((target("avx2"))) std::size_t avx2Words(const std::uint8_t* const* lines, std::size_t count,
                                                      std::size_t from, std::size_t to, std::uint32_t* out,
                                                      std::size_t columnStride)
{
    std::size_t c = from;
    if (count == samplesPerWord(B)) {
        for (; c + 32 <= to; c += 32) {
            if ((c & 63) == 0)
                prefetchLines(lines, samplesPerWord(B), c);
            word256<B>(lines, samplesPerWord(B), c, out, columnStride);
        }
    } else {
        for (; c + 32 <= to; c += 32)
            word256<B>(lines, count, c, out, columnStride);
    }
    // The compiler leaves the upper halves of the vector registers dirty here, and the plain vector code after
    // a dirty upper half runs many times slower on some processors: they are cleared by hand.
    _mm256_zeroupper();
    // Fewer than 32 columns left: 16 at a time still pays.
    return sse2Words<B>(lines, count, c, to, out, columnStride);
}

#endif

using WordsFn = std::size_t (*)(const std::uint8_t* const*, std::size_t, std::size_t, std::size_t, std::uint32_t*,
                                std::size_t);

template <SampleBits B>
WordsFn wordsFor(ColumnKernel kernel)
{
    switch (kernel) {
#ifdef TOLM_X86_KERNELS
    case ColumnKernel::avx2: return &avx2Words<B>;
    case ColumnKernel::sse2: return &sse2Words<B>;
#endif
    default: return &plainWords<B>;
    }
}

template <SampleBits B>
void packWith(const ColumnPacking& job, ColumnKernel kernel)
{
    const WordsFn words = wordsFor<B>(kernel);
    const std::size_t perWord = samplesPerWord(B);
    const std::size_t wordCount = wordsForLines(job.lineCount, B);
    for (std::size_t x0 = 0; x0 < job.columns; x0 += kColumnBlock) {
        const std::size_t x1 = std::min(job.columns, x0 + kColumnBlock);
        for (std::size_t w = 0; w < wordCount; ++w) {
            const std::size_t first = w * perWord;
            const std::size_t count = std::min(perWord, job.lineCount - first);
            std::uint32_t* out = job.out + w * job.wordStride;
            const std::size_t done = words(job.lines + first, count, x0, x1, out, job.columnStride);
            plainWords<B>(job.lines + first, count, done, x1, out, job.columnStride);
        }
    }
}

} // namespace

const std::vector<ColumnKernel>& availableColumnKernels()
{
    static const std::vector<ColumnKernel> kernels = [] {
        std::vector<ColumnKernel> list{ColumnKernel::plain};
#ifdef TOLM_X86_KERNELS
        list.push_back(ColumnKernel::sse2);
        if (__builtin_cpu_supports("avx2"))
            list.push_back(ColumnKernel::avx2);
#endif
        return list;
    }();
    return kernels;
}

ColumnKernel fastestColumnKernel()
{
    return availableColumnKernels().back();
}

void packColumns(const ColumnPacking& job, ColumnKernel kernel)
{
    switch (job.bits) {
    case SampleBits::lowBit: packWith<SampleBits::lowBit>(job, kernel); return;
    case SampleBits::anyDrop: packWith<SampleBits::anyDrop>(job, kernel); return;
    case SampleBits::level: packWith<SampleBits::level>(job, kernel); return;
    }
}

} // namespace tolm
