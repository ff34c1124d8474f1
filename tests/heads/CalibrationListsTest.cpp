// The calibration lists the image path reads, from the machine's generated heads: the family's jet map and row
// order, and the row spacing, Y delays, jet mask and waveform map of the head's own image.

#include "HeadFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolm::test {
namespace {

using CalibrationLists = HeadFixture;

TEST_F(CalibrationLists, FamilyListsOfAQuarlinWithTwoJetRows)
{
    for (int row : {0, 1, 2}) {
        const std::uint32_t* map = nullptr;
        ASSERT_EQ(head().getHcdJetMap(row, &map), tolmSuccess);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map[0], 9999u) << "every column of a Quarlin row holds a jet";
    }
    int length = 0;
    const std::int32_t* order = nullptr;
    ASSERT_EQ(head().getHcdRowOrder(&length, &order), tolmSuccess);
    ASSERT_EQ(length, 16);
    EXPECT_EQ(std::vector<std::int32_t>(order, order + length),
              (std::vector<std::int32_t>{1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16}));
}

TEST_F(CalibrationLists, ImageListsAreTheStoredValues)
{
    std::vector<std::int32_t> spacing(16, -1), expectedSpacing(16);
    EXPECT_EQ(head().getHcdRowSpacingList(2, spacing.data()), tolmFailure) << "one entry for every physical row";
    ASSERT_EQ(head().getHcdRowSpacingList(16, spacing.data()), tolmSuccess);
    for (std::size_t r = 0; r < expectedSpacing.size(); ++r)
        expectedSpacing[r] = -200 + 169 * static_cast<std::int32_t>(r); // the generator's rows, 169 um apart
    EXPECT_EQ(spacing, expectedSpacing);

    // Waveform 0 of the generated head delays jet j by (5 j + 1) mod 16 - 8.
    std::vector<std::uint8_t> delays(880), expectedDelays(880);
    for (std::size_t j = 0; j < delays.size(); ++j)
        expectedDelays[j] = static_cast<std::uint8_t>(static_cast<int>((j * 5 + 1) % 16) - 8);
    ASSERT_EQ(head().getYdelays(0, 880, delays.data()), tolmSuccess);
    EXPECT_EQ(delays, expectedDelays);
    EXPECT_EQ(head().getYdelays(0, 879, delays.data()), tolmFailure);
    EXPECT_EQ(head().getYdelays(7, 880, delays.data()), tolmHeadInitNotComplete) << "no waveform 7";

    std::vector<std::int32_t> mask(880), expectedMask(880);
    for (std::size_t j : {3, 17, 440, 879})
        expectedMask[j] = 1;
    ASSERT_EQ(head().getHcdJetMaskList(880, mask.data()), tolmSuccess);
    EXPECT_EQ(mask, expectedMask);

    std::vector<std::int32_t> waves(880, 5);
    ASSERT_EQ(head().getJetWfmMap(waves.data()), tolmSuccess);
    EXPECT_EQ(waves, std::vector<std::int32_t>(880, 0)) << "a head without grey scale fires waveform 0 everywhere";
}

} // namespace
} // namespace tolm::test
