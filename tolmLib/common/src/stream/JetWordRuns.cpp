/*
 * Copies each run's words into a target where neighbouring slots are adjacent and word columns lie
 * `stride` apart. copyJetWordRuns picks a group width and a span kernel, and copyGrouped has
 * groupRuns cut the list into groups and single runs. The kernel transposes whole blocks of the
 * columns a group shares and returns the first column it left; copyColumns then fills each
 * member's ends. The kernels derive every address from the group's first target, so members must
 * lie one word apart there.
 */
#include "stream/JetWordRuns.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLM_X86_KERNELS 1
#endif

namespace tolm {

namespace {

// With shift 8, words 0x44332211 and 0x88776655 give 0x00443322 | 0x55000000 = 0x55443322.
inline std::uint32_t funnel(const std::uint32_t* source, std::uint64_t k, std::uint32_t shift)
{
    // Shifting a 32-bit value left by 32 is undefined in C++, and source[k + 1] may lie past the
    // row's last word.
    if (shift == 0)
        return source[k];
    return (source[k] >> shift) | (source[k + 1] << (32 - shift));
}

// Columns [from, to) of one run, clipped to the run's own columns.
inline void copyColumns(const JetWordRun& run, std::uint64_t from, std::uint64_t to, std::size_t stride)
{
    // Raising `from` to the run's first column keeps c - run.column from wrapping below zero; a
    // range that is empty after clipping writes nothing.
    from = std::max(from, run.column);
    to = std::min(to, run.column + run.words);
    for (std::uint64_t c = from; c < to; ++c) {
        const std::uint64_t k = c - run.column;
        run.target[k * stride] = funnel(run.source, k, run.shift);
    }
}

// Runs of consecutive slots that share a span of columns; a group of one is a run on its own.
struct RunGroup {
    std::size_t first = 0;
    std::size_t width = 1;
    std::uint64_t lo = 0; // columns every member writes
    std::uint64_t hi = 0;
};

// Walks the list once, greedily: if the next `width` runs fit together they become a group,
// otherwise only run i is emitted alone and the search restarts at i + 1. With width 4, slots 0,
// 2, 3, 4, 5 give a single run for slot 0 and a group for 2 to 5.
std::vector<RunGroup> groupRuns(const std::vector<JetWordRun>& runs, std::size_t width)
{
    std::vector<RunGroup> groups;
    groups.reserve(runs.size());
    std::size_t i = 0;
    while (i < runs.size()) {
        // The size test keeps runs[i + j] inside the vector, so a short tail of the list becomes
        // single runs.
        if (width > 1 && i + width <= runs.size()) {
            std::uint64_t lo = runs[i].column, hi = runs[i].column + runs[i].words;
            bool together = true;
            for (std::size_t j = 1; j < width && together; ++j) {
                const JetWordRun& run = runs[i + j];
                together = run.slot == runs[i].slot + j;
                // Narrows the span to the intersection: columns [2, 12) and [5, 20) share [5, 12).
                lo = std::max(lo, run.column);
                hi = std::min(hi, run.column + run.words);
            }
            // Compared as a sum because hi can be below lo when the members do not overlap, and hi
            // - lo would then wrap to a huge unsigned number.
            if (together && hi >= lo + width) {
                groups.push_back(RunGroup{i, width, lo, hi});
                i += width;
                continue;
            }
        }
        groups.push_back(RunGroup{i, 1, runs[i].column, runs[i].column + runs[i].words});
        ++i;
    }
    return groups;
}

// A group at a time, every row read from start to end: the rows stream in, and the group's slots of each word
// column are written together. `span(group, from, to, stride)` writes whole blocks of `Width` columns of a group
// and returns the first column it left; single runs and the ends go word by word.
template <std::size_t Width, class Span>
void copyGrouped(const std::vector<JetWordRun>& runs, std::size_t stride, Span&& span)
{
    for (const RunGroup& g : groupRuns(runs, Width)) {
        const JetWordRun* group = &runs[g.first];
        if (g.width == 1) {
            copyColumns(*group, g.lo, g.hi, stride);
            continue;
        }
        // `done` lies between lo and hi. With four runs, lo 5 and hi 12, the SSE2 kernel writes
        // columns 5 to 8 and returns 9.
        const std::uint64_t done = span(group, g.lo, g.hi, stride);
        for (std::size_t j = 0; j < g.width; ++j) {
            // The members share only [lo, hi), so each still has its own columns before lo and
            // from `done` on. A member covering [2, 12) in that example gets 2 to 4 here and 9 to
            // 11 from the next call.
            copyColumns(group[j], group[j].column, g.lo, stride);
            copyColumns(group[j], done, group[j].column + group[j].words, stride);
        }
    }
}

// Width 1 makes every group a single run, so the lambda is never called and only satisfies the
// template.
void copyWordByWord(const std::vector<JetWordRun>& runs, std::size_t stride)
{
    copyGrouped<1>(runs, stride,
                   [](const JetWordRun*, std::uint64_t from, std::uint64_t, std::size_t) { return from; });
}

#ifdef TOLM_X86_KERNELS

// Rows of a group from column `from` on, and their shifts; a zero shift reads no further word.
template <std::size_t Width>
struct GroupRows {
    const std::uint32_t* low[Width];
    const std::uint32_t* high[Width];
    int right[Width];
    int left[Width];
    // True when at least one row has a shift; a single such row sends the whole group down the
    // shifted path.
    bool shifted = false;

    GroupRows(const JetWordRun* group, std::uint64_t from)
    {
        for (std::size_t i = 0; i < Width; ++i) {
            // Members may start at different columns, so each source is advanced by its own
            // distance: from 5 with column 2 starts at source word 3. `from` must not be below any
            // member's column, which holds for lo.
            low[i] = group[i].source + (from - group[i].column);
            // A zero-shift row points high at low itself, so its loads stay within the words the
            // run needs.
            high[i] = low[i] + (group[i].shift != 0);
            right[i] = static_cast<int>(group[i].shift);
            // A zero shift gives 32 here. The vector shifts yield 0 for counts above 31, unlike
            // the C++ operator, so the high part vanishes and the row comes out unchanged.
            left[i] = 32 - right[i];
            shifted = shifted || group[i].shift != 0;
        }
    }
};

inline __m128i load128(const std::uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Each input holds four successive words of one slot; each store holds one word column of the four
// slots.
inline void transposeStore4(__m128i r0, __m128i r1, __m128i r2, __m128i r3, std::uint32_t* out, std::size_t stride)
{
    // For rows a, b, c, d, t0 is a0 b0 a1 b1 and t1 is c0 d0 c1 d1; joining their low halves gives
    // column 0 as a0 b0 c0 d0.
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride), _mm_unpackhi_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * stride), _mm_unpacklo_epi64(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_unpackhi_epi64(t2, t3));
}

std::uint64_t spanSse2(const JetWordRun* group, std::uint64_t from, std::uint64_t to, std::size_t stride)
{
    GroupRows<4> rows(group, from);
    // Only the first member's target is used; the other three slots are reached as the next words
    // of the same store.
    std::uint32_t* out = group[0].target + (from - group[0].column) * stride;
    std::uint64_t c = from;
    if (!rows.shifted) {
        for (std::size_t k = 0; c + 4 <= to; c += 4, k += 4, out += 4 * stride)
            transposeStore4(load128(rows.low[0] + k), load128(rows.low[1] + k), load128(rows.low[2] + k),
                            load128(rows.low[3] + k), out, stride);
        return c;
    }
    __m128i right[4], left[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift instructions take one count for the whole register, which fits because a row
        // has a single shift.
        right[i] = _mm_cvtsi32_si128(rows.right[i]);
        left[i] = _mm_cvtsi32_si128(rows.left[i]);
    }
    auto row = [&](std::size_t i, std::size_t k) {
        return _mm_or_si128(_mm_srl_epi32(load128(rows.low[i] + k), right[i]),
                            _mm_sll_epi32(load128(rows.high[i] + k), left[i]));
    };
    // The last high load of a block ends at the word funnel would read for the same last column,
    // so no further source word is touched.
    for (std::size_t k = 0; c + 4 <= to; c += 4, k += 4, out += 4 * stride)
        transposeStore4(row(0, k), row(1, k), row(2, k), row(3, k), out, stride);
    return c;
}

__attribute__((target("avx2"))) inline __m256i load256(const std::uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Named registers, not arrays: arrays of vectors go through the stack.
__attribute__((target("avx2"))) inline void transposeStore8(__m256i r0, __m256i r1, __m256i r2, __m256i r3, __m256i r4,
                                                            __m256i r5, __m256i r6, __m256i r7, std::uint32_t* out,
                                                            std::size_t stride)
{
    // Within each 128-bit lane: 4 x 4 transposes of rows 0-3 and 4-7; then the lanes are paired up.
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
    const __m256i t4 = _mm256_unpacklo_epi32(r4, r5), t5 = _mm256_unpackhi_epi32(r4, r5);
    const __m256i t6 = _mm256_unpacklo_epi32(r6, r7), t7 = _mm256_unpackhi_epi32(r6, r7);
    // u0 now holds column 0 of rows 0-3 in its low lane and column 4 in its high lane; u4 holds
    // the same for rows 4-7.
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    // Selector 0x20 joins the two low lanes, giving columns 0-3; 0x31 below joins the high lanes,
    // giving columns 4-7.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(u0, u4, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + stride), _mm256_permute2x128_si256(u1, u5, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * stride), _mm256_permute2x128_si256(u2, u6, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * stride), _mm256_permute2x128_si256(u3, u7, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * stride), _mm256_permute2x128_si256(u0, u4, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 5 * stride), _mm256_permute2x128_si256(u1, u5, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 6 * stride), _mm256_permute2x128_si256(u2, u6, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 7 * stride), _mm256_permute2x128_si256(u3, u7, 0x31));
}

__attribute__((target("avx2"))) inline __m256i loadShifted256(const GroupRows<16>& rows, std::size_t i, std::size_t k)
{
    return _mm256_or_si256(_mm256_srl_epi32(load256(rows.low[i] + k), _mm_cvtsi32_si128(rows.right[i])),
                           _mm256_sll_epi32(load256(rows.high[i] + k), _mm_cvtsi32_si128(rows.left[i])));
}

// Sixteen slots fill a cache line of each word column, so a column's line is written whole, not in halves.
__attribute__((target("avx2"))) std::uint64_t spanAvx2(const JetWordRun* group, std::uint64_t from, std::uint64_t to,
                                                       std::size_t stride)
{
    const GroupRows<16> rows(group, from);
    std::uint32_t* out = group[0].target + (from - group[0].column) * stride;
    std::uint64_t c = from;
    if (!rows.shifted) {
        // A block is 8 columns deep although the group is 16 slots wide. Up to 7 shared columns
        // can remain, and the returned column tells copyGrouped where they start.
        for (std::size_t k = 0; c + 8 <= to; c += 8, k += 8, out += 8 * stride) {
            // Two 8 x 8 transposes cover the same columns: h = 0 writes slots 0-7 and h = 8 writes
            // slots 8-15 beside them.
            for (std::size_t h = 0; h < 16; h += 8)
                transposeStore8(load256(rows.low[h] + k), load256(rows.low[h + 1] + k), load256(rows.low[h + 2] + k),
                                load256(rows.low[h + 3] + k), load256(rows.low[h + 4] + k),
                                load256(rows.low[h + 5] + k), load256(rows.low[h + 6] + k),
                                load256(rows.low[h + 7] + k), out + h, stride);
        }
        return c;
    }
    for (std::size_t k = 0; c + 8 <= to; c += 8, k += 8, out += 8 * stride) {
        for (std::size_t h = 0; h < 16; h += 8)
            transposeStore8(loadShifted256(rows, h, k), loadShifted256(rows, h + 1, k), loadShifted256(rows, h + 2, k),
                            loadShifted256(rows, h + 3, k), loadShifted256(rows, h + 4, k),
                            loadShifted256(rows, h + 5, k), loadShifted256(rows, h + 6, k),
                            loadShifted256(rows, h + 7, k), out + h, stride);
    }
    return c;
}

#endif

} // namespace

// The list is built on the first call and then reused. Its order matters, since fastestWordKernel
// takes the last entry.
const std::vector<WordKernel>& availableWordKernels()
{
    static const std::vector<WordKernel> kernels = [] {
        std::vector<WordKernel> list{WordKernel::bitwise, WordKernel::words};
#ifdef TOLM_X86_KERNELS
        list.push_back(WordKernel::sse2);
        // Asked at run time, because the AVX2 functions are compiled in through their target
        // attribute whatever processor the program runs on.
        if (__builtin_cpu_supports("avx2"))
            list.push_back(WordKernel::avx2);
#endif
        return list;
    }();
    return kernels;
}

WordKernel fastestWordKernel()
{
    return availableWordKernels().back();
}

// The kernel is not checked against the processor, so callers must pass one from
// availableWordKernels.
void copyJetWordRuns(const std::vector<JetWordRun>& runs, std::size_t stride, WordKernel kernel)
{
    switch (kernel) {
#ifdef TOLM_X86_KERNELS
    case WordKernel::avx2: copyGrouped<16>(runs, stride, spanAvx2); return;
    case WordKernel::sse2: copyGrouped<4>(runs, stride, spanSse2); return;
#endif
    // Takes `bitwise` as well as `words`, and on builds without the x86 kernels the vector choices
    // too.
    default: copyWordByWord(runs, stride); return;
    }
}

} // namespace tolm
