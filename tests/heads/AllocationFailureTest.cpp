// Allocation failures inside exports: a print-bar set-up, a head calibration call and the column-offset query, each
// with an allocation failing at every point in turn, answer tolmMemoryError instead of ending the caller's process, and
// a retry after the failure reaches the state a single call would have reached.
//
// This program replaces the global operator new (so it runs on its own): on the test's thread the n-th
// allocation from the moment a failure is armed throws std::bad_alloc, once.

#include "HeadFixture.h"
#include "heads/HeadAccess.h"
#include "heads/HeadImagePath.h"
#include "images/CPrintBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
thread_local long allocationsBeforeFailure = -1; // -1: no failure armed
thread_local bool failureHappened = false;

void* allocate(std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        failureHappened = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace tolm::test {
namespace {

using AllocationFailure = HeadFixture;

// Runs `call` with the n-th allocation failing, for n = 0, 1, ... until a run completes without a failure.
// Every failed run must answer tolmMemoryError; `settle` is what the successful run answers. Returns the
// number of failure points seen.
template <class Call>
int failEachAllocationInTurn(Call call, TolmStatus settle)
{
    for (int n = 0; n < 10000; ++n) {
        failureHappened = false;
        allocationsBeforeFailure = n;
        const TolmStatus status = call();
        allocationsBeforeFailure = -1;
        if (!failureHappened) {
            EXPECT_EQ(status, settle) << "the run without a failure";
            return n;
        }
        EXPECT_EQ(status, tolmMemoryError) << "allocation " << n << " failed";
    }
    ADD_FAILURE() << "the call never completed without an allocation";
    return 0;
}

TEST_F(AllocationFailure, PrintBarSetUpAnswersMemoryErrorAndSucceedsOnRetry)
{
    const int points = failEachAllocationInTurn([] { return tolmAddHeadToPrintBar(1, 1, 1, 1, 1, 0); }, tolmSuccess);
    EXPECT_GT(points, 0) << "the set-up allocates, so some allocation was made to fail";
    // The bar holds board 1's head at its first position and nothing else, as after a single call.
    const CPrintBar* bar = CPrintBar::find(1);
    ASSERT_NE(bar, nullptr);
    const PrintBarHead* entry = bar->headAt(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tolmNum, 1);
    EXPECT_EQ(entry->head, &head(1));
    EXPECT_EQ(bar->headAt(2), nullptr);
    EXPECT_GT(bar->printBarResDpi, 0.0F);
}

TEST_F(AllocationFailure, HeadCalibrationCallAnswersMemoryErrorAndSucceedsOnRetry)
{
    std::vector<std::int32_t> list(880, 0);
    list[100] = 1;
    const int points = failEachAllocationInTurn([&] { return tolmLoadJetMaskListEx(1, 880, list.data(), true); },
                                                tolmSuccess);
    EXPECT_GT(points, 0) << "the mask load allocates, so some allocation was made to fail";
    EXPECT_EQ(maskedJets(), (std::vector<std::int32_t>{100})) << "a clearing load drops the reference mask";
}

TEST_F(AllocationFailure, ColumnOffsetQueryAnswersMemoryErrorAndFillsTheRowsOnRetry)
{
    std::vector<std::vector<std::uint32_t>> expected;
    ASSERT_EQ(head(1).imagePath().getImgColOffsets(600, true, true, expected, false), tolmSuccess);
    ASSERT_FALSE(expected.empty());
    std::vector<std::vector<std::uint32_t>> rows(expected.size(), std::vector<std::uint32_t>(expected[0].size(), 0));
    std::vector<std::uint32_t*> out;
    for (auto& row : rows)
        out.push_back(row.data());
    const int points = failEachAllocationInTurn(
        [&] { return tolmGetImgColOffsets(1, 600, true, true, out.data(), false); }, tolmSuccess);
    EXPECT_GT(points, 0) << "the offset table is built in allocated rows";
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace tolm::test
