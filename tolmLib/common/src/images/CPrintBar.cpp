/*
 * Keeps the numbered print bars and shares packed images among the heads of a bar.
 * getNextHeadImage gives a head the oldest shared image it still has passes to take, or fetches
 * another from the caller's callback or the stored sequence. releasePass and headFinished cancel
 * what a head owes, and images owed by nobody go back through the free callback. fetchMutex_
 * guards the image source and is taken before listMutex_, which guards the shared list; the
 * caller's callbacks run with listMutex_ released. The hidden-jet masks are built on request and
 * rebuilt once an image request has marked them stale.
 */
#include "board/CallerCallback.h"
#include "images/CPrintBar.h"

#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "heads/CHead.h"
#include "images/RowReversal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace tolm {

namespace {

// Slot 0 stays empty so that a bar's number is its index. `highest` is not lowered when a single
// bar is destroyed, so a walk up to it must expect empty slots.
struct PrintBarTable {
    std::array<std::unique_ptr<CPrintBar>, CPrintBar::kMaxBars + 1> bars;
    int highest = 0;
};

PrintBarTable& table()
{
    static PrintBarTable instance;
    return instance;
}

bool validNumber(int n)
{
    return n >= 1 && n <= CPrintBar::kMaxBars;
}

// The integer nearest to x, halves away from zero.
std::int32_t nearest(float x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

// A window value worked out wide from offsets the caller chose, kept within the window's 32 bits.
std::int32_t saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The hidden-jet masks hold one entry per bar column up to the last a head reaches, so a head's first bar column
// is what bounds their memory. Head columns past the head are stored as given: the print path and the masks stop
// at the head's own last column (a last column of 9999 means "to the end").
bool placementFits(const char* caller, int firstPbCol)
{
    if (firstPbCol <= CPrintBar::kMaxBarColumns)
        return true;
    std::printf("%s: error...placement past the bar: firstPbCol %d (at most %d bar columns).\n", caller, firstPbCol,
                CPrintBar::kMaxBarColumns);
    return false;
}

std::uint32_t bitOf(int position)
{
    // Positions count from 1: position 3 gives the value 4. A position of 0 would shift by a
    // negative amount, so callers must pass a valid one.
    return 1u << (position - 1);
}

void publish(const char* line)
{
    TraceLog::instance().publishTrail(line);
}

} // namespace

// ---- the table ----

CPrintBar* CPrintBar::find(int printBarNum)
{
    // A number out of range and a bar that was not added give the same null answer.
    return validNumber(printBarNum) ? table().bars[static_cast<std::size_t>(printBarNum)].get() : nullptr;
}

int CPrintBar::addPrintBar(int printBarNum)
{
    if (!validNumber(printBarNum) || find(printBarNum)) {
        std::printf("%s: error...bad printBarNum (%d) or printBar already exists.\n", "CPrintBar::addPrintBar",
                    printBarNum);
        return -1;
    }
    table().bars[static_cast<std::size_t>(printBarNum)] = std::make_unique<CPrintBar>(printBarNum);
    table().highest = std::max(table().highest, printBarNum);
    return 0;
}

int CPrintBar::highestNumber()
{
    return table().highest;
}

void CPrintBar::destroy(int printBarNum)
{
    if (validNumber(printBarNum))
        table().bars[static_cast<std::size_t>(printBarNum)].reset();
}

void CPrintBar::destroyAll()
{
    for (auto& bar : table().bars)
        bar.reset();
    table().highest = 0;
}

CPrintBar::CPrintBar(std::uint32_t number) : printBarNum(number)
{
}

// Follows the head pointers of its entries, so a head has to be alive here or taken off the bar
// with clearHead beforehand.
CPrintBar::~CPrintBar()
{
    // No image is given back here: the caller's callbacks belong to a session that is over. Heads that
    // still name this bar forget it.
    for (auto& entry : heads) {
        // A head that has since been added to another bar names that one and is left alone.
        if (entry && entry->head && entry->head->imagePath().printBar() == this)
            entry->head->imagePath().addToPrintBar(nullptr, 0);
    }
}

// ---- heads ----

int CPrintBar::addHead(int position, int tolmNum, CHead* head, int firstPbCol, int firstHdCol, int lastHdCol)
{
    if (position < 1 || position > kMaxHeads) {
        std::printf("%s: error...bad printBarHeadNum: (%d).\n", "CPrintBar::addHead", position);
        return -1;
    }
    // A re-added position is emptied first, also when the new placement is refused.
    clearHead(position);
    if (!placementFits("CPrintBar::addHead", firstPbCol))
        return -1;
    // A null head is accepted: the position then exists for configHead and show, but
    // getNextHeadImage answers tolmFailure for it.
    if (head)
        head->imagePath().addToPrintBar(this, position);
    auto entry = std::make_unique<PrintBarHead>();
    entry->tolmNum = tolmNum;
    entry->head = head;
    entry->firstPbCol = std::max(firstPbCol, 1);
    entry->firstHdCol = std::max(firstHdCol, 1);
    // 0 stands for the head's own last column; the print path and the masks put in the real
    // number.
    entry->lastHdCol = std::max(lastHdCol, 0);
    heads[static_cast<std::size_t>(position - 1)] = std::move(entry);
    // The range only widens, as clearHead does not narrow it, so loops over it must skip empty
    // positions.
    minHeadNum = std::min(minHeadNum, position);
    maxHeadNum = std::max(maxHeadNum, position);
    return 0;
}

bool CPrintBar::clearHead(int position)
{
    if (position < 1 || position > kMaxHeads)
        return false;
    auto& entry = heads[static_cast<std::size_t>(position - 1)];
    // The position is compared as well as the bar: a head added again at another position of this
    // bar must not lose its link when its old position is emptied.
    if (entry && entry->head && entry->head->imagePath().printBar() == this &&
        entry->head->imagePath().printBarPosition() == position)
        entry->head->imagePath().addToPrintBar(nullptr, 0);
    entry.reset();
    return true;
}

int CPrintBar::configHead(int position, int firstPbCol, int firstHdCol, int lastHdCol)
{
    PrintBarHead* entry = position >= 1 && position <= kMaxHeads ? heads[static_cast<std::size_t>(position - 1)].get()
                                                                 : nullptr;
    if (!entry) {
        std::printf("%s: error...printBarHeadNum (%d) doesn't exist.\n", "CPrintBar::configHead", position);
        return -1;
    }
    // Unlike addHead, a refused placement leaves the entry with its earlier values.
    if (!placementFits("CPrintBar::configHead", firstPbCol))
        return -1;
    entry->firstPbCol = std::max(firstPbCol, 1);
    entry->firstHdCol = std::max(firstHdCol, 1);
    entry->lastHdCol = std::max(lastHdCol, 0);
    return 0;
}

const PrintBarHead* CPrintBar::headAt(int position) const
{
    return position >= 1 && position <= kMaxHeads ? heads[static_cast<std::size_t>(position - 1)].get() : nullptr;
}

void CPrintBar::show() const
{
    std::printf("PrintBar %u: printBarResDpi %g\n", printBarNum, static_cast<double>(printBarResDpi));
    for (int p = minHeadNum; p <= maxHeadNum; ++p) {
        const PrintBarHead* entry = headAt(p);
        if (!entry)
            continue;
        const int columns = entry->head ? entry->head->imagePath().getNumHeadImgCols() : 0;
        const int last = entry->lastHdCol < 1 || entry->lastHdCol > columns ? columns : entry->lastHdCol;
        std::printf("    Head %d: tolmNum %d firstPbCol %d firstHdCol %d lastHdCol %d%s\n", p, entry->tolmNum,
                    entry->firstPbCol, entry->firstHdCol, last,
                    entry->head && entry->head->getReverseMounted() ? " ..reverseMounted" : "");
    }
}

// ---- image sources ----

void CPrintBar::setPackedImageSource(TolmPackedImageCallback callback, void* userData)
{
    // Waits for a fetch under way in another thread, so the callback and its user data do not
    // change in the middle of one.
    std::lock_guard fetch(fetchMutex_);
    packedImageCallback_ = callback;
    callbackUserData_ = userData;
    // Stays true after the callback has reported its last image, so the bar does not slip over to
    // the stored sequence by itself.
    useCallback_ = true;
}

void CPrintBar::clearPackedImageSource()
{
    std::lock_guard fetch(fetchMutex_);
    packedImageCallback_ = nullptr;
    useCallback_ = false;
}

void CPrintBar::setFreeCallback(TolmFreePackedMemoryCallback callback, void* userData)
{
    // The free callback belongs to listMutex_, unlike the image source, because it is read
    // together with the list when images are taken off for return.
    std::lock_guard list(listMutex_);
    freeCallback_ = callback;
    freeUserData_ = userData;
}

void CPrintBar::clearPackedImages()
{
    std::lock_guard fetch(fetchMutex_);
    packedImages.clear();
    imageSequence.clear();
    imageCounts.clear();
    seqRepeatCount = 1;
    // Repeat settings go back to one run from entry 1, with stop 0 meaning the end of the
    // sequence. The position within the sequence is left to resetSequencePosition.
    repeatStartSeq = 1;
    repeatStopSeq = 0;
}

void CPrintBar::resetSequencePosition()
{
    std::lock_guard fetch(fetchMutex_);
    seqIndex = 0;
    countIndex = 0;
    repeatCounter = 0;
    sequenceDone = false;
}

// ---- hand-out ----

void CPrintBar::headStarted(int position)
{
    std::lock_guard list(listMutex_);
    // From now on a fetched image is owed by this position too. Images already in the list become
    // its debt when it takes them.
    printingHeads_ |= bitOf(position);
}

void CPrintBar::headFinished(int position)
{
    GiveBack giveBack;
    {
        std::lock_guard list(listMutex_);
        // Read before takeAll, which clears the free callback; in the other order there would be
        // nobody to give the images to.
        giveBack = giveBackTo();
        printingHeads_ &= ~bitOf(position);
        // Drops the debt for every listed image, also those this head did not take, since it will
        // not come back to release them.
        for (auto& entry : sharedImages_)
            entry.owedBy &= ~bitOf(position);
        takeSettled(giveBack);
        // The last head to finish hands back whatever nobody took.
        if (printingHeads_ == 0)
            takeAll(giveBack);
    }
    // Outside the block, so the caller's function does not run while listMutex_ is held.
    handBack(giveBack);
}

bool CPrintBar::printing() const
{
    std::lock_guard list(listMutex_);
    return printingHeads_ != 0;
}

bool CPrintBar::printsWith(const CHead* head) const
{
    std::lock_guard list(listMutex_);
    for (int p = 1; p <= kMaxHeads; ++p) {
        const PrintBarHead* entry = headAt(p);
        if (printingAt(p) && entry && entry->head == head)
            return true;
    }
    return false;
}

// `bar` and `pass` are image pixels per bar or pass column, `head` is jets per pixel. A 600 dpi
// image on a 300 dpi bar gives 2, and a head of 300 jets per inch gives 0.5. A resolution that is
// not set leaves its ratio at the default.
CPrintBar::Ratios CPrintBar::ratiosFor(const PackedImageRecord& image, float headJetsPerInch) const
{
    Ratios ratios;
    if (image.xResDpi == 0)
        return ratios;
    const float x = static_cast<float>(image.xResDpi);
    if (printBarResDpi > 0)
        ratios.bar = x / printBarResDpi;
    const float passRes = multiPassImagingResDpi > 0 ? multiPassImagingResDpi : printBarResDpi;
    if (passRes > 0)
        ratios.pass = x / passRes;
    if (headJetsPerInch > 0)
        ratios.head = headJetsPerInch / x;
    return ratios;
}

void CPrintBar::passWindow(int position, int pass, HeadImageWindow& window) const
{
    const PrintBarHead& entry = *heads[static_cast<std::size_t>(position - 1)];
    const Ratios ratios = ratiosFor(*window.image, 0);
    // Passes beyond numPasses or the table, and values that are not positive, count as no offset.
    auto passValue = [&](const std::vector<std::int32_t>& values) {
        return pass < numPasses && static_cast<std::size_t>(pass) < values.size() && values[pass] > 0 ? values[pass]
                                                                                                      : 0;
    };
    const std::int64_t imgOffPx = nearest(static_cast<float>(passValue(passImgColOffset)) * ratios.pass);
    const std::int64_t hdOffPx = nearest(static_cast<float>(passValue(passHdColOffset)) * ratios.pass);
    const std::int64_t pbColPx = nearest(static_cast<float>(entry.firstPbCol) * ratios.bar);
    // Takes the offset off the head's place on the bar. At ratio 1 with firstPbCol 100, an offset
    // of 30 starts at image column 70 and the head's own first column. An offset of 120 passes the
    // head's start, so the image starts at column 1 and a firstHdCol of 1 becomes 1 + 21 = 22.
    if (hdOffPx < pbColPx) {
        window.firstImgCol = saturated(pbColPx - hdOffPx + imgOffPx);
        window.firstHdCol = entry.firstHdCol;
    } else {
        window.firstImgCol = saturated(1 + imgOffPx);
        window.firstHdCol = saturated(entry.firstHdCol + (hdOffPx + 1 - pbColPx));
    }
    window.lastHdCol = entry.lastHdCol;
    window.printResDpi = headPrintXResDpi;
    // A pass without an entry in the direction table prints in the image's own direction.
    const bool tabled = pass < numPasses && static_cast<std::size_t>(pass) < passRevPrint.size();
    window.reverse = tabled ? passRevPrint[static_cast<std::size_t>(pass)] != 0 : window.image->reverse != 0;
}

void CPrintBar::applyWidthCrop(int position, HeadImageWindow& window) const
{
    const PrintBarHead& entry = *heads[static_cast<std::size_t>(position - 1)];
    HeadImagePath& path = entry.head->imagePath();
    // The span below divides by this ratio, which is why getNextHeadImage turns back a head with 0
    // jets per inch before calling here.
    const float ratioHead = ratiosFor(*window.image, path.getNumJetsPerInch()).head;
    // Pixels cut on the left move the head's start along: from pixel 10 to a crop at 30 with a
    // ratio of 0.5, the first head column goes up by 10.
    if (widthCropLeft > 0 && window.firstImgCol < widthCropLeft) {
        window.firstHdCol = saturated(
            std::int64_t{window.firstHdCol} +
            nearest(static_cast<float>(std::int64_t{widthCropLeft} - window.firstImgCol) * ratioHead));
        window.firstImgCol = widthCropLeft;
    }
    window.lastHdCol = entry.lastHdCol > 0 ? entry.lastHdCol : path.getNumHeadImgCols();
    // The pixels the head covers: 128 columns at a ratio of 0.5 span 256.
    const std::int64_t span = nearest(static_cast<float>(std::int64_t{window.lastHdCol} - window.firstHdCol + 1) *
                                      (1.0f / ratioHead));
    if (widthCropRight > 0 && window.firstImgCol + span - 1 > widthCropRight)
        window.lastHdCol = saturated(std::int64_t{window.firstHdCol} - window.firstImgCol + widthCropRight);
}

bool CPrintBar::takeShared(int position, HeadImageWindow& window)
{
    const int p = position - 1;
    // New images are appended, so the first entry not fully taken is the oldest. A head gets the
    // same image once per pass: with numPasses 3, three calls return it as passes 0, 1 and 2, and
    // the third marks it taken.
    for (auto& entry : sharedImages_) {
        if (entry.taken[p])
            continue;
        const int pass = entry.takeCount[p];
        if (pass == 0)
            ++entry.activeHeads;
        entry.takeCount[p] = pass + 1;
        if (pass + 1 >= numPasses)
            entry.taken[p] = 1;
        // A head that started after the image was fetched is not among its debtors yet; without
        // this the image could go back while that head prints it.
        entry.owedBy |= bitOf(position);
        window.image = entry.image;
        window.imageId = entry.id;
        passWindow(position, pass, window);
        return true;
    }
    return false;
}

TolmStatus CPrintBar::getNextHeadImage(int position, HeadImageWindow& window)
{
    // Emptied first, so a success with no image in the window tells the caller that the images
    // have ended.
    window = HeadImageWindow{};
    const PrintBarHead* entry = headAt(position);
    if (!entry || !entry->head)
        return tolmFailure;
    hmjMaskStale = true;
    bool found;
    {
        // A first look under listMutex_ alone lets a head take a shared image without waiting for
        // another head's fetch.
        std::lock_guard list(listMutex_);
        found = takeShared(position, window);
    }
    HeadImagePath& path = entry->head->imagePath();
    if (path.getNumHeadImgCols() == 0 || path.getNumJetsPerInch() == 0) {
        char line[256];
        std::snprintf(line, sizeof line, "pBHeadNum %d : %s() returned %s(%d)", position, "CPrintBar::getNextHeadImage",
                      tolmStatusName(tolmHeadInitNotComplete), tolmHeadInitNotComplete);
        publish(line);
        return tolmHeadInitNotComplete;
    }
    if (found) {
        applyWidthCrop(position, window);
        return tolmSuccess;
    }

    // Held to the end of the call, so the fetched image is in the list before the next waiting
    // head looks.
    std::lock_guard fetch(fetchMutex_);
    {
        std::lock_guard list(listMutex_);
        // Another head may have added an image while this one waited for fetchMutex_. Without the
        // second look each waiting head would fetch its own, and the heads would not share it.
        if (takeShared(position, window)) {
            applyWidthCrop(position, window);
            return tolmSuccess;
        }
    }
    SharedImage image = fetchImage();
    if (!image)
        return tolmSuccess;
    // True when a pass among the first numPasses runs against the image's own direction; otherwise
    // the reversal and its memory are spared.
    const bool againstImage = std::any_of(passRevPrint.begin(),
                                          passRevPrint.begin() +
                                              std::min<std::size_t>(passRevPrint.size(),
                                                                    static_cast<std::size_t>(std::max(numPasses, 0))),
                                          [&](std::uint8_t r) { return (r != 0) != (image->reverse != 0); });
    // Made before the image joins the list, so no other head can meet a half-filled copy, and
    // without listMutex_, so others can go on taking and releasing.
    if (numPasses > 0 && againstImage && !image->hasReversedCopy())
        makeReversedCopy(*image);

    std::lock_guard list(listMutex_);
    SharedImageEntry& added = sharedImages_.emplace_back();
    added.image = image;
    added.id = nextImageId_++;
    // The first take is entered by hand as takeShared would do it; with fewer than two passes the
    // image is already fully taken by this head.
    added.activeHeads = 1;
    added.takeCount[position - 1] = 1;
    added.taken[position - 1] = numPasses < 2 ? 1 : 0;
    // Every head printing from the bar prints this image before it goes back, however late it asks.
    added.owedBy = printingHeads_ | bitOf(position);
    window.image = image;
    window.imageId = added.id;
    passWindow(position, 0, window);
    applyWidthCrop(position, window);
    return tolmSuccess;
}

SharedImage CPrintBar::fetchImage()
{
    if (!useCallback_)
        return nextStoredImage();
    if (!packedImageCallback_)
        return nullptr; // the caller's images have ended until a new callback is installed
    PackedImage fetched;
    // Cleared so that a callback which fills in nothing reads as the end of the images: plane 0 is
    // then null.
    std::memset(&fetched, 0, sizeof fetched);
    {
        const CallerCallback inCallback;
        packedImageCallback_(static_cast<std::int32_t>(printBarNum), &fetched, callbackUserData_);
    }
    if (!fetched.plane[0]) {
        // Not asked again after its last image; later requests end at the null test above.
        packedImageCallback_ = nullptr;
        return nullptr;
    }
    auto image = std::make_shared<PackedImageRecord>(PackedImageRecord::fromPacked(fetched));
    if (image->wordsPerRow() == 0 && image->pixelsPerRow != 0) {
        // A pixel width that does not divide a word cannot be read; the image goes back unprinted and the
        // caller's images end here.
        std::printf("%s: error...bad bitsPerPixel (%u) in packed image of printBar %u.\n",
                    "CPrintBar::getNextHeadImage", image->bitsPerPixel, printBarNum);
        packedImageCallback_ = nullptr;
        GiveBack giveBack;
        {
            std::lock_guard list(listMutex_);
            giveBack = giveBackTo();
        }
        // The image has not joined the shared list, so no release would find it and its return is
        // put together here.
        giveBack.images.push_back(std::move(image));
        handBack(giveBack);
        return nullptr;
    }
    return image;
}

SharedImage CPrintBar::nextStoredImage()
{
    if (imageSequence.empty() || packedImages.empty())
        sequenceDone = true;
    if (sequenceDone)
        return nullptr;
    // seqIndex counts from 0, while the image numbers in the sequence count from 1.
    const std::int32_t number = imageSequence[static_cast<std::size_t>(seqIndex)];
    if (number < 1 || static_cast<std::size_t>(number) > packedImages.size()) {
        std::printf("%s: error...image %d of the sequence of printBar %u doesn't exist.\n",
                    "CPrintBar::getNextHeadImage", number, printBarNum);
        sequenceDone = true;
        return nullptr;
    }
    // Each hand-out gets its own record, so a reversed copy is added to that one and not to the
    // stored image.
    auto image = std::make_shared<PackedImageRecord>(packedImages[static_cast<std::size_t>(number - 1)]);
    const auto length = static_cast<std::int32_t>(imageSequence.size());
    const std::int32_t last = repeatStopSeq > 0 ? std::min(repeatStopSeq, length) : length;
    ++countIndex;
    // No counts means one print per entry, and a list shorter than the sequence lends its last
    // count to the rest: with counts 2 and 3, the fifth entry prints 3 times.
    const std::int32_t count = imageCounts.empty() ? 1
                                                   : imageCounts[static_cast<std::size_t>(std::min<std::int32_t>(
                                                         seqIndex, static_cast<std::int32_t>(imageCounts.size()) - 1))];
    if (countIndex < count)
        return image;
    countIndex = 0;
    ++seqIndex;
    if (seqIndex < last)
        return image;
    // On the last repeat the entries after the stop follow. Five entries with start 2, stop 3 and
    // two repeats give 1, 2, 3, 2, 3, 4, 5.
    if (seqIndex < length && repeatCounter + 1 >= seqRepeatCount)
        return image;
    // Back to the repeat start, or to the first entry when the start lies past the sequence.
    seqIndex = repeatStartSeq - 1 < length ? std::max(repeatStartSeq - 1, 0) : 0;
    ++repeatCounter;
    if (repeatCounter < seqRepeatCount)
        std::printf("repeat sequence count: %d\n", repeatCounter + 1);
    else
        sequenceDone = true;
    return image;
}

void CPrintBar::makeReversedCopy(PackedImageRecord& image) const
{
    const auto start = wax::Clock::instance().milliseconds();
    const std::size_t wordsPerRow = image.wordsPerRow();
    for (int c = 0; c < 4; ++c) {
        // Colours without a plane are skipped. The planes that exist are read, not changed, so
        // passes in the image's own direction can still use them.
        if (!image.plane[c] || wordsPerRow == 0)
            continue;
        image.reversedPlane[c].resize(std::size_t(image.rows) * wordsPerRow);
        reversePackedRows(image.plane[c], image.reversedPlane[c].data(), image.rows, wordsPerRow, image.bitsPerPixel);
    }
    std::printf("reverseTime = %ld\n", static_cast<long>(wax::Clock::instance().milliseconds() - start));
}

void CPrintBar::releasePass(int position, std::uint64_t imageId)
{
    GiveBack giveBack;
    {
        std::lock_guard list(listMutex_);
        const int p = position - 1;
        auto entry = std::find_if(sharedImages_.begin(), sharedImages_.end(),
                                  [&](const SharedImageEntry& e) { return e.id == imageId; });
        // An image that has already gone back, or one this head has finished with, makes the
        // release a silent no-op.
        if (entry == sharedImages_.end() || entry->released[p])
            return;
        ++entry->releaseCount[p];
        // At least one release is needed even when numPasses is 0. With 3 passes the third release
        // ends this head's debt.
        if (entry->releaseCount[p] >= std::max(numPasses, 1)) {
            entry->released[p] = 1;
            --entry->activeHeads;
            entry->owedBy &= ~bitOf(position);
        }
        giveBack = giveBackTo();
        takeSettled(giveBack);
    }
    handBack(giveBack);
}

// The caller holds listMutex_. The settled images leave the list here and are given back after the
// lock is released.
void CPrintBar::takeSettled(GiveBack& out)
{
    for (auto it = sharedImages_.begin(); it != sharedImages_.end();) {
        if (it->owedBy != 0) {
            ++it;
            continue;
        }
        out.images.push_back(std::move(it->image));
        it = sharedImages_.erase(it);
    }
}

void CPrintBar::takeAll(GiveBack& out)
{
    for (auto& entry : sharedImages_)
        out.images.push_back(std::move(entry.image));
    sharedImages_.clear();
    // The callback serves until the list is emptied, so `out` must already hold it, and a later
    // image has a taker only after setFreeCallback has run again.
    freeCallback_ = nullptr;
}

void CPrintBar::handBack(const GiveBack& giveBack)
{
    if (!giveBack.callback || giveBack.images.empty())
        return;
    // Heads can settle images from several threads; this keeps the bar's free callback to one call
    // at a time.
    std::lock_guard oneAtATime(giveBackMutex_);
    for (const SharedImage& image : giveBack.images) {
        // The caller's function gets the address of a local copy, good for the length of the call.
        PackedImage copy = image->toPacked();
        const CallerCallback inCallback;
        giveBack.callback(static_cast<std::int32_t>(printBarNum), &copy, giveBack.userData);
    }
}

void CPrintBar::releasePackedImages()
{
    GiveBack giveBack;
    {
        std::lock_guard list(listMutex_);
        // Takes the images whatever the heads still owe, so a later releasePass for one of them
        // finds no entry and returns.
        giveBack = giveBackTo();
        takeAll(giveBack);
    }
    handBack(giveBack);
}

// ---- hidden-jet masks ----

TolmStatus CPrintBar::loadHmjMask()
{
    // freeHmjMask locks the same mutex again while it is held here, so the mutex has to allow that
    // to its owner.
    std::lock_guard lock(hmjMaskMutex_);
    if (hmjMaskStale) {
        freeHmjMask();
        hmjMaskStale = false;
    }
    // The four masks are sized together, so the first one stands for the set.
    if (!hmjMask[0].empty())
        return tolmSuccess;
    // The head's own image columns bound its last one, as on the print path; first bar columns are bounded, so
    // the width is too, and it is worked out wide enough for any placement.
    std::int64_t width = 0;
    for (int p = minHeadNum; p <= maxHeadNum; ++p) {
        const PrintBarHead* entry = headAt(p);
        if (!entry || !entry->head)
            continue;
        const std::int64_t headColumns = entry->head->imagePath().getNumHeadImgCols();
        const std::int64_t columns = entry->lastHdCol > 0 && entry->lastHdCol <= headColumns ? entry->lastHdCol
                                                                                             : headColumns;
        // The last bar column a head reaches: first bar column 101, first head column 1 and 128
        // columns give 228.
        width = std::max(width, std::int64_t{entry->firstPbCol} - entry->firstHdCol + columns);
    }
    width = std::min<std::int64_t>(width, kMaxBarColumns);
    try {
        for (auto& mask : hmjMask)
            mask.assign(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)), 0);
    } catch (const std::bad_alloc&) {
        // Drops the masks that did get memory; otherwise a filled first mask would pass for a
        // loaded set at the next call.
        freeHmjMask();
        char line[256];
        std::snprintf(line, sizeof line, "pBar %u : %s() returned %s(%d)", printBarNum, "CPrintBar::loadHmjMask",
                      tolmStatusName(tolmMemoryError), tolmMemoryError);
        publish(line);
        return tolmMemoryError;
    }
    for (int p = minHeadNum; p <= maxHeadNum; ++p) {
        const PrintBarHead* entry = headAt(p);
        if (!entry || !entry->head)
            continue;
        TolmStatus status = entry->head->imagePath().loadHmjMask(hmjMask, entry->firstPbCol, entry->firstHdCol,
                                                                 entry->lastHdCol);
        if (status != tolmSuccess) {
            char line[256];
            std::snprintf(line, sizeof line, "pBar %u : loadHmjMask() called by %s() returned %s(%d)", printBarNum,
                          "CPrintBar::loadHmjMask", tolmStatusName(status), status);
            publish(line);
            return status;
        }
    }
    return tolmSuccess;
}

void CPrintBar::freeHmjMask()
{
    std::lock_guard lock(hmjMaskMutex_);
    // Swapping with an empty vector gives the memory back, where clear() would keep it.
    for (auto& mask : hmjMask)
        std::vector<std::uint32_t>().swap(mask);
}

std::uint32_t CPrintBar::hmjMaskAt(int colour, int column) const
{
    std::lock_guard lock(hmjMaskMutex_);
    // Columns count from 1. A colour or column outside the masks reads as 0, as does any column
    // while no masks are loaded.
    if (colour < 0 || colour > 3 || column < 1 || static_cast<std::size_t>(column) > hmjMask[colour].size())
        return 0;
    return hmjMask[colour][static_cast<std::size_t>(column - 1)];
}

} // namespace tolm
