/*
 * Interleaves the packed rows of successive images into one word stream, slot by slot, and cuts it
 * into buffers of whole 1024-word blocks. After a reset, each append places the jets, plans where
 * their bits go, sizes a buffer that begins with the carried tail, writes into it and keeps what
 * cannot leave yet as the new tail; finish hands out that tail. Jet positions count bits from the
 * start of the stream, so buffer indexes subtract base_, the stream index of the buffer's first
 * word.
 */
#include "stream/HeadDataStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tolm {

namespace {
constexpr std::uint64_t kBlockWords = 1024;

// `count` (1..32) bits of a packed row from bit `bit` on; the row is `endBit` bits long and never read past.
inline std::uint32_t extractBits(const std::uint32_t* source, std::uint64_t bit, std::uint64_t endBit, unsigned count)
{
    const std::uint64_t word = bit >> 5;
    const unsigned shift = static_cast<unsigned>(bit & 31);
    std::uint64_t value = source[word] >> shift;
    // With a shift of 0 the sum cannot exceed 32, so the left shift below stays under 64 bits. Bit
    // 40 with count 30 takes 24 bits from word 1 and 6 from word 2; if the row ends at bit 64,
    // those 6 stay zero.
    if (shift + count > 32 && ((word + 1) << 5) < endBit)
        value |= static_cast<std::uint64_t>(source[word + 1]) << (32 - shift);
    // Shifting 1u by 32 is undefined, so a full word bypasses the mask.
    return count == 32 ? static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value & ((1u << count) - 1));
}
} // namespace

// The stride is raised to at least the number of jets, as two slots would otherwise share a word.
// The spare buffer and the chosen kernel carry over.
void HeadDataStream::reset(std::vector<StreamJet> jets, std::uint32_t stride)
{
    jets_ = std::move(jets);
    stride_ = std::max<std::uint32_t>(stride, static_cast<std::uint32_t>(jets_.size()));
    bitPos_.assign(jets_.size(), 0);
    highWater_.assign(jets_.size(), 0);
    skip_.assign(jets_.size(), 0);
    tail_.clear();
    base_ = 0;
    tailBits_ = 0;
    firstImage_ = true;
    lastReverse_ = false;
}

// Swapping with an empty vector gives the storage back, which clear() would keep. The stride
// becomes 0 and append divides by it, so a reset has to come first.
void HeadDataStream::release()
{
    std::vector<StreamJet>().swap(jets_);
    std::vector<std::uint64_t>().swap(bitPos_);
    std::vector<std::uint64_t>().swap(highWater_);
    std::vector<std::uint64_t>().swap(skip_);
    std::vector<std::uint32_t>().swap(tail_);
    std::vector<JetPlan>().swap(plan_);
    std::vector<JetWordRun>().swap(runs_);
    stride_ = 0;
    base_ = 0;
    tailBits_ = 0;
    firstImage_ = true;
    lastReverse_ = false;
}

// Runs before planJets, which reads the positions and skips set here, and before append overwrites
// firstImage_ and lastReverse_.
void HeadDataStream::placeJets(bool reverse, std::uint64_t bpp)
{
    const int d = reverse ? 1 : 0;
    std::fill(skip_.begin(), skip_.end(), 0);
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        // The tail starts at the jet's first word at or past base_. With base_ 1024, stride 100
        // and slot 30 that is column 10 (word 1030, while column 9 is word 930), so bit 320.
        const StreamJet& jet = jets_[s];
        // Words already handed to the board cannot be rewritten: a jet goes no further back than the tail.
        const std::uint64_t tailStart = 32 * (base_ > s ? (base_ - s + stride_ - 1) / stride_ : 0);
        if (jet.masked[d]) {
            // A masked jet prints nothing and waits at the start of the tail.
            bitPos_[s] = tailStart;
            continue;
        }
        // One that was masked last time has fallen behind what went out meanwhile.
        bitPos_[s] = std::max(bitPos_[s], tailStart);
        // On the first image a negative offset leaves blank bits and a positive one drops pixels:
        // at two bits per pixel, -3 starts the jet 6 bits later, while 3 goes into skip_.
        if (firstImage_) {
            if (jet.offset[d] < 0)
                bitPos_[s] += static_cast<std::uint64_t>(-static_cast<std::int64_t>(jet.offset[d])) * bpp;
            else
                skip_[s] = static_cast<std::uint64_t>(jet.offset[d]);
            continue;
        }
        if (reverse == lastReverse_ || jet.masked[1 - d])
            continue;
        // The rows start apart by their offsets; turning round moves each jet by the change of its offset.
        const std::int64_t move = static_cast<std::int64_t>(jet.offset[d]) - jet.offset[1 - d];
        // A larger offset means an earlier place: from offset 5 to 2 the move is -3 and the jet
        // goes 3 pixels ahead; from 2 to 5 it goes 3 back, over bits it may already have written.
        // The arithmetic is signed so the target can drop below zero before it is clamped.
        std::int64_t target = static_cast<std::int64_t>(bitPos_[s]) - move * static_cast<std::int64_t>(bpp);
        target = std::max(target, static_cast<std::int64_t>(tailStart));
        bitPos_[s] = static_cast<std::uint64_t>(target);
    }
}

// Works out the same steps writeJet takes, in the same order. A change to one needs the same
// change in the other, or the split no longer fits the position the jet has reached.
void HeadDataStream::planJets(const StreamImage& image)
{
    const int d = image.reverse ? 1 : 0;
    const std::uint64_t bpp = image.bitsPerPixel;
    plan_.resize(jets_.size());
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        JetPlan& plan = plan_[s];
        plan.active = !jets_[s].masked[d];
        if (!plan.active)
            continue;
        // The jet's start offset drops pixels from the front: blank first, then its window, then blank after.
        std::uint64_t skip = skip_[s];
        // With a skip of 10, 4 blank pixels before and a window of 100, the blanks vanish, the
        // window starts 6 pixels later with 94 left, and the blanks after it stay.
        auto take = [&skip](std::uint64_t& pixels) {
            const std::uint64_t dropped = std::min(skip, pixels);
            pixels -= dropped;
            skip -= dropped;
            return dropped;
        };
        JetWindow& w = plan.window;
        w = JetWindow{image.blankBefore, 0, image.pixelCount, image.blankAfter};
        take(w.before);
        w.first = image.firstPixel + take(w.pixels);
        take(w.after);
        std::uint64_t pos = bitPos_[s];
        // The open word goes out as it is and the pattern starts on the next word.
        if (!image.nonFire.empty())
            pos = (pos / 32 + 1) * 32 + 32ull * image.nonFireWords;
        plan.end = pos + (w.before + w.pixels + w.after) * bpp;
        plan.split = splitRow(pos + w.before * bpp, w.first * bpp, image.rowWords, w.pixels * bpp);
    }
}

// For position 40, source bit 3 and 100 bits, the head is 24 bits, then 2 whole words go to column
// 2 from source word 0 shifted by 27, and 12 bits remain.
HeadDataStream::RowSplit HeadDataStream::splitRow(std::uint64_t pos, std::uint64_t sourceBit, std::uint64_t rowWords,
                                                  std::uint64_t count)
{
    RowSplit split{};
    split.head = std::min<std::uint64_t>(count, (32 - (pos & 31)) & 31);
    const std::uint64_t bit = sourceBit + split.head;
    split.column = (pos + split.head) >> 5;
    split.word = bit / 32;
    split.shift = static_cast<std::uint32_t>(bit & 31);
    // A shifted word also reads the next source word; no read may leave the row.
    const std::uint64_t reach = split.word + (split.shift != 0 ? 1 : 0);
    // Words this limit leaves out are written by writeBits, which checks the end of the row
    // itself.
    split.whole = std::min((count - split.head) / 32, rowWords > reach ? rowWords - reach : 0);
    return split;
}

void HeadDataStream::wholeColumns(const StreamImage& image, std::uint64_t& from, std::uint64_t& to) const
{
    from = to = 0;
    // Slots without a jet are written by nobody, so with a stride wider than the jets no column is
    // ever filled completely.
    if (kernel_ == WordKernel::bitwise || jets_.size() < stride_)
        return;
    std::uint64_t lo = 0, hi = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        if (!plan_[s].active || !image.jetRow[s])
            return;
        // The jets' ranges are intersected: [3, 40) and [5, 38) leave [5, 38).
        const RowSplit& split = plan_[s].split;
        lo = std::max(lo, split.column);
        hi = std::min(hi, split.column + split.whole);
        if (lo >= hi)
            return;
    }
    from = lo;
    to = hi;
}

// Replaces bits rather than combining them, because a jet that moved back writes over its older
// ones. A null source writes zeros. From position 28, 40 bits go out as 4, 32 and 4.
void HeadDataStream::writeBits(std::uint32_t* buffer, std::size_t slot, const std::uint32_t* source,
                               std::uint64_t sourceBit, std::uint64_t sourceEnd, std::uint64_t count)
{
    std::uint64_t pos = bitPos_[slot];
    while (count > 0) {
        const unsigned offset = static_cast<unsigned>(pos & 31);
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(32 - offset, count));
        const std::uint32_t value = source ? extractBits(source, sourceBit, sourceEnd, n) : 0;
        std::uint32_t& word = buffer[wordIndex(slot, pos >> 5) - base_];
        if (n == 32) {
            word = value;
        } else {
            const std::uint32_t mask = ((1u << n) - 1) << offset;
            word = (word & ~mask) | (value << offset);
        }
        pos += n;
        sourceBit += n;
        count -= n;
    }
    bitPos_[slot] = pos;
    highWater_[slot] = std::max(highWater_[slot], pos);
}

// Blanks do not raise highWater_. At position 100 with the high water at 120, 50 blank bits clear
// 20 and move the jet to 150.
void HeadDataStream::writeBlank(std::uint32_t* buffer, std::size_t slot, std::uint64_t bits)
{
    if (bits == 0)
        return;
    const std::uint64_t pos = bitPos_[slot];
    // Past everything the jet ever wrote the buffer is still zero; only a jet that moved back clears bits.
    if (pos < highWater_[slot])
        writeBits(buffer, slot, nullptr, 0, 0, std::min(bits, highWater_[slot] - pos));
    bitPos_[slot] = pos + bits;
}

void HeadDataStream::writeJet(std::uint32_t* buffer, std::size_t slot, const StreamImage& image,
                              std::vector<JetWordRun>& runs)
{
    const std::uint64_t bpp = image.bitsPerPixel;
    if (!image.nonFire.empty()) {
        // The open word goes out as it is and the pattern starts on the next word.
        writeBlank(buffer, slot, 32 - (bitPos_[slot] & 31));
        const std::uint64_t patternBits = 32ull * image.nonFireWords;
        writeBits(buffer, slot, image.nonFire[slot], 0, patternBits, patternBits);
    }
    const JetWindow& w = plan_[slot].window;
    writeBlank(buffer, slot, w.before * bpp);
    const std::uint32_t* row = image.jetRow[slot];
    const std::uint64_t sourceBit = w.first * bpp, count = w.pixels * bpp, rowBits = std::uint64_t(image.rowWords) * 32;
    if (!row) {
        writeBlank(buffer, slot, count);
    } else if (kernel_ == WordKernel::bitwise) {
        writeBits(buffer, slot, row, sourceBit, rowBits, count);
    } else {
        // Up to the jet's next word boundary bit by bit, then whole words, then the bits that are left.
        const RowSplit& split = plan_[slot].split;
        if (split.head > 0)
            writeBits(buffer, slot, row, sourceBit, rowBits, split.head);
        if (split.whole > 0) {
            // The words are only recorded here, with pointers into the buffer and the row, while
            // the position already moves past them so that the remaining bits land behind.
            runs.push_back(JetWordRun{slot, split.column, split.whole, row + split.word, split.shift,
                                      buffer + (wordIndex(slot, split.column) - base_)});
            bitPos_[slot] += 32 * split.whole;
            highWater_[slot] = std::max(highWater_[slot], bitPos_[slot]);
        }
        const std::uint64_t done = split.head + 32 * split.whole;
        if (done < count)
            writeBits(buffer, slot, row, sourceBit + done, rowBits, count - done);
    }
    writeBlank(buffer, slot, w.after * bpp);
}

// Follows the capacity estimate in append, in bytes and with the tail added: 20 spare pixels and
// the spread per slot, plus one word per slot for rounding.
std::uint64_t HeadDataStream::imageBytes(const StreamImage& image) const
{
    const std::uint64_t bpp = image.bitsPerPixel;
    const std::uint64_t nonFireBits = image.nonFire.empty() ? 0 : 32ull * (image.nonFireWords + 1);
    const std::uint64_t imageBits = std::uint64_t(image.pixelCount) * bpp + nonFireBits +
                                    (std::uint64_t(image.blankBefore) + image.blankAfter) * bpp;
    return 4 * ((std::uint64_t{stride_} * (imageBits + (image.spreadPixels + 20ull) * bpp) + tailBits_) / 32 + stride_ +
                tail_.size());
}

bool HeadDataStream::append(const StreamImage& image, AlignedWords& out, std::size_t& handOut)
{
    handOut = 0;
    const std::uint64_t jetCount = stride_;
    const std::uint64_t bpp = image.bitsPerPixel;
    const std::uint64_t nonFireBits = image.nonFire.empty() ? 0 : 32ull * (image.nonFireWords + 1);
    const std::uint64_t imageBits = std::uint64_t(image.pixelCount) * bpp + nonFireBits +
                                    (std::uint64_t(image.blankBefore) + image.blankAfter) * bpp;
    std::uint64_t capacity = (jetCount * (imageBits + (image.spreadPixels + 20ull) * bpp) + tailBits_) / 32 + jetCount;
    const std::uint64_t bits = (firstImage_ ? 0 : tailBits_) + imageBits * jetCount;
    // Counts only columns filled across all slots. With stride 512 and 8200 bits per slot that is
    // 256 columns or 128 blocks; the reserve is 3 blocks, so 125 are wanted. A small image makes
    // the result negative, hence the signed types.
    const std::uint64_t full = bits / jetCount / 32 * jetCount;
    const std::int64_t reserve = static_cast<std::int64_t>(2 * jetCount / kBlockWords + 2);
    const std::int64_t wanted = (static_cast<std::int64_t>(full / kBlockWords) - reserve) *
                                static_cast<std::int64_t>(kBlockWords);

    placeJets(image.reverse, bpp);
    const int d = image.reverse ? 1 : 0;
    // The buffer holds what is carried and everything this image writes, whatever the estimate says.
    capacity = std::max<std::uint64_t>(capacity, tail_.size());
    planJets(image);
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        if (!plan_[s].active)
            continue;
        const std::uint64_t end = plan_[s].end;
        if (end > 0)
            capacity = std::max<std::uint64_t>(capacity, wordIndex(s, (end - 1) / 32) + 1 - base_);
    }
    // Capacity is in words; this keeps the byte counts below from overflowing.
    if (capacity > std::numeric_limits<std::size_t>::max() / 8)
        return false;
    // Columns that every slot fills with whole words are written once, not cleared first; the rest starts at zero.
    std::uint64_t wholeFrom = 0, wholeTo = 0;
    wholeColumns(image, wholeFrom, wholeTo);
    // Either way the memory holds arbitrary old content, so each word must be copied, cleared or
    // fully written before it is read.
    const bool reused = spare_ && spare_.size() >= capacity;
    AlignedWords buffer = reused ? std::exchange(spare_, AlignedWords())
                                 : AlignedWords::uncleared(static_cast<std::size_t>(capacity));
    if (!buffer)
        return false;
    std::uint32_t* words = buffer.data();
    if (!tail_.empty())
        std::memcpy(words, tail_.data(), tail_.size() * sizeof(std::uint32_t));
    // The range left uncleared, relative to the buffer, never reaches into the tail. With base_
    // 2048, stride 512, a tail of 1024 and columns [8, 30), words 2048 to 13312 stay uncleared.
    // Without such columns both ends meet at the tail's end and everything after it is cleared.
    const std::uint64_t keepFrom = std::clamp<std::uint64_t>(wholeFrom * stride_, base_ + tail_.size(),
                                                             base_ + capacity) -
                                   base_;
    const std::uint64_t keepTo = std::clamp<std::uint64_t>(wholeTo * stride_, base_ + keepFrom, base_ + capacity) -
                                 base_;
    std::memset(words + tail_.size(), 0, (keepFrom - tail_.size()) * sizeof(std::uint32_t));
    std::memset(words + keepTo, 0, (capacity - keepTo) * sizeof(std::uint32_t));
    runs_.clear();
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        if (!jets_[s].masked[d])
            writeJet(words, s, image, runs_);
    }
    // Has to run before the tail is taken from the buffer, since the recorded whole words are not
    // in it until now.
    copyJetWordRuns(runs_, stride_, kernel_);
    firstImage_ = false;
    lastReverse_ = image.reverse;

    // Never hand out a word some jet has not finished: its next bits would land in a buffer already gone.
    std::uint64_t open = base_ + capacity;
    // Masked jets hold nothing back; placeJets later brings them up to the tail's start.
    for (std::size_t s = 0; s < jets_.size(); ++s) {
        if (!jets_[s].masked[d])
            open = std::min<std::uint64_t>(open, wordIndex(s, bitPos_[s] >> 5));
    }
    const std::uint64_t limit = (open - base_) / kBlockWords * kBlockWords;
    const std::uint64_t given = wanted > 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), limit) : 0;

    // Copied while the buffer is still owned here, as it is moved away below.
    tail_.assign(words + given, words + capacity);
    base_ += given;
    tailBits_ = bits - std::min(bits, 32 * given);
    handOut = static_cast<std::size_t>(given);
    // With nothing to hand out, the tail already has its copy, so the buffer becomes the spare and
    // `out` stays untouched.
    if (given > 0)
        out = std::move(buffer);
    else
        reuse(std::move(buffer));
    return true;
}

// Takes ownership; an empty or smaller buffer is dropped on return.
void HeadDataStream::reuse(AlignedWords memory)
{
    if (memory && (!spare_ || memory.size() > spare_.size()))
        spare_ = std::move(memory);
}

// The tail is cleared only once its copy exists, so a failed allocation loses nothing. Advancing
// base_ makes a later append start each jet on a word not yet handed out.
bool HeadDataStream::finish(AlignedWords& out, std::size_t& words)
{
    words = 0;
    if (tail_.empty())
        return true;
    AlignedWords buffer(tail_.size());
    if (!buffer)
        return false;
    std::memcpy(buffer.data(), tail_.data(), tail_.size() * sizeof(std::uint32_t));
    words = tail_.size();
    base_ += tail_.size();
    tail_.clear();
    tailBits_ = 0;
    out = std::move(buffer);
    return true;
}

} // namespace tolm
