// Gathering the colour buffers into one head's data stream: every jet walks its image column along the print
// direction from its own start position, and its samples are packed into 32-bit words in the order the head
// takes its jets (one word per jet per word column).

#include "board/CTolmArray.h"
#include "heads/CHead.h"
#include "heads/HeadImagePath.h"
#include "images/Gather.h"
#include "stream/SampleColumns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace tolm {

namespace {

// Line positions up to here are exact in single precision, so the scaled position of a line is the line.
constexpr std::int64_t kExactFloatLines = 1 << 24;

std::int64_t roundHalfUp(float v)
{
    return static_cast<std::int64_t>(static_cast<double>(v) + 0.5);
}

// What a jet contributes to the stream. The table's marker values are kept apart from positions, so a position
// can never be taken for one.
enum class JetState : std::uint8_t { NotInStream, Blank, Prints };

struct SlotJet {
    std::int32_t row, jet;
};

// The codes the two-bit engine writes for levels 0..3, per drop-size entry.
void dropTables(const HeadMiscInfo& info, std::uint8_t table[3][4])
{
    static constexpr std::uint8_t identity[4] = {0, 1, 2, 3};
    static constexpr std::uint8_t none[4] = {0, 0, 0, 0};
    const bool allLevels = info.greyScaleMode == 2 || info.greyScaleMode == 3;
    const bool firstSmall = info.firstWaveDropSize == 1;
    const bool grey1 = info.greyScaleMode == 1;
    const std::uint8_t t1[4] = {0, static_cast<std::uint8_t>(firstSmall ? 1 : 2), 0,
                                static_cast<std::uint8_t>(firstSmall ? 1 : 2)};
    const std::uint8_t big = grey1 ? (firstSmall ? 2 : 1) : 3;
    const std::uint8_t t2[4] = {0, 0, big, big};
    std::memcpy(table[0], allLevels ? identity : none, 4);
    std::memcpy(table[1], allLevels ? identity : t1, 4);
    std::memcpy(table[2], allLevels ? identity : t2, 4);
}

bool usableLayout(const HeadMiscInfo& info)
{
    if (info.rowCount < 1 || info.rowCount > 4 || info.jetsPerRow < 1 || info.jetCount < 1 || info.slotsPerGroup < 1 ||
        info.slotsPerGroup > 4 || info.slotsPerGroup / info.rowCount < 1 || info.rowDpi < 1)
        return false;
    for (int k = 0; k < info.slotsPerGroup; ++k) {
        if (info.slotRow[k] < 0 || info.slotRow[k] >= info.rowCount || info.slotJetOffset[k] < 0)
            return false;
    }
    return true;
}

// The insert words of the one-bit engine's non-fire pattern.
std::vector<std::uint32_t> nonFireInsertWords(std::int32_t n, std::uint32_t pattern)
{
    std::vector<std::uint32_t> words{0, 0xFE35C000u, pattern << 12};
    const std::int32_t m = (n + 11) / 32;
    const std::uint32_t rotated = (pattern << 12) | (pattern >> 20);
    for (std::int32_t i = 0; i < m; ++i)
        words.push_back(rotated);
    const std::int32_t rem = n - 20 - 32 * m;
    if (rem < 0)
        words.back() &= (32 + rem) >= 32 ? 0xFFFFFFFFu : ((1u << (32 + rem)) - 1u);
    if (rem >= 0 || -rem < 13)
        words.push_back(0);
    return words;
}

// The codes of 16 two-bit levels at once: the fields of each level picked out and given that level's code
// (a field of 01 times a code of at most 3 is the code, with no carry into the next field).
inline std::uint32_t recode(std::uint32_t levels, const std::uint8_t* codes)
{
    constexpr std::uint32_t ones = 0x55555555u;
    const std::uint32_t low = levels & ones, high = (levels >> 1) & ones;
    return (~(low | high) & ones) * codes[0] | (low & ~high) * codes[1] | (high & ~low) * codes[2] |
           (low & high) * codes[3];
}

// A row's buffer columns [first, first + columns) packed into words along the print direction, the lines in
// the order the jets read them. Column first + i takes `perColumn` words from words[i * perColumn], its last
// word zero, so a jet's word can always take the word after its own.
struct PackedColumns {
    std::uint32_t* words = nullptr;
    std::int64_t first = 0;
    std::size_t columns = 0;
    std::size_t perColumn = 0;

    const std::uint32_t* column(std::int64_t x) const
    {
        return words + static_cast<std::size_t>(x - first) * perColumn;
    }
};

// The words go into `scratch`, which keeps its pages for the next gather. False when there is no memory for
// them; those jets then read their samples one at a time.
bool packColumnsOf(const GatherColourBuffer& b, std::int64_t first, std::int64_t last, std::int64_t lineCount,
                   bool reverse, SampleBits bits, ColumnKernel kernel, std::vector<std::uint32_t>& scratch,
                   PackedColumns& packed)
{
    const std::size_t lines = static_cast<std::size_t>(lineCount);
    const std::size_t columns = static_cast<std::size_t>(last - first + 1);
    const std::size_t perColumn = wordsForLines(lines, bits) + 1;
    try {
        std::vector<const std::uint8_t*> rows(lines);
        for (std::size_t k = 0; k < lines; ++k) {
            const std::int64_t line = reverse ? b.height - 1 - static_cast<std::int64_t>(k)
                                              : static_cast<std::int64_t>(k);
            rows[k] = b.buffer.data() + line * b.width + first;
        }
        scratch.resize(columns * perColumn);
        ColumnPacking job;
        job.lines = rows.data();
        job.lineCount = lines;
        job.columns = columns;
        job.bits = bits;
        job.out = scratch.data();
        job.columnStride = perColumn;
        job.wordStride = 1;
        packColumns(job, kernel);
    } catch (const std::bad_alloc&) {
        std::vector<std::uint32_t>().swap(scratch);
        return false;
    }
    for (std::size_t i = 0; i < columns; ++i)
        scratch[i * perColumn + perColumn - 1] = 0;
    packed.words = scratch.data();
    packed.first = first;
    packed.columns = columns;
    packed.perColumn = perColumn;
    return true;
}

struct SlotWalk {
    const std::uint8_t* column;
    std::int64_t width; // negative when reading upwards
    std::int64_t counter;
    std::int64_t bound;
    float yScale;
    const std::uint8_t* codes;
    const std::uint32_t* packed; // the column's packed words, or null: samples one at a time
    std::uint32_t counts[4];     // the jet's own, so jets of a row do not wait on each other's sums
};

// A word of a jet sample by sample, at any resolution, before, across and past the ends of its image.
std::uint32_t sampledWord(SlotWalk& walk, int bpp)
{
    const int samplesPerByte = 8 / bpp;
    std::uint32_t word = 0;
    for (int byteIndex = 0; byteIndex < 4; ++byteIndex) {
        std::uint32_t byte = 0;
        if (walk.counter <= -samplesPerByte) {
            walk.counter += samplesPerByte;
        } else {
            int take = samplesPerByte;
            if (walk.counter < 0) {
                take += static_cast<int>(walk.counter);
                walk.counter = 0;
            }
            for (int s = 0; s < take; ++s) {
                const std::int64_t p = roundHalfUp(static_cast<float>(walk.counter) * walk.yScale);
                std::uint32_t code = 0;
                if (p < walk.bound) {
                    const std::uint8_t level = walk.column[p * walk.width] & 3;
                    code = walk.codes ? walk.codes[level] : (level != 0);
                    ++walk.counts[code];
                    ++walk.counter;
                }
                byte = (byte >> bpp) | (code << (8 - bpp));
            }
        }
        word |= byte << (8 * byteIndex);
    }
    return word;
}

// `count` whole words of a jet from its packed column, into every `stride`-th word of `out`: the words lie
// inside the image at equal resolution, so every sample is a line and word k is two packed words shifted.
// Counting drops is much of a word's work, so processors with a population count instruction use it. The thread
// checker's run-time is not up yet when the loader picks the version, and its checks crash the picking: there the
// one default version serves.
#if defined(__SANITIZE_THREAD__)
#define WAX_POPCNT_CLONES
#else
#define WAX_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
WAX_POPCNT_CLONES void packedWords(SlotWalk& walk, std::int64_t count, int bpp, std::uint32_t* out, std::size_t stride)
{
    const std::uint64_t bit = static_cast<std::uint64_t>(walk.counter) * static_cast<std::uint64_t>(bpp);
    const std::uint32_t* at = walk.packed + (bit >> 5);
    const unsigned shift = static_cast<unsigned>(bit & 31);
    if (walk.codes) {
        std::uint32_t ones = 0, twos = 0, threes = 0;
        for (std::int64_t k = 0; k < count; ++k, ++at, out += stride) {
            const std::uint32_t levels = static_cast<std::uint32_t>(((std::uint64_t{at[1]} << 32) | at[0]) >> shift);
            const std::uint32_t word = recode(levels, walk.codes);
            const std::uint32_t low = word & 0x55555555u, high = (word >> 1) & 0x55555555u;
            const auto both = static_cast<std::uint32_t>(std::popcount(low & high));
            ones += static_cast<std::uint32_t>(std::popcount(low)) - both;
            twos += static_cast<std::uint32_t>(std::popcount(high)) - both;
            threes += both;
            *out = word;
        }
        walk.counts[0] += static_cast<std::uint32_t>(count) * 16 - ones - twos - threes;
        walk.counts[1] += ones;
        walk.counts[2] += twos;
        walk.counts[3] += threes;
    } else {
        std::uint32_t drops = 0;
        for (std::int64_t k = 0; k < count; ++k, ++at, out += stride) {
            const std::uint32_t word = static_cast<std::uint32_t>(((std::uint64_t{at[1]} << 32) | at[0]) >> shift);
            drops += static_cast<std::uint32_t>(std::popcount(word));
            *out = word;
        }
        walk.counts[1] += drops;
        walk.counts[0] += static_cast<std::uint32_t>(count) * 32 - drops;
    }
    walk.counter += count * (32 / bpp);
}

// Every jet's words, one jet after the other: sampled words up to the first whole word inside the image, the
// run of whole words from its packed column, sampled words after it (a jet's counter only grows, so once
// past the run it never returns). A jet without packed column samples every word.
void gatherWords(std::vector<SlotWalk>& walks, const std::vector<std::size_t>& walkSlot, std::int64_t wordsPerJet,
                 std::size_t jetCount, int bpp, std::uint32_t* out)
{
    const std::int64_t samplesPerWord = 32 / bpp;
    for (std::size_t i = 0; i < walks.size(); ++i) {
        SlotWalk& walk = walks[i];
        std::uint32_t* column = out + walkSlot[i];
        // The last line a whole word may end at: the image's, and no further than lines are exact in single
        // precision.
        const std::int64_t limit = std::min(walk.bound, kExactFloatLines - 1);
        auto whole = [&] { return walk.packed && walk.counter >= 0 && walk.counter + samplesPerWord <= limit; };
        std::int64_t w = 0;
        for (; w < wordsPerJet && !whole(); ++w) {
            if (walk.packed && walk.counter <= -samplesPerWord) {
                // A whole word before the jet's first line.
                column[static_cast<std::size_t>(w) * jetCount] = 0;
                walk.counter += samplesPerWord;
                continue;
            }
            column[static_cast<std::size_t>(w) * jetCount] = sampledWord(walk, bpp);
        }
        if (w < wordsPerJet) {
            const std::int64_t run = std::min(wordsPerJet - w, (limit - walk.counter) / samplesPerWord);
            packedWords(walk, run, bpp, column + static_cast<std::size_t>(w) * jetCount, jetCount);
            w += run;
        }
        for (; w < wordsPerJet; ++w) {
            // Past the image's end the counter stops, so every later word is empty as well.
            if (walk.packed && walk.counter >= 0 &&
                roundHalfUp(static_cast<float>(walk.counter) * walk.yScale) >= walk.bound)
                break;
            column[static_cast<std::size_t>(w) * jetCount] = sampledWord(walk, bpp);
        }
        for (; w < wordsPerJet; ++w)
            column[static_cast<std::size_t>(w) * jetCount] = 0;
    }
}

// How the jets of one head row read their colour buffer: which buffer, the scale from print lines to buffer lines
// and from jets to buffer columns, and the lines a jet may read.
struct RowReading {
    const GatherColourBuffer* buffer = nullptr;
    float yScale = 0;
    float xStep = 0;
    std::int64_t scaledLength = 0; // the buffer's height in print lines
    std::int64_t lineBound = 0;    // buffer lines a jet's samples may reach
};

// A row without a buffer of its own reads the first colour's.
void readRows(const GatherColourBuffer (&colours)[4], int rows, float rowDpi, int yResDpi, RowReading (&reading)[4])
{
    for (int r = 0; r < rows; ++r) {
        RowReading& row = reading[r];
        row.buffer = colours[r].exists() ? &colours[r] : &colours[0];
        const GatherColourBuffer& b = *row.buffer;
        row.yScale = b.yResDpi ? static_cast<float>(b.yResDpi) / static_cast<float>(yResDpi) : 1.0f;
        row.scaledLength = roundHalfUp(static_cast<float>(b.height) / row.yScale);
        row.xStep = b.xResDpi ? static_cast<float>(b.xResDpi) / rowDpi : 1.0f;
        row.lineBound = static_cast<std::int64_t>(static_cast<float>(row.scaledLength) * row.yScale);
    }
}

// The buffer column a jet reads: jets from the first gathered one on, stepped to the buffer's resolution, moved by
// the caller's column offset.
struct JetColumns {
    const RowReading* reading;
    std::int64_t firstJet;
    std::int32_t colOffset;

    std::int64_t of(int r, std::int64_t j) const
    {
        return roundHalfUp(static_cast<float>(j - firstJet) * reading[r].xStep) + colOffset;
    }
};

// What each jet of a row contributes, and the print line it starts at.
struct RowJets {
    std::vector<JetState> state;
    std::vector<std::int64_t> start;
};

// From the head's start offsets per jet: jets the head leaves out of its stream stay out; masked jets, jets
// outside the gathered range and jets beside the buffer print blank; the others start at their offset plus the
// caller's.
void placeJets(const std::vector<std::vector<std::uint32_t>>& offsets, int rows, int jetsPerRow, std::int32_t yOffset,
               const JetColumns& columns, std::int64_t endJet, RowJets (&jets)[4])
{
    for (int r = 0; r < rows; ++r) {
        jets[r].state.assign(static_cast<std::size_t>(jetsPerRow), JetState::Prints);
        jets[r].start.assign(static_cast<std::size_t>(jetsPerRow), 0);
        for (int j = 0; j < jetsPerRow; ++j) {
            const std::uint32_t entry = offsets[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
            JetState& s = jets[r].state[static_cast<std::size_t>(j)];
            if (entry == kNoJetColumn) {
                s = JetState::NotInStream;
                continue;
            }
            if (entry == kMaskedJetColumn)
                s = JetState::Blank;
            else
                jets[r].start[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(entry) + std::int64_t{yOffset};
            const std::int64_t x = columns.of(r, j);
            if (x < 0 || x >= columns.reading[r].buffer->width || j < columns.firstJet || j >= endJet)
                s = JetState::Blank;
        }
    }
}

// The image columns the stream covers: from the first jet in the stream at or after the first gathered one to
// the last; both -1 when there is none.
void imageColumnRange(const RowJets (&jets)[4], int rows, int jetsPerRow, const JetColumns& columns,
                      std::int32_t& firstImageCol, std::int32_t& lastImageCol)
{
    for (std::int64_t j = columns.firstJet; j < jetsPerRow; ++j) {
        for (int r = 0; r < rows; ++r) {
            if (jets[r].state[static_cast<std::size_t>(j)] == JetState::NotInStream)
                continue;
            if (firstImageCol < 0)
                firstImageCol = static_cast<std::int32_t>(columns.colOffset + j - columns.firstJet);
            lastImageCol = static_cast<std::int32_t>(columns.colOffset + j - columns.firstJet);
        }
    }
}

// The distance between the head's outer rows (micrometres), which every jet's stream is lengthened by. False
// when the head cannot give its row spacings.
bool rowSpan(CHead& head, const HeadMiscInfo& info, std::int64_t& span)
{
    span = 0;
    if (info.rowSpacingCount < 1)
        return true;
    std::vector<std::int32_t> spacing(static_cast<std::size_t>(info.rowSpacingCount), 0);
    if (head.getHcdRowSpacingList(info.rowSpacingCount, spacing.data()) != tolmSuccess)
        return false;
    span = std::llabs(static_cast<std::int64_t>(spacing.back()) - spacing.front());
    return true;
}

// The head's slots in stream order: groups of slots, each slot a row and a jet offset from the group's first jet.
std::vector<SlotJet> streamSlots(const HeadMiscInfo& info, const RowJets (&jets)[4])
{
    std::vector<SlotJet> slots;
    const int step = info.slotsPerGroup / info.rowCount;
    for (int jb = 0; jb < info.jetsPerRow; jb += step) {
        for (int k = 0; k < info.slotsPerGroup; ++k) {
            const int j = jb + info.slotJetOffset[k];
            const int r = info.slotRow[k];
            if (j >= info.jetsPerRow || jets[r].state[static_cast<std::size_t>(j)] == JetState::NotInStream)
                continue;
            slots.push_back(SlotJet{r, j});
        }
    }
    return slots;
}

// The printing jets' walks through their columns, in slot order, and which slots they fill. The columns each row
// reads, first and last, for packing.
struct WalkPlan {
    std::vector<SlotWalk> walks;
    std::vector<std::size_t> walkSlot;
    std::vector<std::uint8_t> used; // by slot: a walk fills it
    std::int64_t firstColumn[4];
    std::int64_t lastColumn[4];
};

WalkPlan planWalks(const std::vector<SlotJet>& slots, const RowJets (&jets)[4], const JetColumns& columns, bool reverse,
                   const std::vector<std::uint32_t>& dropSize, const std::uint8_t (*codes)[4])
{
    WalkPlan plan;
    plan.used.assign(slots.size(), 0);
    std::fill(std::begin(plan.firstColumn), std::end(plan.firstColumn), INT64_MAX);
    std::fill(std::begin(plan.lastColumn), std::end(plan.lastColumn), -1);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const SlotJet sj = slots[slot];
        const std::size_t j = static_cast<std::size_t>(sj.jet);
        if (jets[sj.row].state[j] != JetState::Prints)
            continue; // its words stay zero
        plan.used[slot] = 1;
        const RowReading& row = columns.reading[sj.row];
        const GatherColourBuffer& b = *row.buffer;
        const std::int64_t x = columns.of(sj.row, sj.jet);
        plan.firstColumn[sj.row] = std::min(plan.firstColumn[sj.row], x);
        plan.lastColumn[sj.row] = std::max(plan.lastColumn[sj.row], x);
        plan.walks.push_back(
            SlotWalk{b.buffer.data() + x + (reverse ? static_cast<std::int64_t>(b.height - 1) * b.width : 0),
                     reverse ? -std::int64_t{b.width} : b.width,
                     jets[sj.row].start[j],
                     row.lineBound,
                     row.yScale,
                     codes ? codes[std::min<std::uint32_t>(dropSize[slot], 2)] : nullptr,
                     nullptr,
                     {}});
        plan.walkSlot.push_back(slot);
    }
    return plan;
}

// At equal resolution every sample of a whole word is a line, so the columns a row's jets read are packed into
// words once (into that row's scratch, which keeps its pages for the next gather), and each such word of a jet
// is two packed words shifted into place. Rows at another resolution sample every word.
void packRowColumns(WalkPlan& plan, const std::vector<SlotJet>& slots, const JetColumns& columns, int rows,
                    bool reverse, SampleBits bits, ColumnKernel kernel, std::vector<std::uint32_t> (&scratch)[4])
{
    PackedColumns packed[4];
    for (int r = 0; r < rows; ++r) {
        const RowReading& row = columns.reading[r];
        if (row.yScale != 1.0f || plan.lastColumn[r] < 0)
            continue;
        // The lines a whole word may read (the word loop's check); none past the buffer's end.
        const std::int64_t lines = std::min({row.lineBound, std::int64_t{row.buffer->height}, kExactFloatLines});
        if (lines > 0)
            packColumnsOf(*row.buffer, plan.firstColumn[r], plan.lastColumn[r], lines, reverse, bits, kernel,
                          scratch[r], packed[r]);
    }
    for (std::size_t i = 0; i < plan.walks.size(); ++i) {
        const SlotJet sj = slots[plan.walkSlot[i]];
        if (packed[sj.row].words)
            plan.walks[i].packed = packed[sj.row].column(columns.of(sj.row, sj.jet));
    }
}

// The words of the slots no jet prints in; the printing jets write every word of their own.
void clearIdleSlots(const std::vector<std::uint8_t>& used, std::int64_t wordsPerJet, std::uint32_t* out)
{
    const std::size_t jetCount = used.size();
    for (std::int64_t w = 0; w < wordsPerJet; ++w)
        for (std::size_t slot = 0; slot < jetCount; ++slot)
            if (!used[slot])
                out[static_cast<std::size_t>(w) * jetCount + slot] = 0;
}

// The non-fire pattern of the one-bit engine, laid over the stream from the offset: the first two slots of each
// group of four carry it (when the group's first slot prints) and the last two are cleared, then the other way
// round.
void insertNonFirePattern(const NonFireInsert& insert, const std::vector<std::uint8_t>& used, std::int64_t wordsPerJet,
                          std::size_t jetCount, std::uint32_t* out)
{
    const std::vector<std::uint32_t> words = nonFireInsertWords(insert.patternBitCount, insert.pattern);
    const std::int64_t count = static_cast<std::int64_t>(words.size());
    const std::int64_t w0 = insert.nonFireInsertOffset / 32;
    auto put = [&](std::int64_t w, std::size_t s, std::uint32_t v) {
        if (w >= 0 && w < wordsPerJet && s < jetCount)
            out[static_cast<std::size_t>(w) * jetCount + s] = v;
    };
    for (std::int64_t i = 0; i < count; ++i) {
        for (std::size_t g = 0; g < jetCount; g += 4) {
            const std::uint32_t v = used[g] ? words[static_cast<std::size_t>(i)] : 0;
            put(w0 + i, g, v);
            put(w0 + i, g + 1, v);
            put(w0 + i, g + 2, 0);
            put(w0 + i, g + 3, 0);
            put(w0 + count + i, g, 0);
            put(w0 + count + i, g + 1, 0);
            put(w0 + count + i, g + 2, v);
            put(w0 + count + i, g + 3, v);
        }
    }
}

} // namespace

GatheredImage Gather::takeGatheredImage()
{
    GatheredImage image;
    image.block = std::move(imageBlock);
    image.size = static_cast<std::uint32_t>(imageBytes);
    image.colOffset = static_cast<std::uint32_t>(colOffset);
    std::memcpy(image.dotCounts, dotCounts, sizeof dotCounts);
    std::string joined;
    bool any = false;
    for (const auto& name : fileNames) {
        if (!name)
            continue;
        if (any)
            joined += ", ";
        joined += *name;
        any = true;
    }
    if (any)
        image.name = std::move(joined);
    imageBytes = 0;
    return image;
}

int Gather::gatherImage(int tolmNum, int colOff, int firstCol, int lastCol, int yOff, int yRes, bool rev)
{
    if (!colours[0].exists()) {
        std::printf("Gather::gatherImage:error.....no image buffer to gather from\n");
        return -1;
    }
    return gatherImage(headOf(lookupBoard(tolmNum)), colOff, firstCol, lastCol, yOff, yRes, rev);
}

int Gather::gatherImage(CHead* head, int colOff, int firstCol, int lastCol, int yOff, int yRes, bool rev)
{
    if (!colours[0].exists()) {
        std::printf("Gather::gatherImage:error.....no image buffer to gather from\n");
        return -1;
    }
    headMisc.serial[0] = 0;
    if (head && head->getHcdMiscInfo(&headMisc, "Gather::gatherImage") != tolmSuccess)
        return -1;
    colOffset = colOff;
    firstHeadCol = firstCol;
    lastHeadCol = lastCol;
    yOffset = yOff;
    yResDpi = yRes;
    reverse = rev;
    if (!head)
        return -1;
    return gatherOneOrTwoBit(*head);
}

int Gather::gatherOneOrTwoBit(CHead& head)
{
    const HeadMiscInfo& info = headMisc;
    const bool twoBit = info.bitsPerPixel >= 2;
    const int bpp = twoBit ? 2 : 1;
    for (int c = 0; c < 4; ++c)
        fileNames[c] = colours[c].fileName;
    firstImageCol = lastImageCol = -1;
    if (!usableLayout(info)) {
        std::printf("Gather::gatherImage:error.....head reports an unusable jet layout\n");
        return -1;
    }
    if (yResDpi < 1) {
        std::printf("Gather::gatherImage:error.....invalid print resolution: %d\n", yResDpi);
        return -1;
    }
    const int rows = info.rowCount;
    const int jetsPerRow = info.jetsPerRow;
    RowReading reading[4];
    readRows(colours, rows, info.rowDpi == 37 ? 37.5f : static_cast<float>(info.rowDpi), yResDpi, reading);

    const bool corrections = info.usesJetCorrections != 0;
    std::vector<std::vector<std::uint32_t>> offsets;
    if (head.imagePath().getImgColOffsets(yResDpi, corrections, corrections, offsets, reverse) != tolmSuccess)
        return -1;
    if (offsets.size() != static_cast<std::size_t>(rows))
        return -1;
    const JetColumns columns{reading, firstHeadCol >= 1 ? firstHeadCol - 1 : 0, colOffset};
    RowJets jets[4];
    placeJets(offsets, rows, jetsPerRow, yOffset, columns, lastHeadCol >= 1 ? lastHeadCol : jetsPerRow, jets);
    imageColumnRange(jets, rows, jetsPerRow, columns, firstImageCol, lastImageCol);
    std::int64_t span = 0;
    if (!rowSpan(head, info, span))
        return -1;

    // A head whose slots are not exactly its jets would give word columns of the wrong length, so it is refused.
    const std::vector<SlotJet> slots = streamSlots(info, jets);
    if (slots.size() != static_cast<std::size_t>(info.jetCount)) {
        std::printf("Gather::gatherImage:error.....head lays out %zu jet slots for %d jets\n", slots.size(),
                    info.jetCount);
        return -1;
    }

    std::int64_t maxLen = 0;
    for (int r = 0; r < rows; ++r)
        maxLen = std::max(maxLen, reading[r].scaledLength);
    const std::int64_t wordsPerJet = (maxLen + (span * yResDpi) / 25400 + 31) / (32 / bpp);
    const std::size_t jetCount = slots.size();
    const std::uint64_t totalWords = static_cast<std::uint64_t>(std::max<std::int64_t>(wordsPerJet, 0)) * jetCount;
    if (totalWords * 4 > kMaxImageBytes) {
        std::printf("Gather::gatherImage:error.....image of %llu bytes at %d dpi is over the %llu-byte limit\n",
                    static_cast<unsigned long long>(totalWords * 4), yResDpi,
                    static_cast<unsigned long long>(kMaxImageBytes));
        return -1;
    }
    // Every word of a printing jet is written below; only the other slots' words and the padding after the
    // last word are cleared, not the whole block first.
    AlignedWords block = AlignedWords::uncleared(totalWords);
    if (totalWords && !block) {
        std::printf("Gather::gatherImage:error.....no memory for the image\n");
        return -1;
    }
    std::vector<std::uint32_t> dropSize;
    std::uint8_t codes[3][4] = {};
    if (twoBit) {
        dropSize.assign(jetCount, 0);
        if (head.getJetDropSize(static_cast<std::int32_t>(jetCount), dropSize.data()) != tolmSuccess)
            return -1;
        dropTables(info, codes);
    }
    std::memset(dotCounts, 0, sizeof dotCounts);

    WalkPlan plan = planWalks(slots, jets, columns, reverse, dropSize, twoBit ? codes : nullptr);
    if (columnKernel)
        packRowColumns(plan, slots, columns, rows, reverse, twoBit ? SampleBits::level : SampleBits::anyDrop,
                       *columnKernel, packedScratch_);
    std::uint32_t* out = block.data();
    if (plan.walks.size() < jetCount)
        clearIdleSlots(plan.used, wordsPerJet, out);
    block.clearFrom(totalWords);
    gatherWords(plan.walks, plan.walkSlot, wordsPerJet, jetCount, bpp, out);
    for (std::size_t i = 0; i < plan.walks.size(); ++i)
        for (int code = 0; code < 4; ++code)
            dotCounts[slots[plan.walkSlot[i]].row][code] += plan.walks[i].counts[code];

    const NonFireInsert& insert = NonFireInsert::instance();
    if (!twoBit && insert.patternBitCount != 0)
        insertNonFirePattern(insert, plan.used, wordsPerJet, jetCount, out);

    imageBlock = std::move(block);
    imageBytes = static_cast<std::int32_t>(totalWords * 4);
    return 0;
}

} // namespace tolm
