// The head's own gathered images on its image path: adding, showing and clearing them, and the data the board's
// transfer takes from them when the head does not print from a print bar.

#include "heads/CHead.h"
#include "heads/HeadImagePath.h"

#include <cstring>

namespace tolm {

TolmStatus HeadImagePath::addImage(GatheredImage image)
{
    HeadMiscInfo info{};
    miscInfo(info, "CHead::addImage");
    // The head's own row count and pixel depth replace whatever the caller put in the image.
    image.rowCount = info.rowCount;
    image.bitsPerPixel = info.bitsPerPixel;
    {
        std::lock_guard lock(bufferListMutex_);
        imageList_.add(std::move(image));
    }
    setUsePackedImages(false);
    return tolmSuccess;
}

TolmStatus HeadImagePath::clearGatheredImages()
{
    std::lock_guard lock(bufferListMutex_);
    imageList_.clear();
    return tolmSuccess;
}

TolmStatus HeadImagePath::getLastGatheredImage(void** data, std::uint32_t* size)
{
    std::lock_guard lock(bufferListMutex_);
    return imageList_.last(data, size) ? tolmSuccess : tolmFailure;
}

TolmStatus HeadImagePath::showGatheredImages()
{
    std::lock_guard lock(bufferListMutex_);
    imageList_.show(tolmNum());
    return tolmSuccess;
}

void HeadImagePath::setImageSequence(const std::int32_t* nums, int n)
{
    std::lock_guard lock(bufferListMutex_);
    imageList_.setSequence(nums, n);
}

void HeadImagePath::setImageCount(const std::int32_t* counts, int n)
{
    std::lock_guard lock(bufferListMutex_);
    imageList_.setCounts(counts, n);
}

void HeadImagePath::setSeqRepeatCount(std::uint32_t repeatCount, int repeatStartSeq, int repeatStopSeq)
{
    std::lock_guard lock(bufferListMutex_);
    imageList_.setRepeat(repeatCount, repeatStartSeq, repeatStopSeq);
}

// Success with a null buffer and zero bytes means there is nothing to send; only a failed
// allocation returns an error.
TolmStatus HeadImagePath::nextImageDataFromList(void** data, std::uint32_t* byteCount)
{
    // Held for the whole call, with bufferListMutex_ taken inside it for each use of the list;
    // taking the two in the opposite order elsewhere could deadlock.
    std::lock_guard lock(imageMutex_);
    *data = nullptr;
    *byteCount = 0;
    bool hasData = false;
    {
        std::lock_guard lock(bufferListMutex_);
        hasData = imageList_.hasData();
    }
    if (!hasData) {
        dataPending_ = false;
        return tolmSuccess;
    }
    if (!dataPending_)
        return tolmSuccess;
    std::size_t bytes = 0;
    AlignedWords buffer;
    {
        // Size, allocation and fill share one lock, so no add or clear can change the list after
        // the buffer has been sized for it.
        std::lock_guard lock(bufferListMutex_);
        bytes = imageList_.nextBufferBytes();
        buffer = AlignedWords::uncleared(bytes / sizeof(std::uint32_t));
        if (!buffer) {
            dataPending_ = false;
            return tolmMemoryError;
        }
        // A false result ends the data but not this buffer, which is still handed out below; the
        // next call then finds dataPending_ false and returns null.
        if (!imageList_.fill(reinterpret_cast<std::uint8_t*>(buffer.data()), bytes))
            dataPending_ = false;
    }
    // The id list is empty because these bytes come from the head's own list, not from a print
    // bar's image passes.
    handOut(std::move(buffer), bytes / sizeof(std::uint32_t), {}, data, byteCount);
    return tolmSuccess;
}

} // namespace tolm
