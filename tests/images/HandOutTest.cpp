// The print bar's hand-out: one fetch per image for all heads, windows per head and pass, reversed copies,
// and every image given back once, after every head printing from the bar is done with it.

#include "FakeHead.h"

#include "board/BitOrderTables.h"
#include "images/CPrintBar.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

using namespace tolm;
using tolm::test::FakeHead;

namespace {

// Checks how a print bar shares images among its heads, using a source that lends one buffer and a
// callback that records what comes back. A test marks heads as started, takes windows from the bar
// and releases them by image id, then compares the counters kept here with what the bar should
// have asked for and returned. The fixture rebuilds the bar for each test, because bars are looked
// up through static functions and would otherwise carry over. Later tests replace the source with
// stored records, or use a callback that re-enters the bar from a second thread.
struct Source {
    int images = 1; // images to hand out before the end
    int fetches = 0;
    // Also counts requests answered with nothing, so calls minus fetches tells how often the bar
    // asked after the images ran out.
    int calls = 0;
    std::vector<u32*> givenBack;
    // 100 pixels at 1 bit need 4 words of 32 bits, so 1320 rows take 1320 * 4 words.
    std::vector<u32> plane = std::vector<u32>(1320 * 4, 0x0000F001u);
    u32 bitsPerPixel = 1;
};

// Returns 0 in both cases; the end of the images is signalled only by leaving out without a plane.
int fetch(int32_t, PackedImage* out, void* user)
{
    auto& source = *static_cast<Source*>(user);
    ++source.calls;
    if (source.fetches >= source.images)
        return 0;
    ++source.fetches;
    out->plane[0] = source.plane.data();
    out->plane[1] = source.plane.data();
    out->pixelsPerRow = 100;
    out->rows = 1320;
    out->bitsPerPixel = source.bitsPerPixel;
    out->xResDpi = 150;
    return 0;
}

// Keeps the plane address rather than a count, so a test can tell both how often an image came
// back and that it was the buffer fetch lent.
int giveBack(int32_t, PackedImage* image, void* user)
{
    static_cast<Source*>(user)->givenBack.push_back(image->plane[0]);
    return 0;
}

class HandOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        buildBitOrderTables();
        CPrintBar::destroyAll();
        ASSERT_EQ(CPrintBar::addPrintBar(1), 0);
        bar = CPrintBar::find(1);
        // Each pair ties a bar column to the head column that prints it: head 2 starts at bar
        // column 443 with its column 5.
        const int pbCol[3] = {1, 443, 881}, hdCol[3] = {1, 5, 5};
        for (int p = 1; p <= 3; ++p)
            ASSERT_EQ(bar->addHead(p, p, &heads[p - 1], pbCol[p - 1], hdCol[p - 1], 0), 0);
        bar->printBarResDpi = 150;
        bar->setPackedImageSource(fetch, &source);
        bar->setFreeCallback(giveBack, &source);
    }
    // Runs before the fixture's members are destroyed, so the bars go while the heads and the
    // source they point to still exist.
    void TearDown() override { CPrintBar::destroyAll(); }

    // The end of the images is a success too: the status stays tolmSuccess and the window's image
    // is empty, so callers must test the image.
    HeadImageWindow take(int position)
    {
        HeadImageWindow window;
        EXPECT_EQ(bar->getNextHeadImage(position, window), tolmSuccess);
        return window;
    }
    // A started head is waited for even before it takes anything, so this has to come before the
    // first release; otherwise an image could go back after the first head alone.
    void startAll()
    {
        for (int p = 1; p <= 3; ++p)
            bar->headStarted(p);
    }

    std::array<FakeHead, 3> heads;
    Source source;
    CPrintBar* bar = nullptr;
};

TEST_F(HandOut, EveryHeadTakesTheImageBeforeItGoesBack)
{
    startAll();
    // Head 1 prints the whole pass and its transfer ends before the others have asked for anything.
    HeadImageWindow first = take(1);
    ASSERT_TRUE(first.image);
    EXPECT_FALSE(take(1).image) << "the caller's images have ended";
    bar->releasePass(1, first.imageId);
    bar->headFinished(1);
    EXPECT_TRUE(source.givenBack.empty()) << "heads 2 and 3 have not printed it yet";

    for (int p = 2; p <= 3; ++p) {
        HeadImageWindow window = take(p);
        ASSERT_TRUE(window.image) << "head " << p;
        EXPECT_EQ(window.imageId, first.imageId);
        EXPECT_FALSE(take(p).image);
    }
    EXPECT_EQ(source.fetches, 1);
    EXPECT_EQ(source.calls, 2) << "the source is not asked again after its end";
    bar->releasePass(2, first.imageId);
    EXPECT_TRUE(source.givenBack.empty());
    bar->releasePass(3, first.imageId);
    ASSERT_EQ(source.givenBack.size(), 1u);
    EXPECT_EQ(source.givenBack[0], source.plane.data());
    bar->headFinished(2);
    bar->headFinished(3);
    EXPECT_EQ(source.givenBack.size(), 1u) << "given back exactly once";
}

TEST_F(HandOut, AHeadThatStopsNoLongerHoldsTheImageBack)
{
    startAll();
    HeadImageWindow first = take(1);
    bar->releasePass(1, first.imageId);
    take(2);
    bar->releasePass(2, first.imageId);
    bar->headFinished(3); // cancelled before it took anything
    EXPECT_EQ(source.givenBack.size(), 1u);
}

TEST_F(HandOut, PassTableGivesBackAfterEveryPassOfEveryHeadAndReversesOnce)
{
    bar->numPasses = 2;
    bar->passRevPrint = {0, 1};
    startAll();
    std::vector<HeadImageWindow> windows;
    // Heads are served pass by pass, so windows[0] to windows[2] belong to pass 0 and windows[3]
    // is head 1 in pass 1, the reversed one.
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 1; p <= 3; ++p)
            windows.push_back(take(p));
    EXPECT_EQ(source.fetches, 1);
    const SharedImage& image = windows[0].image;
    ASSERT_TRUE(image->hasReversedCopy());
    EXPECT_FALSE(windows[0].reverse);
    EXPECT_TRUE(windows[3].reverse);
    // Every word of the row reversed as a whole and the words in reverse order.
    const u32* reversed = image->planeFor(0, true);
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed[0], 0x800F0000u) << "0x0000F001 with its 32 bits in reverse order";
    EXPECT_EQ(image->planeFor(0, false), source.plane.data());

    // Two passes of three heads need six releases. The check comes before each release, so the
    // image must still be held after the fifth. The windows stay alive throughout, which shows
    // that the give-back follows the releases and not the lifetime of the handles.
    for (int release = 0; release < 6; ++release) {
        EXPECT_TRUE(source.givenBack.empty()) << "release " << release;
        bar->releasePass(release % 3 + 1, windows[0].imageId);
    }
    EXPECT_EQ(source.givenBack.size(), 1u);
}

TEST_F(HandOut, WindowsFollowBarColumnsPassOffsetsAndCrop)
{
    // The first image column is the bar column less the pass offset, raised to at least 1 or the
    // crop, and the head column moves on by what was skipped. For 200 with offset 250 the start is
    // -50, so 51 columns are skipped to reach 1 and the head starts at 7 + 51 = 58.
    struct Case {
        int firstPbCol, hdColOffset, cropLeft;
        int firstImgCol, firstHdCol;
    } cases[] = {
        {200, 0, 0, 200, 7},
        {200, 250, 0, 1, 7 + 51},
        {20, 0, 50, 50, 7 + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstPbCol * 1000 + c.hdColOffset * 10 + c.cropLeft);
        // The old bar goes first, because assigning a new Source below releases the plane that the
        // previous case's image pointed to.
        CPrintBar::destroy(1);
        CPrintBar::addPrintBar(1);
        bar = CPrintBar::find(1);
        bar->addHead(1, 1, &heads[0], c.firstPbCol, 7, 0);
        bar->printBarResDpi = 150;
        bar->numPasses = 1;
        bar->passRevPrint = {1};
        bar->passImgColOffset = {0};
        bar->passHdColOffset = {c.hdColOffset};
        bar->widthCropLeft = c.cropLeft;
        source = Source{};
        bar->setPackedImageSource(fetch, &source);
        HeadImageWindow window = take(1);
        ASSERT_TRUE(window.image);
        EXPECT_EQ(window.firstImgCol, c.firstImgCol);
        EXPECT_EQ(window.firstHdCol, c.firstHdCol);
        EXPECT_EQ(window.lastHdCol, 440);
        EXPECT_TRUE(window.reverse);
    }
}

TEST_F(HandOut, NoImageAtTheFirstRequestEndsEveryHead)
{
    source.images = 0;
    startAll();
    for (int p = 1; p <= 3; ++p)
        EXPECT_FALSE(take(p).image);
    // One call for three heads: the first empty answer ends the job for the whole bar.
    EXPECT_EQ(source.calls, 1);
}

TEST_F(HandOut, AnImageWithAnUnusablePixelWidthGoesBackUnprinted)
{
    source.bitsPerPixel = 3;
    startAll();
    EXPECT_FALSE(take(1).image);
    EXPECT_EQ(source.givenBack.size(), 1u);
    EXPECT_FALSE(take(2).image);
    // The refused image ends the job as well, so head 2 gets nothing and the source is not asked
    // for a replacement.
    EXPECT_EQ(source.calls, 1);
}

TEST_F(HandOut, StoredSequenceRepeatsItsLoop)
{
    bar->clearPackedImageSource();
    for (u32 n = 1; n <= 3; ++n) {
        PackedImageRecord record;
        record.plane[0] = source.plane.data();
        // The width serves as a tag that tells which record was handed out.
        record.pixelsPerRow = n;
        record.rows = 1320;
        record.bitsPerPixel = 1;
        bar->packedImages.push_back(record);
    }
    // Image numbers count from 1. Image 1 prints once, the second entry prints twice in each of
    // three rounds, and image 3 prints once, giving 1 + 2 * 3 + 1 = 8 images. The count is printed
    // from the second round on.
    bar->imageSequence = {1, 2, 3};
    bar->imageCounts = {1, 2, 1};
    bar->repeatStartSeq = 2;
    bar->repeatStopSeq = 2;
    bar->seqRepeatCount = 3;
    bar->headStarted(1);
    std::vector<u32> order;
    testing::internal::CaptureStdout();
    for (HeadImageWindow w = take(1); w.image; w = take(1)) {
        order.push_back(w.image->pixelsPerRow);
        bar->releasePass(1, w.imageId);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(order, (std::vector<u32>{1, 2, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(printed, "repeat sequence count: 2\nrepeat sequence count: 3\n");

    // A sequence naming an image the bar does not hold ends the sequence instead of reading past the list.
    bar->imageSequence = {4};
    // The loop above ran to the end of the sequence; without the reset, an empty window would
    // prove nothing about image 4.
    bar->resetSequencePosition();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(take(1).image);
    testing::internal::GetCapturedStdout();
}

// A give-back that has another board's thread reach the bar's list (as a free callback clearing every board's
// gathered images waits for heads whose threads wait for the list) and waits for it.
struct Reaching {
    CPrintBar* bar = nullptr;
    int givenBack = 0;
};

// The join makes this callback wait for a thread that needs the bar's list. If the bar held the
// list's lock during the callback, neither could go on and the test would hang instead of failing.
// Id 0 must not match the image in hand, or the callback would run again.
int reachingGiveBack(int32_t, PackedImage*, void* user)
{
    auto& reaching = *static_cast<Reaching*>(user);
    std::thread other([&reaching] { reaching.bar->releasePass(1, 0); });
    other.join();
    ++reaching.givenBack;
    return 0;
}

TEST_F(HandOut, TheFreeCallbackRunsWithoutTheListHeld)
{
    const std::pair<const char*, std::function<void(CPrintBar&, std::uint64_t)>> giveBacks[] = {
        {"the last release", [](CPrintBar& b, std::uint64_t id) { b.releasePass(1, id); }},
        {"the last head finishing", [](CPrintBar& b, std::uint64_t) { b.headFinished(1); }},
        {"the release of every image", [](CPrintBar& b, std::uint64_t) { b.releasePackedImages(); }},
    };
    for (const auto& [name, giveBackNow] : giveBacks) {
        SCOPED_TRACE(name);
        Source images;
        Reaching reaching{bar};
        bar->setPackedImageSource(fetch, &images);
        bar->setFreeCallback(reachingGiveBack, &reaching);
        // Heads 2 and 3 are on the bar but not started, so head 1 alone decides when the image
        // goes back.
        bar->headStarted(1);
        HeadImageWindow window;
        ASSERT_EQ(bar->getNextHeadImage(1, window), tolmSuccess);
        ASSERT_TRUE(window.image);
        giveBackNow(*bar, window.imageId);
        EXPECT_EQ(reaching.givenBack, 1);
        // Empties the bar before images and reaching go out of scope, since the bar was given
        // their addresses. It comes after the check, so this cleanup cannot supply the expected
        // give-back.
        bar->headFinished(1);
        bar->releasePackedImages();
    }
}

} // namespace
