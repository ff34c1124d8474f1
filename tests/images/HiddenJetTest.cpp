// Hidden or missing jets: their pixels move to the neighbouring columns where those are empty, on copies of the
// rows, never on the application's planes.

#include "FakeHead.h"

#include "board/BitOrderTables.h"
#include "stream/HiddenJetSpreading.h"
#include "images/CPrintBar.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolm;
using tolm::test::FakeHead;

namespace {

struct SpreadCase {
    const char* what;
    int bitsPerPixel;
    std::uint32_t hidden, previous, next;   // before
    std::uint32_t previousAfter, nextAfter; // after
};

TEST(HiddenJetSpreading, PixelsFindTheNearestEmptyPlace)
{
    const SpreadCase cases[] = {
        {"pixels 0, 1 left and 2, 3 right", 1, 0xF, 0, 0, 0x3, 0xC},
        {"left taken: the right side at the same place", 1, 0x1, 0x1, 0, 0x1, 0x1},
        {"right taken: the left side at the same place", 1, 0x4, 0, 0x4, 0x4, 0x4},
        {"both taken: one pixel earlier, left first", 1, 0x2, 0x2, 0x2, 0x3, 0x2},
        {"earlier taken too: one pixel later", 1, 0x2, 0x3, 0x3, 0x7, 0x3},
        {"the first pixel has no earlier place: later", 1, 0x1, 0x1, 0x1, 0x3, 0x1},
        {"no room anywhere: dropped", 1, 0x1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"two bits: a pixel moves whole", 2, 0x3, 0, 0, 0x3, 0},
        {"two bits: pixel 1 goes right", 2, 0xC, 0, 0, 0, 0xC},
        {"two bits: a pixel of value 1 occupies its place", 2, 0x2, 0x1, 0, 0x1, 0x2},
        {"two bits: an empty pixel next to an occupied one takes it", 2, 0x3, 0x4, 0, 0x7, 0},
    };
    for (const SpreadCase& c : cases) {
        std::uint32_t previous = c.previous, next = c.next;
        spreadHiddenWord(c.hidden, previous, next, c.bitsPerPixel);
        EXPECT_EQ(previous, c.previousAfter) << c.what;
        EXPECT_EQ(next, c.nextAfter) << c.what;
    }
}

TEST(HiddenJetSpreading, MarkedColumnsSpreadInOrderAndTheRestStays)
{
    // Columns 0..5, two words each; columns 2 and 3 are hidden (3 also receives from 2 first).
    std::vector<std::vector<std::uint32_t>> rows = {{0, 0}, {0x10, 0}, {0xF, 0x1}, {0x30, 0}, {0, 0}, {0xAB, 0xCD}};
    std::vector<std::uint32_t*> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    const std::uint32_t mask[4] = {0, 65535, 65535, 0}; // columns 1..4
    spreadHiddenColumns(pointers.data(), 1, 2, mask, 0, 4, 1);
    EXPECT_EQ(rows[1], (std::vector<std::uint32_t>{0x13, 0x1}));
    EXPECT_EQ(rows[3], (std::vector<std::uint32_t>{0x3C, 0})) << "column 3 received pixels 2, 3 from column 2";
    EXPECT_EQ(rows[2], (std::vector<std::uint32_t>{0x3F, 0x1})) << "then gave 4, 5 back left, next to its own";
    EXPECT_EQ(rows[4], (std::vector<std::uint32_t>{0x0C, 0})) << "and 2, 3 right";
    EXPECT_EQ(rows[0], (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(rows[5], (std::vector<std::uint32_t>{0xAB, 0xCD}));
}

// ---- on the head's print path ----

struct Plane {
    std::vector<u32> words = std::vector<u32>(16 * 4, 0); // 16 image rows of 100 pixels
    bool handed = false;
};

int fetchOnce(int32_t, PackedImage* out, void* user)
{
    auto& plane = *static_cast<Plane*>(user);
    if (plane.handed)
        return 0;
    plane.handed = true;
    out->plane[0] = plane.words.data();
    out->plane[1] = plane.words.data();
    out->pixelsPerRow = 100;
    out->rows = 16;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    return 0;
}

// The first stream word of each slot, with head column 3 of jet row 1 hidden or not.
std::vector<u32> firstWords(Plane& plane, bool hide)
{
    buildBitOrderTables();
    CPrintBar::destroyAll();
    EXPECT_EQ(CPrintBar::addPrintBar(1), 0);
    CPrintBar* bar = CPrintBar::find(1);
    FakeHead head;
    EXPECT_EQ(bar->addHead(1, 1, &head, 1, 1, 0), 0);
    bar->printBarResDpi = 150;
    bar->setPackedImageSource(fetchOnce, &plane);
    HeadImagePath& path = head.imagePath();
    path.configHmjHiding(hide);
    path.enablePrinting();
    bar->hmjMask[0].assign(440, 0);
    bar->hmjMask[0][2] = 65535;
    void* data = nullptr;
    std::uint32_t bytes = 0;
    EXPECT_EQ(path.nextImageDataFromPacked(&data, &bytes), tolmSuccess);
    std::vector<u32> words;
    if (data)
        words.assign(static_cast<const u32*>(data), static_cast<const u32*>(data) + 880);
    path.freeImageData(data);
    path.stopPrinting(true);
    CPrintBar::destroyAll();
    return words;
}

TEST(HiddenJets, TheHeadSpreadsAHiddenColumnOnCopiesWhenHidingIsOn)
{
    Plane plane;
    plane.words[2 * 4] = 0xF; // image row 3, read by head column 3 of both jet rows
    const std::vector<u32> plain = firstWords(plane, false);
    // Slots go two columns of row 1, then the same two of row 2: head column c of row 1 is slot (c-1)/2*4 + (c-1)%2.
    ASSERT_EQ(plain.size(), 880u);
    EXPECT_EQ(plain[1], 0u);
    EXPECT_EQ(plain[4], 0xFu);
    EXPECT_EQ(plain[5], 0u);

    plane.handed = false;
    const std::vector<u32> hidden = firstWords(plane, true);
    ASSERT_EQ(hidden.size(), 880u);
    EXPECT_EQ(hidden[1], 0x3u) << "head column 2 took pixels 0, 1";
    EXPECT_EQ(hidden[5], 0xCu) << "head column 4 took pixels 2, 3";
    EXPECT_EQ(hidden[4 + 2], 0xFu) << "jet row 2 has no hidden column there";
    EXPECT_EQ(hidden[1 + 2], 0u);
    EXPECT_EQ(plane.words[1 * 4], 0u) << "the application's plane is untouched";
    EXPECT_EQ(plane.words[3 * 4], 0u);
}

} // namespace
