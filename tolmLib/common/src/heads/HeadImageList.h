#pragma once
// The head's own list of gathered images and the sequence it prints them in: image numbers, how often each
// entry repeats, and a loop over part of the sequence. The transfer thread reads the list through fill(); the
// exports change it only while the head does not print.

#include "heads/GatheredImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolm {

class HeadImageList {
public:
    void add(GatheredImage image);
    void clear();
    // The last image's data and size; false when the list is empty.
    bool last(void** data, std::uint32_t* size) const;
    void show(int tolmNum) const;
    void setSequence(const std::int32_t* nums, int n);
    void setCounts(const std::int32_t* counts, int n);
    void setRepeat(std::uint32_t repeatCount, int repeatStartSeq, int repeatStopSeq);
    // Back to the start of the sequence.
    void resetPosition();

    bool hasData() const { return !images_.empty() && !sequence_.empty(); }
    // Bytes left in the current image, raised to whole 4096-byte blocks.
    std::size_t nextBufferBytes() const;
    // Fills `size` bytes from the current position onwards; false when the data has ended (the rest is zeros).
    bool fill(std::uint8_t* out, std::size_t size);

    std::size_t size() const { return images_.size(); }
    const std::vector<std::int32_t>& sequence() const { return sequence_; }
    const std::vector<std::int32_t>& counts() const { return counts_; }

private:
    // The image the sequence entry at `index` names, or null (with a message) for one outside the list.
    const GatheredImage* imageAt(std::size_t index) const;
    std::size_t loopEnd() const;

    std::vector<GatheredImage> images_;
    std::vector<std::int32_t> sequence_;
    std::vector<std::int32_t> counts_;
    std::uint32_t repeatCount_ = 1;
    std::int32_t repeatStartSeq_ = 1;
    std::int32_t repeatStopSeq_ = 0;
    std::size_t index_ = 0;
    std::int64_t countIndex_ = 0;
    std::size_t byteOffset_ = 0;
    std::uint32_t loopCounter_ = 0;
};

} // namespace tolm
