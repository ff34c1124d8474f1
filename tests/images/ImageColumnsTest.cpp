// The head's column tables that follow its row order, and the per-jet work arrays of its data stream: made when
// printing is enabled, freed when it stops or on request.

#include "FakeHead.h"
#include "heads/HeadImagePath.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolm::test {
namespace {

// Six columns of two jet rows; physical rows cycle 2, 1, 3 through the columns (three entries for two rows, so
// the order does not line up with the rows and the wrap-around shows).
class RowOrderHead : public FakeHead {
public:
    RowOrderHead() : FakeHead(6) {}
    TolmStatus getHcdRowOrder(int* length, const std::int32_t** list) override
    {
        static const std::int32_t order[3] = {2, 1, 3};
        *length = 3;
        *list = order;
        return tolmSuccess;
    }
};

TEST(ImageColumns, RowIndexesFollowTheRowOrderThroughColumnsAndRows)
{
    RowOrderHead head;
    std::vector<std::vector<std::uint32_t>> rows;
    ASSERT_EQ(head.imagePath().getImgColRowIndexes(rows), tolmSuccess);
    // Entry (c x 2 + r) mod 3 of the order, less one.
    EXPECT_EQ(rows, (std::vector<std::vector<std::uint32_t>>{{1, 2, 0, 1, 2, 0}, {0, 1, 2, 0, 1, 2}}));

    FakeHead withoutOrder(6); // no decoded head memory: no row order
    EXPECT_EQ(withoutOrder.imagePath().getImgColRowIndexes(rows), tolmFailure);
}

TEST(ImageColumns, WorkArraysExistFromEnableUntilStopOrFree)
{
    FakeHead head;
    HeadImagePath& path = head.imagePath();
    EXPECT_FALSE(path.imageArraysAllocated());
    // The head has no board, so its transfer cannot be set up; the arrays are made before that.
    path.enablePrinting();
    EXPECT_TRUE(path.imageArraysAllocated());
    path.freeImageArrays();
    EXPECT_FALSE(path.imageArraysAllocated());
    path.freeImageArrays(); // twice is harmless

    path.enablePrinting();
    EXPECT_TRUE(path.imageArraysAllocated());
    path.stopPrinting(false);
    EXPECT_FALSE(path.imageArraysAllocated());
}

} // namespace
} // namespace tolm::test
