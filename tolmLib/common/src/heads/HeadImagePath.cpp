/*
 * Turns print-bar images into the word stream a head prints, and builds the column tables (jet
 * index, row, mask, start offset) this rests on. enablePrinting stops an earlier pass, prepares
 * patterns and jets, and installs two callbacks: the transfer fetches buffers through
 * onNextImageData and returns them through onFreeImageData. A handed-out buffer carries the ids of
 * the images gathered in it, and their passes on the bar are released when it comes back.
 * imageMutex_ guards the pass state and bufferListMutex_ the handed-out buffers; the second may be
 * taken inside the first, not the other way round.
 */
#include "heads/HeadImagePath.h"

#include "board/CTolm.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "stream/HiddenJetSpreading.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace tolm {

namespace {
// Non-fire counts stop at this many drops in a jet's window.
constexpr std::uint32_t kNonFireCountCap = 30;
// The most head data one image of a pass may take: far more than a head prints in one pass.
constexpr std::uint64_t kMaxStreamImageBytes = 256ull << 20;

// lround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3; row offsets thus round
// alike in both directions.
std::int32_t nearest(float x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

std::int32_t nearest(double x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

// The format must take the board number, the caller, the status name and the status value, in this
// order, or the arguments no longer match. Lines over 511 characters are cut.
void publish(const char* format, int tolmNum, const char* caller, TolmStatus status)
{
    char line[512];
    std::snprintf(line, sizeof line, format, tolmNum, caller, tolmStatusName(status), status);
    TraceLog::instance().publishTrail(line);
}

// rowDpi is a whole number and cannot hold 37.5, so 37 stands for it.
float jetsPerInch(const HeadMiscInfo& info)
{
    return info.rowDpi == 37 ? 37.5f : static_cast<float>(info.rowDpi);
}

using ColumnTable = std::vector<std::vector<std::uint32_t>>;

// Throws away the old contents. Tables are indexed by row first, then by column, both from 0.
void resizeTable(ColumnTable& table, const HeadMiscInfo& info, std::uint32_t value)
{
    table.assign(static_cast<std::size_t>(info.rowCount),
                 std::vector<std::uint32_t>(static_cast<std::size_t>(info.jetsPerRow), value));
}

// The geometry the tables and the stream rely on; a head that reports anything else prints nothing.
bool usableGeometry(const HeadMiscInfo& info)
{
    // A rowCount below 1 is caught before it is used as the divisor. A quotient below 1 would make
    // the step in visitColumns 0, and its loop would not end.
    if (info.rowCount < 1 || info.rowCount > 4 || info.jetsPerRow < 1 || info.slotsPerGroup < 1 ||
        info.slotsPerGroup > 4 || info.slotsPerGroup / info.rowCount < 1 || info.jetCount < 1)
        return false;
    // Slot rows index the tables directly. Slot offsets need only the lower check here, because
    // visitColumns drops columns past the end of a row.
    for (int k = 0; k < info.slotsPerGroup; ++k) {
        if (info.slotRow[k] < 0 || info.slotRow[k] >= info.rowCount || info.slotJetOffset[k] < 0)
            return false;
    }
    return true;
}
} // namespace

HeadImagePath::HeadImagePath(CHead& head) : head_(head)
{
}

HeadImagePath::~HeadImagePath()
{
    // A bar that outlives its head must not reach it any more.
    if (bar_)
        bar_->clearHead(barPosition_);
}

// Answers 0 while the head has no board, so messages can be written in that state too.
int HeadImagePath::tolmNum() const
{
    return head_.getBoard() ? head_.getBoard()->tolmNum.load() : 0;
}

// Resets the record first, so fields the head does not fill hold their defaults and not values
// from an earlier use.
TolmStatus HeadImagePath::miscInfo(HeadMiscInfo& info, const char* caller)
{
    info = HeadMiscInfo{};
    return head_.getHcdMiscInfo(&info, caller);
}

// Calls f(row, column) in the order in which jets are numbered and streamed; the jet index table
// and the stream's jet list must both come from here to agree. With 2 rows and 4 slots per group
// the base column advances by 2, and each group visits four places. Columns past the row's end are
// skipped, which happens in the last group when a slot offset reaches beyond it.
template <class F>
void HeadImagePath::visitColumns(const HeadMiscInfo& info, F&& f)
{
    const int step = info.slotsPerGroup / info.rowCount;
    for (int jb = 0; jb < info.jetsPerRow; jb += step) {
        for (int k = 0; k < info.slotsPerGroup; ++k) {
            const int column = jb + info.slotJetOffset[k];
            if (column < info.jetsPerRow)
                f(info.slotRow[k], column);
        }
    }
}

// ---- columns and resolution ----

int HeadImagePath::getNumHeadImgCols()
{
    HeadMiscInfo info;
    // Tests for the decoded state first, as the record has no use before that; 0 tells the caller
    // that the column count is not known yet.
    if (!head_.isHcdDecoded() || miscInfo(info, "CHead::getNumHeadImgCols") != tolmSuccess)
        return 0;
    return info.jetsPerRow;
}

// Gives 0 until the head's data is decoded, so a caller must test the result before dividing by
// it.
float HeadImagePath::getNumJetsPerInch()
{
    HeadMiscInfo info;
    if (!head_.isHcdDecoded() || miscInfo(info, "CHead::getNumJetsPerInch") != tolmSuccess)
        return 0;
    return jetsPerInch(info);
}

// Gives each place in the head its jet index from 0, or kNoJetColumn where the head has no jet.
// The other column tables start from this one, and its result decides which places they fill.
TolmStatus HeadImagePath::getImgColJetIndexes(ColumnTable& out)
{
    HeadMiscInfo info;
    if (TolmStatus status = miscInfo(info, "CHead::getImgColJetIndexes"))
        return status;
    if (!usableGeometry(info))
        return tolmFailure;
    resizeTable(out, info, kNoJetColumn);
    std::vector<const std::uint32_t*> maps(static_cast<std::size_t>(info.rowCount), nullptr);
    for (int r = 0; r < info.rowCount; ++r)
        // Table rows count from 0, jet maps from 1.
        head_.getHcdJetMap(r + 1, &maps[static_cast<std::size_t>(r)]);
    // Counts only the places that have a jet, so indexes run without gaps. If the row's map lists
    // 3, column index 2 is marked as empty and the next place visited takes the number it would
    // have had.
    std::uint32_t jet = 0;
    visitColumns(info, [&](int row, int column) {
        const std::uint32_t* map = maps[static_cast<std::size_t>(row)];
        bool missing = false;
        // The map is ascending and ends with a value above every column.
        for (const std::uint32_t* m = map; m && *m <= static_cast<std::uint32_t>(column + 1); ++m)
            missing = missing || *m == static_cast<std::uint32_t>(column + 1);
        if (!missing)
            out[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = jet++;
    });
    return tolmSuccess;
}

// Reuses the jet index table to know which places exist, then overwrites the indexes with physical
// row indexes from 0.
TolmStatus HeadImagePath::getImgColRowIndexes(ColumnTable& out)
{
    if (TolmStatus status = getImgColJetIndexes(out))
        return status;
    int length = 0;
    const std::int32_t* rowOrder = nullptr;
    head_.getHcdRowOrder(&length, &rowOrder);
    if (length < 1 || !rowOrder)
        return tolmFailure;
    const std::size_t rows = out.size();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < out[r].size(); ++c) {
            // The row order repeats along the head. With 2 rows and an order of length 4, column 3
            // of row 1 reads entry (3 * 2 + 1) % 4 = 3; the entry counts from 1, hence the minus
            // 1.
            if (out[r][c] != kNoJetColumn)
                out[r][c] = static_cast<std::uint32_t>(rowOrder[(c * rows + r) % static_cast<std::size_t>(length)] - 1);
        }
    }
    return tolmSuccess;
}

// Turns the jet index table into a mask: kMaskedJetColumn for a masked jet, 0 for a printing one,
// and kNoJetColumn left where there is no jet.
TolmStatus HeadImagePath::getHmjImgColMask(ColumnTable& out)
{
    static constexpr const char* kCaller = "CHead::getHmjImgColMask";
    if (TolmStatus status = getImgColJetIndexes(out))
        return status;
    HeadMiscInfo info;
    miscInfo(info, kCaller);
    std::vector<std::int32_t> mask;
    try {
        mask.assign(static_cast<std::size_t>(info.jetCount), 0);
    } catch (const std::bad_alloc&) {
        char line[256];
        std::snprintf(line, sizeof line, "tolm %d : %s() returned %s(%d)", tolmNum(), kCaller,
                      tolmStatusName(tolmMemoryError), tolmMemoryError);
        TraceLog::instance().publishTrail(line);
        return tolmMemoryError;
    }
    if (TolmStatus status = head_.getHcdJetMaskList(info.jetCount, mask.data())) {
        std::printf("Error: tolmGetJetMaskList() returned fail status.\n");
        publish("tolm %d : getHcdJetMaskList() called by %s() returned %s(%d)", tolmNum(), kCaller, status);
        return status;
    }
    for (auto& row : out) {
        for (auto& value : row) {
            // The value is still the jet index when it is compared and is then replaced by the
            // mark. An index past the list counts as not masked.
            if (value != kNoJetColumn)
                value = value < mask.size() && mask[value] != 0 ? kMaskedJetColumn : 0;
        }
    }
    return tolmSuccess;
}

// Computes for each jet how many pixels its data is shifked, so that rows lying apart on the head
// print on one line. The steps are the row's distance, then the Y delay, then the jet mask, each
// writing over the table. Negative shifts are kept as unsigned words.
TolmStatus HeadImagePath::getImgColOffsets(int dpi, bool applyYdelays, bool applyJetMask, ColumnTable& out,
                                           bool reverse)
{
    static constexpr const char* kCaller = "CHead::getImgColOffsets";
    ColumnTable jets;
    if (TolmStatus status = getImgColJetIndexes(jets))
        return status;
    HeadMiscInfo info;
    miscInfo(info, kCaller);
    int length = 0;
    const std::int32_t* rowOrder = nullptr;
    head_.getHcdRowOrder(&length, &rowOrder);
    if (length < 1 || !rowOrder)
        return tolmFailure;
    std::vector<std::int32_t> spacing(static_cast<std::size_t>(length));
    if (head_.getHcdRowSpacingList(length, spacing.data()) != tolmSuccess) {
        std::printf("Error: tolmGetRowSpacing() returned fail status.\n");
        return tolmFailure;
    }
    const std::size_t ref = reverse ? spacing.size() - 1 : 0;
    const int dir = reverse ? 1 : -1;
    const double k = dpi / 25400.0;
    std::vector<std::int32_t> rowOff(spacing.size());
    // Spacings are in 25400ths of an inch. At 600 dpi, rows at 0 and 1000 give 0 and 23.6, rounded
    // to 24. Forward this yields 0 and -24; in reverse the last row is the reference and the
    // result is -24 and 0.
    for (std::size_t i = 0; i < spacing.size(); ++i)
        rowOff[i] = nearest((spacing[i] - spacing[0]) * k) * dir + nearest((spacing[0] - spacing[ref]) * k);

    resizeTable(out, info, kNoJetColumn);
    for (int r = 0; r < info.rowCount; ++r) {
        for (int c = 0; c < info.jetsPerRow; ++c) {
            if (jets[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == kNoJetColumn)
                continue;
            const std::int32_t physical = rowOrder[(c * info.rowCount + r) % length];
            // A row number outside the list falls back to the first row's offset instead of
            // reading past rowOff.
            const std::size_t index = physical >= 1 && physical <= length ? static_cast<std::size_t>(physical - 1) : 0;
            out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(rowOff[index]);
        }
    }
    // Visits the places that have a jet and skips indexes past jetCount, because the delay and
    // mask lists below hold exactly jetCount entries.
    auto eachJet = [&](auto&& f) {
        for (int r = 0; r < info.rowCount; ++r) {
            for (int c = 0; c < info.jetsPerRow; ++c) {
                const std::uint32_t jet = jets[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (jet != kNoJetColumn && jet < static_cast<std::uint32_t>(info.jetCount))
                    f(jet, out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            }
        }
    };
    if (applyYdelays) {
        if (info.bitsPerPixel != 2) {
            std::vector<std::uint8_t> delays(static_cast<std::size_t>(info.jetCount));
            if (head_.getYdelays(0, info.jetCount, delays.data()) != tolmSuccess) {
                std::printf("Error: tolmGetYdelays() returned fail status.\n");
                return tolmFailure;
            }
            // The delay byte is signed: 254 is -2 and raises the offset by 2. The arithmetic is
            // done signed, since the table holds negative offsets as large unsigned words.
            eachJet([&](std::uint32_t jet, std::uint32_t& value) {
                value = static_cast<std::uint32_t>(static_cast<std::int32_t>(value) -
                                                   static_cast<std::int8_t>(delays[jet]));
            });
        } else {
            // At two bits per pixel the jets are divided between two waveforms with delays of
            // their own, so both lists are needed.
            if (info.waveformCount < 2) {
                std::printf("Error: bad wfmCount: %d ....must be 2.\n", info.waveformCount);
                return tolmFailure;
            }
            std::vector<std::int32_t> map(static_cast<std::size_t>(info.jetCount));
            if (head_.getJetWfmMap(map.data()) != tolmSuccess) {
                std::printf("Error: getJetWfmMap() returned fail status.\n");
                return tolmFailure;
            }
            std::vector<std::uint8_t> delays[2];
            for (int w = 0; w < 2; ++w) {
                delays[w].resize(static_cast<std::size_t>(info.jetCount));
                if (head_.getYdelays(w, info.jetCount, delays[w].data()) != tolmSuccess) {
                    std::printf("Error: tolmGetYdelays() returned fail status.\n");
                    return tolmFailure;
                }
            }
            eachJet([&](std::uint32_t jet, std::uint32_t& value) {
                // A map value of 1 picks the second waveform's delays; other values pick the
                // first's.
                const int wave = map[jet] == 1 ? 1 : 0;
                value = static_cast<std::uint32_t>(static_cast<std::int32_t>(value) -
                                                   static_cast<std::int8_t>(delays[wave][jet]));
            });
        }
    }
    // Comes after the delays, because subtracting a delay from kMaskedJetColumn would turn the
    // marker into an ordinary offset.
    if (applyJetMask) {
        std::vector<std::int32_t> mask(static_cast<std::size_t>(info.jetCount));
        if (TolmStatus status = head_.getHcdJetMaskList(info.jetCount, mask.data())) {
            std::printf("Error: tolmGetJetMaskList() returned fail status.\n");
            publish("tolm %d : getHcdJetMaskList() called by %s() returned %s(%d)", tolmNum(), kCaller, status);
            return status;
        }
        eachJet([&](std::uint32_t jet, std::uint32_t& value) {
            if (mask[jet] != 0)
                value = kMaskedJetColumn;
        });
    }
    return tolmSuccess;
}

// Copies this head's masked columns into the bar-wide mask. Entries are set but not cleared here,
// so marks written by other heads remain.
TolmStatus HeadImagePath::loadHmjMask(std::vector<std::uint32_t> (&barMask)[4], int firstPbCol, int firstHdCol,
                                      int lastHdCol)
{
    ColumnTable mask;
    if (TolmStatus status = getHmjImgColMask(mask)) {
        publish("tolm %d : getHmjImgColMask() called by %s() returned %s(%d)", tolmNum(), "CHead::loadHmjMask", status);
        return status;
    }
    for (std::size_t r = 0; r < mask.size() && r < 4; ++r) {
        // A last column of 0 means the whole row; a larger one is limited by the loop to the row's
        // size.
        const int last = lastHdCol == 0 ? static_cast<int>(mask[r].size()) : lastHdCol;
        for (int c = std::max(firstHdCol, 1); c <= last && c <= static_cast<int>(mask[r].size()); ++c) {
            if (mask[r][static_cast<std::size_t>(c - 1)] != kMaskedJetColumn)
                continue;
            // With head column 1 placed at bar column 101, head column 5 lands on bar column 105,
            // index 104. Columns that fall outside the bar are dropped.
            const long column = static_cast<long>(firstPbCol) + (c - firstHdCol);
            if (column >= 1 && static_cast<std::size_t>(column) <= barMask[r].size())
                barMask[r][static_cast<std::size_t>(column - 1)] = kMaskedJetColumn;
        }
    }
    return tolmSuccess;
}

// Supplies the pixel depth from the head's record and leaves the spreading to spreadHiddenColumns,
// which changes the caller's row words in place.
TolmStatus HeadImagePath::hideHmjImgCols(std::uint32_t* const rowWords[], int firstCol, int wordCount,
                                         const std::uint32_t* mask, int maskStart, int count)
{
    HeadMiscInfo info;
    if (TolmStatus status = miscInfo(info, "CHead::hideHmjImgCols"))
        return status;
    spreadHiddenColumns(rowWords, firstCol, wordCount, mask, maskStart, count, info.bitsPerPixel);
    return tolmSuccess;
}

// ---- settings ----

void HeadImagePath::setNonFireParams(bool enable, int a, int b, int c, std::uint32_t d)
{
    // Zero, and for the signed arguments also a negative number, leaves the matching limit as it
    // was.
    nonFireEnable = enable;
    if (b > 0)
        maxPixelCnt = b;
    if (c > 0)
        minNfCnt = c;
    if (d != 0)
        maxNfCnt = static_cast<std::int32_t>(d);
    // The sign of a picks the mode: 1 or more is the lowest pixel count with a pattern, a negative
    // value sets a fixed length and replaces the limits taken just above, and 0 returns to
    // variable length with the current lower limit.
    if (a >= 1) {
        minPixelCnt = a;
        nonFireFixedLen = 0;
    } else if (a < 0) {
        minPixelCnt = 10;
        maxPixelCnt = 30;
        minNfCnt = 66;
        maxNfCnt = 199;
        nonFireFixedLen = -a;
    } else {
        nonFireFixedLen = 0;
    }
}

// Reports 0 while non-fire is off. At one bit per pixel a fixed length of 5 gives (5 + 4) * 32 =
// 288, the 4 being the words buildNonFirePatterns adds; other settings report 320.
TolmStatus HeadImagePath::getNonFireLength(std::uint32_t* length)
{
    if (!length)
        return tolmNullPtrProvided;
    *length = 0;
    if (!nonFireEnable)
        return tolmSuccess;
    HeadMiscInfo info;
    if (TolmStatus status = miscInfo(info, "CHead::getNonFireLength"))
        return status;
    *length = info.bitsPerPixel == 1 && nonFireFixedLen != 0 ? static_cast<std::uint32_t>(nonFireFixedLen + 4) * 32
                                                             : 320;
    return tolmSuccess;
}

// Negative margins become 0, so describeImage can add them without a further check.
void HeadImagePath::setMarginCrop(int lead, int trail)
{
    leadMargin = std::max(lead, 0);
    trailMargin = std::max(trail, 0);
}

// Pixels count from 1, so the lead falls back to 1, the first pixel. A trail of 0 means that the
// image's own length decides.
void HeadImagePath::setImageCrop(int leadPixel, int trailPixel)
{
    leadImagePixel = leadPixel > 0 ? leadPixel : 1;
    trailImagePixel = trailPixel > 0 ? trailPixel : 0;
}

// Keeps the pointer without owning the bar. The destructor tells the bar to forget this head, so
// the bar must still exist at that point.
TolmStatus HeadImagePath::addToPrintBar(HeadPrintBar* bar, int printBarHeadNum)
{
    bar_ = bar;
    barPosition_ = printBarHeadNum;
    return tolmSuccess;
}

// ---- printing ----

void HeadImagePath::buildNonFirePatterns(const HeadMiscInfo& info)
{
    nonFirePatterns_.clear();
    nonFireWords_ = 0;
    // Other families get no patterns, and the setting itself is turned off, so getNonFireLength
    // then reports 0 as well.
    if (head_.familyCode != kHeadBrantor) {
        nonFireEnable = false;
        head_.configNonFire(0, 0, 0);
        return;
    }
    if (!nonFireEnable) {
        head_.configNonFire(0, 0, 0);
        return;
    }
    const float slope = maxPixelCnt != minPixelCnt
                            ? static_cast<float>(maxNfCnt - minNfCnt) / static_cast<float>(maxPixelCnt - minPixelCnt)
                            : 0.0f;
    // Maps the drops in a jet's window to a pattern length on a straight line. With limits 10 to
    // 30 and 66 to 199 the slope is 6.65, so 20 drops give 66 + 66 = 132; below 10 drops there is
    // no pattern.
    auto lengthFor = [&](int pixels) {
        return pixels < minPixelCnt
                   ? 0
                   : static_cast<std::int32_t>(static_cast<float>(pixels - minPixelCnt) * slope) + minNfCnt;
    };
    // One pattern for each drop count from 0 to maxPixelCnt, so the count itself is the index.
    const int patterns = std::max(maxPixelCnt, 0) + 1;
    if (info.bitsPerPixel != 1) {
        nonFireWords_ = 19;
        nonFirePatterns_.assign(static_cast<std::size_t>(patterns), std::vector<std::uint32_t>(nonFireWords_, 0));
        for (int i = 0; i < patterns; ++i) {
            std::int32_t remaining = std::min<std::int32_t>(lengthFor(i), 16 * 19);
            for (std::uint32_t w = 0; remaining > 0 && w < nonFireWords_; ++w) {
                const int k = std::min(remaining, 16);
                // Sets the upper bit of each two-bit pixel, filling from the low end. A length of
                // 132 takes eight full words and a ninth with 4 pixels, 0xAA. The length is at
                // least 1 here, so the shift stays below 32.
                nonFirePatterns_[static_cast<std::size_t>(i)][w] = 0xAAAAAAAAu >> (32 - 2 * k);
                remaining -= k;
            }
        }
        return;
    }
    head_.configNonFire(1, 1, 0);
    // A variable pattern has 9 words: two in front, 20 bits in the third and 6 * 32 in the rest,
    // which holds up to 212 bits.
    nonFireWords_ = nonFireFixedLen != 0 ? static_cast<std::uint32_t>(nonFireFixedLen) + 4 : 9;
    nonFirePatterns_.assign(static_cast<std::size_t>(patterns), std::vector<std::uint32_t>(nonFireWords_, 0));
    for (int i = 0; i < patterns; ++i) {
        auto& pattern = nonFirePatterns_[static_cast<std::size_t>(i)];
        // In fixed mode the drop count plays no part. Length 5 gives 199 bits: 20 in word 2, five
        // full words and 19 bits in the last of the 9 words.
        const std::int32_t n = nonFireFixedLen != 0 ? 32 * nonFireFixedLen + 39 : lengthFor(i);
        if (n <= 0 || nonFireWords_ < 3)
            continue;
        pattern[1] = 0xFE35C000u;
        const int head = std::min(n, 20);
        // The first 20 bits sit in the upper part of word 2, above 12 bits that stay clear; the
        // remainder continues from the low end of word 3.
        pattern[2] = (head == 32 ? 0xFFFFFFFFu : ((1u << head) - 1)) << 12;
        std::int32_t remaining = n - head;
        for (std::uint32_t w = 3; remaining > 0 && w < nonFireWords_; ++w) {
            const int k = std::min(remaining, 32);
            // The full word is a case of its own because shifting a 32-bit value by 32 is
            // undefined.
            pattern[w] = k == 32 ? 0xFFFFFFFFu : (1u << k) - 1;
            remaining -= k;
        }
    }
}

// Lists the stream's jets in visiting order with their start offsets for both directions, index 0
// forward and 1 reverse. If the offsets cannot be had, the jets are still listed with offset 0,
// and the failure is returned along with them.
TolmStatus HeadImagePath::buildStreamJets(const HeadMiscInfo& info, int printResDpi, std::vector<StreamJet>& jets)
{
    // Y delays and the jet mask are left out of the offsets for the Brantor family and applied for
    // the others.
    const bool corrections = head_.familyCode != kHeadBrantor;
    ColumnTable offsets[2];
    TolmStatus status = tolmSuccess;
    for (int d = 0; d < 2; ++d) {
        if (TolmStatus s = getImgColOffsets(printResDpi, corrections, corrections, offsets[d], d == 1)) {
            status = s;
            // Without the head's corrections every jet starts with the image.
            if (getImgColJetIndexes(offsets[d]) != tolmSuccess)
                return s;
            for (auto& row : offsets[d])
                for (auto& value : row)
                    value = value == kNoJetColumn ? kNoJetColumn : 0;
        }
    }
    jets.clear();
    visitColumns(info, [&](int row, int column) {
        const std::uint32_t forward = offsets[0][static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        if (forward == kNoJetColumn)
            return;
        StreamJet jet;
        jet.row = row;
        jet.column = column;
        for (int d = 0; d < 2; ++d) {
            const std::uint32_t value = offsets[d][static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            // The two markers must be caught before the cast, or they would be taken for very
            // large shifts.
            jet.masked[d] = value == kMaskedJetColumn || value == kNoJetColumn;
            jet.offset[d] = jet.masked[d] ? 0 : static_cast<std::int32_t>(value);
        }
        jets.push_back(jet);
    });
    return status;
}

// Starts a pass: stops the previous one, resets the positions, prepares patterns and jets, and
// then installs the callbacks. The callbacks come last because the transfer may ask for data once
// it is set up.
TolmStatus HeadImagePath::enablePrinting()
{
    static constexpr const char* kCaller = "CHead::enablePrinting";
    if (!head_.isHcdDecoded()) {
        publish("tolm %d : %s() returned %s(%d) because the head nvram is not decoded...", tolmNum(), kCaller,
                tolmHeadInitNotComplete);
        return tolmHeadInitNotComplete;
    }
    // Done before imageMutex_ is taken. It waits for the transfer thread, whose callback needs
    // that mutex, so waiting with the lock held could hang both.
    stopPrinting(false);
    HeadMiscInfo info;
    {
        // allocateImageArrays and freeImageArrays lock this mutex again on the same thread, so it
        // has to be a recursive one.
        std::lock_guard lock(imageMutex_);
        firstImage_ = true;
        imageList_.resetPosition();
        if (bar_)
            bar_->resetSequencePosition();
        printingEnabled_ = true;
        if (TolmStatus status = miscInfo(info, kCaller))
            return status;
        if (!usableGeometry(info)) {
            printingEnabled_ = false;
            publish("tolm %d : %s() returned %s(%d)", tolmNum(), kCaller, tolmFailure);
            return tolmFailure;
        }
        unhandedImages_.clear();
        if (bar_) {
            // A failed mask does not stop the pass; it is traced, and printing goes on with the
            // mask the bar has.
            if (TolmStatus status = bar_->loadHmjMask())
                publish("tolm %d : loadHmjMask() called by %s() returned %s(%d) and is being ignored...", tolmNum(),
                        kCaller, status);
        }
        buildNonFirePatterns(info);
        if (TolmStatus status = allocateImageArrays(info)) {
            printingEnabled_ = false;
            publish("tolm %d : %s() returned %s(%d)", tolmNum(), kCaller, status);
            return status;
        }
        // Until this is set, nextImageDataFromPacked answers with success and no data, which the
        // transfer would take as the end.
        dataPending_ = true;
        if (bar_) {
            bar_->headStarted(barPosition_);
            onBar_ = true;
        }
    }
    if (TolmStatus status = tolmSetupImageTransfer(tolmNum(), &HeadImagePath::onNextImageData, &head_)) {
        std::printf("Error in tolmSetupImageTransfer() call.\n");
        publish("tolm %d : tolmSetupImageTransfer() called by %s() returned %s(%d) and is being ignored...", tolmNum(),
                kCaller, status);
        // No transfer of this head will take the bar's images, so the bar must not wait for it.
        if (onBar_) {
            onBar_ = false;
            bar_->headFinished(barPosition_);
        }
    }
    if (TolmStatus status = tolmSetFreeMemoryCallback(tolmNum(), &HeadImagePath::onFreeImageData, &head_)) {
        std::printf("Error in tolmSetFreeMemoryCallback() call.\n");
        publish("tolm %d : tolmSetFreeMemoryCallback() called by %s() returned %s(%d)", tolmNum(), kCaller, status);
        return status;
    }
    return tolmSuccess;
}

// With release false the bar keeps its images and the stream its spare memory, which is what
// enablePrinting needs between passes; true ends the printing and gives up both.
TolmStatus HeadImagePath::stopPrinting(bool release)
{
    {
        // The lock ends with this block, before cancelImageTransfer waits for a thread that may be
        // waiting for the same mutex.
        std::lock_guard lock(imageMutex_);
        dataPending_ = false;
        if (printingEnabled_) {
            freeImageArrays();
            nonFirePatterns_.clear();
            nonFireWords_ = 0;
            printingEnabled_ = false;
        }
    }
    if (release && bar_) {
        bar_->clearPackedImageSource();
        bar_->releasePackedImages();
    }
    CTolm* board = head_.getBoard();
    // Waits for the transfer thread's end: until then its callback stays installed, and a new set-up on this board
    // (the next pass, a second print) would be refused.
    const TolmStatus status = board ? board->imageTransfer.cancelImageTransfer(true) : tolmSuccess;
    if (release) {
        // The printing is over: the memory kept for the next pass's buffers goes too.
        std::lock_guard lock(imageMutex_);
        stream_.dropSpare();
    }
    return status;
}

// Fills the stream with the head's jets before the first image is known. Running out of memory
// frees what was built and becomes a status, so no exception leaves for want of memory.
TolmStatus HeadImagePath::allocateImageArrays(const HeadMiscInfo& info)
{
    std::lock_guard lock(imageMutex_);
    freeImageArrays();
    try {
        // One entry per jet in visiting order; the jets' start offsets come with the first image.
        ColumnTable indexes;
        if (TolmStatus status = getImgColJetIndexes(indexes))
            return status;
        std::vector<StreamJet> jets;
        visitColumns(info, [&](int row, int column) {
            // Skips the same places as buildStreamJets, which keeps the number and order of jets
            // the same when the first image replaces this list.
            if (indexes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == kNoJetColumn)
                return;
            StreamJet jet;
            jet.row = row;
            jet.column = column;
            jets.push_back(jet);
        });
        stream_.reset(std::move(jets), static_cast<std::uint32_t>(info.jetCount));
    } catch (const std::bad_alloc&) {
        freeImageArrays();
        return tolmMemoryError;
    }
    return tolmSuccess;
}

void HeadImagePath::freeImageArrays()
{
    std::lock_guard lock(imageMutex_);
    stream_.release();
    // The next image starts the stream afresh.
    firstImage_ = true;
}

bool HeadImagePath::imageArraysAllocated()
{
    std::lock_guard lock(imageMutex_);
    return stream_.allocated();
}

// Tells the bar once that this head takes no more images. onBar_ is cleared first, so a repeated
// call does nothing.
void HeadImagePath::releasePrintBarImages()
{
    std::lock_guard lock(imageMutex_);
    if (!bar_ || !onBar_)
        return;
    onBar_ = false;
    bar_->headFinished(barPosition_);
}

// Translates a window of a packed image into what the stream needs: the pixel range, blanks at
// both ends, one row pointer per jet and the non-fire patterns. False means that cropping left no
// pixels or the rows have no words.
bool HeadImagePath::describeImage(HeadImageWindow& window, const HeadMiscInfo& info, StreamImage& image)
{
    const PackedImageRecord& record = *window.image;
    // Wide arithmetic: the crops, margins and offsets are the caller's, each up to the largest int.
    const std::int64_t L = record.pixelsPerRow;
    const std::int64_t first = std::int64_t{leadImagePixel} + leadMargin;
    std::int64_t leadBlank = 0, trailBlank = 0, last;
    // With a trail pixel set, the cut parts are replaced by blanks. Trail 800, start offset 50 and
    // margins 10 and 20 give pixels 11 to 730 with blanks of 60 and 20: 60 + 720 + 20 is 800
    // again.
    if (trailImagePixel > 0) {
        leadBlank = std::int64_t{imageStartOffset} + leadMargin;
        trailBlank = trailMargin;
        last = std::int64_t{trailImagePixel} - imageStartOffset - trailMargin;
    } else {
        last = L - imageStartOffset - trailMargin;
    }
    // A trail beyond the image is made up with blank: trail 1200 on a 1000-pixel row, with no
    // offset or margins, prints 1000 pixels and 200 blank.
    if (last > L) {
        trailBlank += last - L;
        last = L;
    }
    const std::int64_t length = last - first + 1;
    if (length < 1 || record.wordsPerRow() == 0)
        return false;
    const bool reverse = window.reverse;
    image.firstPixel = static_cast<std::uint32_t>(first - 1);
    image.pixelCount = static_cast<std::uint32_t>(length);
    image.rowWords = static_cast<std::uint32_t>(record.wordsPerRow());
    // Blanks past 32 bits stay at its largest (far over what a pass may take) rather than wrap to a short one.
    const auto blank = [](std::int64_t pixels) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>(pixels, UINT32_MAX));
    };
    // In reverse the image's end prints first, so the two blanks change places. The gap to the
    // next image follows the image in either direction.
    image.blankBefore = blank(reverse ? trailBlank : leadBlank);
    image.blankAfter = blank((reverse ? leadBlank : trailBlank) + std::int64_t{imageGap});
    image.bitsPerPixel = record.bitsPerPixel;
    image.reverse = reverse;
    image.spreadPixels = spreadPixels_;

    const float jpi = jetsPerInch(info);
    const float ratio = record.xResDpi == 0 ? 1.0f : static_cast<float>(record.xResDpi) / jpi;
    // Prints every factor-th column when the print resolution is lower than the head's: 600 jets
    // per inch at 300 dpi gives 2, and every second column stays blank.
    const std::int32_t factor = std::max<std::int32_t>(1, static_cast<std::int32_t>(jpi / window.printResDpi + 0.5f));
    const auto& jets = stream_.jets();
    // A jet whose pointer stays null gets no image data, which is how columns outside the window,
    // skipped columns and rows outside the image are expressed.
    image.jetRow.assign(jets.size(), nullptr);
    const std::size_t wordsPerRow = record.wordsPerRow();
    for (std::size_t s = 0; s < jets.size(); ++s) {
        const int c = jets[s].column + 1;
        if (c < window.firstHdCol || c > window.lastHdCol)
            continue;
        const std::int64_t relative = std::int64_t{c} - window.firstHdCol;
        if (relative % factor != 0)
            continue;
        // Image rows follow the head's columns, scaled by the resolutions. With a 300 dpi image on
        // a 600 per inch head and first image column 11, the column 6 places on reads row 10 + 3 =
        // 13, counted from 0.
        const std::int64_t row = (std::int64_t{window.firstImgCol} - 1) + nearest(static_cast<float>(relative) * ratio);
        if (row < 0 || row >= static_cast<std::int64_t>(record.rows))
            continue;
        if (const u32* plane = record.planeFor(jets[s].row, reverse))
            image.jetRow[s] = plane + static_cast<std::size_t>(row) * wordsPerRow;
    }

    // Must come before the drops are counted below, because it moves hidden jets' drops to
    // neighbours, whose patterns depend on the new count.
    if (hideHiddenJets)
        hideHiddenColumns(info, wordsPerRow, image);

    image.nonFire.clear();
    image.nonFireWords = nonFireWords_;
    if (nonFireWords_ > 0 && !nonFirePatterns_.empty()) {
        image.nonFire.resize(jets.size());
        const std::uint64_t pixelMask = record.bitsPerPixel == 2 ? 3 : 1;
        for (std::size_t s = 0; s < jets.size(); ++s) {
            std::uint32_t count = 0;
            if (const std::uint32_t* row = image.jetRow[s]) {
                for (std::uint64_t p = image.firstPixel;
                     p < std::uint64_t(image.firstPixel) + image.pixelCount && count < kNonFireCountCap; ++p) {
                    // Pixels lie in the words from the low bit up. At two bits per pixel, pixel 20
                    // starts at bit 40, which is bit 8 of word 1. A pixel of either depth does not
                    // cross a word's end.
                    const std::uint64_t bit = p * record.bitsPerPixel;
                    count += ((row[bit >> 5] >> (bit & 31)) & pixelMask) != 0;
                }
            }
            // The count stops at 30 while the table may be shorter: the last pattern serves the rest.
            const std::size_t index = std::min<std::size_t>(count, nonFirePatterns_.size() - 1);
            image.nonFire[s] = nonFirePatterns_[index].data();
        }
    }
    return true;
}

void HeadImagePath::hideHiddenColumns(const HeadMiscInfo& info, std::size_t wordsPerRow, StreamImage& image)
{
    hiddenRowCopies_.clear();
    const PrintBarHead* entry = bar_ ? bar_->headAt(barPosition_) : nullptr;
    if (!entry || wordsPerRow == 0)
        return;
    const auto& jets = stream_.jets();
    const int columns = info.jetsPerRow;
    for (int r = 0; r < info.rowCount && r < 4; ++r) {
        // This row's mask by head column (from 1), as the bar holds it for the head's bar columns.
        std::vector<std::uint32_t> mask(static_cast<std::size_t>(columns) + 2, 0);
        bool any = false;
        for (int c = 1; c <= columns; ++c) {
            const std::int64_t barColumn = std::int64_t{entry->firstPbCol} + (c - entry->firstHdCol);
            mask[static_cast<std::size_t>(c)] = barColumn >= 1 && barColumn <= INT_MAX
                                                    ? bar_->hmjMaskAt(r, static_cast<int>(barColumn))
                                                    : 0;
            any = any || mask[static_cast<std::size_t>(c)] == kMaskedJetColumn;
        }
        if (!any)
            continue;
        // Finds the jet list entry for a head column counted from 1; -1 marks a column without a
        // jet. The two extra places let columns 0 and columns + 1 be asked for as neighbours
        // without a range check.
        std::vector<int> slotOf(static_cast<std::size_t>(columns) + 2, -1);
        for (std::size_t s = 0; s < jets.size(); ++s) {
            if (jets[s].row == r && jets[s].column < columns)
                slotOf[static_cast<std::size_t>(jets[s].column) + 1] = static_cast<int>(s);
        }
        // Copies only of the marked columns and their neighbours; the planes stay as the application gave them.
        std::vector<std::uint32_t*> rowWords(static_cast<std::size_t>(columns) + 2, nullptr);
        // Copies a column at most once, even when two masked columns share a neighbour. A column
        // without data gets a row of zeros, so spreading has somewhere to write.
        auto copyOf = [&](int c) {
            std::uint32_t*& words = rowWords[static_cast<std::size_t>(c)];
            if (words)
                return;
            const int slot = slotOf[static_cast<std::size_t>(c)];
            const std::uint32_t* source = slot >= 0 ? image.jetRow[static_cast<std::size_t>(slot)] : nullptr;
            hiddenRowCopies_.emplace_back(source ? std::vector<std::uint32_t>(source, source + wordsPerRow)
                                                 : std::vector<std::uint32_t>(wordsPerRow, 0));
            // The pointer stays good while hiddenRowCopies_ grows, since moving a vector does not
            // move its elements.
            words = hiddenRowCopies_.back().data();
            if (slot >= 0)
                image.jetRow[static_cast<std::size_t>(slot)] = words;
        };
        for (int c = 1; c <= columns; ++c) {
            if (mask[static_cast<std::size_t>(c)] != kMaskedJetColumn)
                continue;
            copyOf(c - 1);
            copyOf(c);
            copyOf(c + 1);
        }
        // Rows and mask are both indexed by head column from 1, hence the two start values of 1.
        spreadHiddenColumns(rowWords.data(), 1, static_cast<int>(wordsPerRow), mask.data(), 1, columns,
                            static_cast<int>(image.bitsPerPixel));
    }
}

// Gives the transfer a buffer and remembers it with its image ids. The pointer is read before the
// move and stays valid after it, and freeImageData finds the buffer again by this address. The
// words in use may be fewer than the memory holds.
void HeadImagePath::handOut(AlignedWords memory, std::size_t words, std::vector<std::uint64_t> imageIds, void** data,
                            std::uint32_t* byteCount)
{
    std::lock_guard lock(bufferListMutex_);
    *data = memory.data();
    *byteCount = static_cast<std::uint32_t>(words * sizeof(std::uint32_t));
    handedBuffers_.push_back(HandedBuffer{std::move(memory), std::move(imageIds)});
}

// Reports each image to the bar as done for this head, which lets the bar count the pass as
// finished.
void HeadImagePath::releaseImages(const std::vector<std::uint64_t>& imageIds)
{
    if (!bar_)
        return;
    for (std::uint64_t id : imageIds)
        bar_->releasePass(barPosition_, id);
}

// Flushes what the stream still holds. If words remain, the waiting image ids travel with that
// buffer; otherwise no free callback will come for them, and they are released at once.
void HeadImagePath::endOfData(void** data, std::uint32_t* byteCount)
{
    AlignedWords rest;
    std::size_t words = 0;
    if (stream_.finish(rest, words) && words > 0)
        handOut(std::move(rest), words, std::move(unhandedImages_), data, byteCount);
    else
        releaseImages(unhandedImages_);
    unhandedImages_.clear();
    dataPending_ = false;
}

// Supplies the next buffer by pulling images from the bar until the stream has a full one. Success
// with a null pointer and 0 bytes means that there is no more data.
TolmStatus HeadImagePath::nextImageDataFromPacked(void** data, std::uint32_t* byteCount)
{
    static constexpr const char* kCaller = "CHead::nextImageDataFromPacked";
    std::lock_guard lock(imageMutex_);
    *data = nullptr;
    *byteCount = 0;
    if (!bar_ || !dataPending_)
        return tolmSuccess;
    // Images too short to fill a buffer on their own are gathered until one is full or the data ends.
    for (;;) {
        HeadImageWindow window;
        // A failure is only traced; if it left no image in the window, the test further down ends
        // the data.
        if (TolmStatus status = bar_->getNextHeadImage(barPosition_, window))
            publish("tolm %d : getNextHeadImage() called by %s() returned %s(%d) and is being ignored...", tolmNum(),
                    kCaller, status);
        HeadMiscInfo info;
        if (TolmStatus status = miscInfo(info, kCaller)) {
            publish("tolm %d : getHcdMiscInfo() called by %s() returned %s(%d) and is being ignored...", tolmNum(),
                    kCaller, status);
            // This image has not joined unhandedImages_ yet, so endOfData would not release it.
            // The other early exits below release theirs for the same reason.
            if (window.image)
                bar_->releasePass(barPosition_, window.imageId);
            endOfData(data, byteCount);
            return tolmSuccess;
        }
        if (!window.image || !window.image->plane[0]) {
            endOfData(data, byteCount);
            return tolmSuccess;
        }
        const float jpi = jetsPerInch(info);
        // A print resolution of practically zero, or one above the head's, is replaced by the
        // head's own, which also keeps the division in describeImage from going wrong.
        if (window.printResDpi < 0.1f || window.printResDpi > jpi)
            window.printResDpi = jpi;
        if (window.lastHdCol < 1 || window.lastHdCol > info.jetsPerRow)
            window.lastHdCol = info.jetsPerRow;
        // A first column past the head becomes one more than the last, so no jet falls into the
        // window and the image prints blank on this head.
        if (window.firstHdCol == 0)
            window.firstHdCol = 1;
        else if (window.firstHdCol > info.jetsPerRow)
            window.firstHdCol = info.jetsPerRow + 1;

        // The jets are listed again here, now with the offsets for the board's current print
        // resolution, and replace the plain list from allocateImageArrays.
        if (firstImage_) {
            CTolm* board = head_.getBoard();
            const int printRes = board ? static_cast<int>(board->printResDpi) : 0;
            std::vector<StreamJet> jets;
            buildStreamJets(info, printRes, jets);
            stream_.reset(std::move(jets), static_cast<std::uint32_t>(info.jetCount));
            // Has at least one element, so back() and front() are valid even for a head that
            // reports no spacings.
            std::vector<std::int32_t> spacing(static_cast<std::size_t>(std::max(info.rowSpacingCount, 1)));
            spreadPixels_ = 0;
            if (TolmStatus status = head_.getHcdRowSpacingList(info.rowSpacingCount, spacing.data())) {
                publish("tolm %d : getHcdRowSpacingList() called by %s() returned %s(%d)", tolmNum(), kCaller, status);
            } else {
                // The distance between first and last row in pixels, whichever way the spacings
                // run: 1000 at 600 dpi is 23.6, taken as 24.
                const double span = std::abs(static_cast<double>(spacing.back()) - spacing.front());
                spreadPixels_ = static_cast<std::uint32_t>(span * printRes / 25400 + 0.5);
            }
            firstImage_ = false;
        }

        StreamImage image;
        if (!describeImage(window, info, image)) {
            bar_->releasePass(barPosition_, window.imageId);
            publish("tolm %d : %s() (imgLengthPixels <= 0) returned %s(%d)", tolmNum(), kCaller, tolmFailure);
            endOfData(data, byteCount);
            return tolmFailure;
        }
        // The gap, crops, margins and start offset are the caller's, each up to the largest int: a blank that long
        // would take gigabytes of words before anything is printed.
        if (const std::uint64_t bytes = stream_.imageBytes(image); bytes > kMaxStreamImageBytes) {
            std::printf("tolm %d : image %llu of %llu pixels and %llu blank would take %llu bytes of head data, over "
                        "the %llu-byte limit\n",
                        tolmNum(), static_cast<unsigned long long>(window.imageId),
                        static_cast<unsigned long long>(image.pixelCount),
                        static_cast<unsigned long long>(std::uint64_t{image.blankBefore} + image.blankAfter),
                        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMaxStreamImageBytes));
            publish("tolm %d : %s() (image too long) returned %s(%d)", tolmNum(), kCaller, tolmFailure);
            bar_->releasePass(barPosition_, window.imageId);
            endOfData(data, byteCount);
            return tolmFailure;
        }
        AlignedWords buffer;
        std::size_t words = 0;
        if (!stream_.append(image, buffer, words)) {
            std::printf("buffer allocation failure..............\n");
            publish("tolm %d : %s() bitMapx returned %s(%d)", tolmNum(), kCaller, tolmMemoryError);
            bar_->releasePass(barPosition_, window.imageId);
            endOfData(data, byteCount);
            return tolmMemoryError;
        }
        // Noted only after the stream has accepted the image, so an id is released either by an
        // error path above or together with its buffer, not twice.
        unhandedImages_.push_back(window.imageId);
        // No words means that the image did not fill a buffer; its id waits in unhandedImages_,
        // and the loop fetches the next image.
        if (words > 0) {
            handOut(std::move(buffer), words, std::move(unhandedImages_), data, byteCount);
            unhandedImages_.clear();
            return tolmSuccess;
        }
    }
}

// Takes a buffer back from the transfer, releases the images printed from it and keeps the memory
// for the stream. An address not in the list, such as one freed before, is ignored with success.
TolmStatus HeadImagePath::freeImageData(void* data)
{
    AlignedWords memory;
    std::vector<std::uint64_t> imageIds;
    {
        std::lock_guard lock(bufferListMutex_);
        auto it = std::find_if(handedBuffers_.begin(), handedBuffers_.end(),
                               [&](const HandedBuffer& b) { return b.memory.data() == data; });
        if (it == handedBuffers_.end())
            return tolmSuccess;
        // Ids and memory are moved out before the entry is erased, so both can be used after the
        // lock is gone.
        imageIds = std::move(it->imageIds);
        memory = std::move(it->memory);
        handedBuffers_.erase(it);
    }
    // Released once the list is let go: the release may give images back, and the free callback may clear this
    // head's gathered images from another board's thread.
    releaseImages(imageIds);
    // The stream writes its next buffer into memory already in place (taken after the list's lock, in the order
    // the data path takes the two).
    std::lock_guard lock(imageMutex_);
    stream_.reuse(std::move(memory));
    return tolmSuccess;
}

// The transfer hands back the pointer given to tolmSetupImageTransfer. It was passed as a CHead,
// so it must be cast to CHead and not to HeadImagePath.
int HeadImagePath::onNextImageData(std::int32_t, void** data, std::uint32_t* byteCount, void* userData)
{
    HeadImagePath& path = static_cast<CHead*>(userData)->imagePath();
    if (path.usePackedImages)
        return path.nextImageDataFromPacked(data, byteCount);
    return path.nextImageDataFromList(data, byteCount);
}

// Serves buffers of the packed path; the status goes back to the transfer as its int result.
int HeadImagePath::onFreeImageData(std::int32_t, void* data, void* userData)
{
    return static_cast<CHead*>(userData)->imagePath().freeImageData(data);
}

} // namespace tolm
