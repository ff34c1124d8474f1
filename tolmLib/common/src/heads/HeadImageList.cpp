/*
 * Keeps gathered images and plays them as one byte stream in sequence order. Sequence entries are
 * image numbers from 1, counts say how often an entry is printed, and a loop may repeat part of
 * the sequence. The read position (entry, repeat, byte offset, loop pass) lives in the object, so
 * successive fill calls continue where the last one stopped; call resetPosition before a new pass.
 */
#include "heads/HeadImageList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolm {

// Appends the image with one print of it at the end of the sequence. The number is the list's size
// after the push, so the third image gets number 3.
void HeadImageList::add(GatheredImage image)
{
    images_.push_back(std::move(image));
    counts_.push_back(1);
    sequence_.push_back(static_cast<std::int32_t>(images_.size()));
}

// A stop of 0 means the loop runs to the end of the sequence. The read position is left to
// resetPosition.
void HeadImageList::clear()
{
    images_.clear();
    sequence_.clear();
    counts_.clear();
    repeatStartSeq_ = 1;
    repeatStopSeq_ = 0;
}

// Hands out a pointer into the list's own image, not a copy. Either output may be null when the
// caller does not want it.
bool HeadImageList::last(void** data, std::uint32_t* size) const
{
    if (images_.empty())
        return false;
    if (data)
        *data = images_.back().block.data();
    if (size)
        *size = images_.back().size;
    return true;
}

void HeadImageList::show(int tolmNum) const
{
    std::printf("ImageList for tolmNum %d\n", tolmNum);
    if (images_.empty()) {
        std::printf("    none\n");
        return;
    }
    static const char* const oneBit[] = {"0", "1"};
    static const char* const twoBit[] = {"00", "01", "10", "11"};
    int number = 1;
    for (const GatheredImage& image : images_) {
        std::printf("        image %d, %s:%u, size: %u\n", number++, image.name ? image.name->c_str() : "???",
                    image.colOffset, image.size);
        const bool two = image.bitsPerPixel == 2;
        const int codes = two ? 4 : 2;
        // Prints at most four rows, whatever rowCount says.
        for (int r = 1; r <= std::min(image.rowCount, 4); ++r) {
            std::printf("            pixelCount(C%d)  ", r);
            for (int c = 0; c < codes; ++c)
                std::printf("(%s) %u   ", two ? twoBit[c] : oneBit[c], image.dotCounts[r - 1][c]);
            std::printf("\n");
        }
    }
    std::printf("    ImageSequence: ");
    for (std::int32_t n : sequence_)
        std::printf("%d ", n);
    std::printf("\n    ImageCount: ");
    for (std::int32_t n : counts_)
        std::printf("%d ", n);
    std::printf("\n    SequenceRepeatCount: %u, Sequences 2+ start img: %d, Last in repeat loop: %d\n", repeatCount_,
                repeatStartSeq_, repeatStopSeq_ < 1 ? static_cast<int>(sequence_.size()) : repeatStopSeq_);
}

// No numbers or a null pointer empties the sequence, and hasData is then false even with images
// present. Numbers are not checked here; imageAt refuses bad ones while reading.
void HeadImageList::setSequence(const std::int32_t* nums, int n)
{
    if (n < 1 || !nums)
        sequence_.clear();
    else
        sequence_.assign(nums, nums + n);
}

// The list may be shorter than the sequence, as fill uses the last count for the remaining
// entries: {2, 3} over four entries prints them 2, 3, 3 and 3 times.
void HeadImageList::setCounts(const std::int32_t* counts, int n)
{
    if (n < 1 || !counts)
        counts_.clear();
    else
        counts_.assign(counts, counts + n);
}

void HeadImageList::setRepeat(std::uint32_t repeatCount, int repeatStartSeq, int repeatStopSeq)
{
    repeatCount_ = repeatCount;
    repeatStartSeq_ = repeatStartSeq;
    repeatStopSeq_ = repeatStopSeq;
}

void HeadImageList::resetPosition()
{
    index_ = 0;
    countIndex_ = 0;
    byteOffset_ = 0;
    loopCounter_ = 0;
}

const GatheredImage* HeadImageList::imageAt(std::size_t index) const
{
    // Running past the sequence is the normal end and gives no message, unlike an entry that names
    // an unknown image.
    if (index >= sequence_.size())
        return nullptr;
    const std::int32_t number = sequence_[index];
    if (number < 1 || static_cast<std::size_t>(number) > images_.size()) {
        std::printf("Error: image sequence entry %zu names image %d of %zu: the head's data ends here\n", index + 1,
                    number, images_.size());
        return nullptr;
    }
    return &images_[static_cast<std::size_t>(number) - 1];
}

// The stop is the number of the loop's last entry counted from 1, which equals the index just
// after it: stop 3 covers indexes 0 to 2. A stop outside the sequence means its end.
std::size_t HeadImageList::loopEnd() const
{
    if (repeatStopSeq_ >= 1 && static_cast<std::size_t>(repeatStopSeq_) <= sequence_.size())
        return static_cast<std::size_t>(repeatStopSeq_);
    return sequence_.size();
}

std::size_t HeadImageList::nextBufferBytes() const
{
    const GatheredImage* image = imageAt(index_);
    const std::size_t left = image && image->size > byteOffset_ ? image->size - byteOffset_ : 0;
    // With 5000 bytes left this gives 8192. The lower limit of 4096 keeps the buffer from being
    // empty when nothing is left.
    return std::max<std::size_t>((left + 4095) / 4096 * 4096, 4096);
}

// Walks entry, repeat and loop in turn until the buffer is full. With four entries, loop start 2,
// stop 3 and repeat count 2, the images come out in the order 1, 2, 3, 2, 3, 4.
bool HeadImageList::fill(std::uint8_t* out, std::size_t size)
{
    std::size_t pos = 0;
    const std::size_t last = loopEnd();
    // A false result can still come with image bytes before pos, so the caller must not throw the
    // buffer away.
    auto endOfData = [&] {
        std::memset(out + pos, 0, size - pos);
        return false;
    };
    while (pos < size) {
        const GatheredImage* image = imageAt(index_);
        if (!image)
            return endOfData();
        const std::size_t n = std::min<std::size_t>(image->size > byteOffset_ ? image->size - byteOffset_ : 0,
                                                    size - pos);
        if (n)
            std::memcpy(out + pos, image->bytes() + byteOffset_, n);
        pos += n;
        byteOffset_ += n;
        if (byteOffset_ < image->size)
            continue;
        byteOffset_ = 0;
        // Counted after the image has gone out, so a count of 0 or less still prints the entry
        // once.
        ++countIndex_;
        // No counts means each entry once.
        const std::int32_t count = counts_.empty() ? 1 : counts_[std::min(index_, counts_.size() - 1)];
        if (countIndex_ < count)
            continue;
        countIndex_ = 0;
        ++index_;
        if (index_ < last)
            continue;
        if (index_ < sequence_.size() && loopCounter_ + 1 >= repeatCount_)
            continue; // the loop is done: on with the entries after it
        const std::size_t start = repeatStartSeq_ >= 1 ? static_cast<std::size_t>(repeatStartSeq_) - 1 : 0;
        index_ = start < sequence_.size() ? start : 0;
        ++loopCounter_;
        if (loopCounter_ >= repeatCount_)
            return endOfData();
        std::printf("repeat sequence: %u\n", loopCounter_);
    }
    return true;
}

} // namespace tolm
