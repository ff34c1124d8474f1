/*
 * Checks the library's fixed translations: status codes to names, driver access codes to status
 * codes, and 16-bit words to their reversed forms. None of it needs a board or the simulator, so
 * these are plain tests without a fixture.
 */
#include "board/BitOrderTables.h"
#include "board/CTolm.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(StatusName, NamesEveryCodeAndFormatsUnknownOnes)
{
    const std::pair<TolmStatus, const char*> table[] = {
        {0, "tolmSuccess"},
        {-1, "tolmFailure"},
        {-2, "tolmNoBoardsFound"},
        {-3, "tolmBoardNotAvailable"},
        {-4, "tolmHeadInitNotComplete"},
        {-5, "tolmMemoryError"},
        {-6, "tolmDriverMemoryError"},
        {-7, "tolmWaveampFaultError"},
        {-8, "tolmNotApplicable"},
        {-9, "tolmWaveformClipped"},
        {-10, "tolmWaveCalFailure"},
        {-11, "tolmBiasVoltageShort"},
        {-12, "tolmDataNotAvailable"},
        {-13, "tolmMotorStallDetected"},
        {-14, "tolmMotorShortDetected"},
        {-15, "tolmMotorOpenDetected"},
        {-16, "tolmFileAlreadyExists"},
        {-17, "tolmWaitTimeout"},
        {-18, "tolmNullPtrProvided"},
        {-100, "tolmDrvrSuccess"},
        {-101, "tolmDrvrFail"},
        {-102, "tolmDrvrBadDeviceInstance"},
        {-103, "tolmDrvrBadBufferPointer"},
        {-104, "tolmDrvrBadDeviceHandle"},
        {-105, "tolmDrvrInvalidBuffer"},
        {-106, "tolmDrvrInsufficientMemory"},
        {-107, "tolmDrvrDeviceInfoError"},
        {-108, "tolmDrvrDeviceNotFound"},
        {-109, "tolmDrvrDeviceInUse"},
        {-110, "tolmDrvrInsufficientBuffer"},
        {-111, "tolmDrvrOperationAborted"},
        {-112, "tolmDrvrReadTimeout"},
    };
    for (auto& [code, name] : table)
        EXPECT_STREQ(tolmStatusName(code), name) << code;

    // These lie just outside the known ranges: after -18, before -100, after -112 and above 0.
    // INT_MIN gives the longest number to format.
    for (TolmStatus unknown : {-19, -99, -113, 1, INT_MIN}) {
        std::string expected = "tolmUnknownError: " + std::to_string(unknown);
        EXPECT_EQ(tolmStatusName(unknown), expected);
    }
}

TEST(StatusName, AccessCodesMapWithTheirTwoExceptions)
{
    // The general rule takes 100 off a negative code, so -5 becomes -105. The exceptions are -6,
    // which stays -6, and -8, which becomes -2. Zero is plain success, not -100.
    const std::pair<int, TolmStatus> table[] = {
        {0, tolmSuccess},
        {-1, tolmDrvrFail},
        {-2, tolmDrvrBadDeviceInstance},
        {-5, tolmDrvrInvalidBuffer},
        {-6, tolmDriverMemoryError},
        {-8, tolmNoBoardsFound},
        {-12, tolmDrvrReadTimeout},
    };
    for (auto& [code, status] : table)
        EXPECT_EQ(tolm::mapAccessCode(code), status) << code;
}

TEST(BitOrderTables, ReverseBitsAndBitPairs)
{
    // The tables hold their values after this call, so it has to come before the first lookup.
    tolm::buildBitOrderTables();
    EXPECT_EQ(tolm::bitReverse16Table[0x0001], 0x8000u);
    EXPECT_EQ(tolm::bitReverse16Table[0x00F0], 0x0F00u);
    EXPECT_EQ(tolm::bitReverse16Table[0x8001], 0x8001u);
    // Pairs swap places but keep their inner order: bit 0 moves to bit 14, not 15.
    EXPECT_EQ(tolm::pairReverse16Table[0x0001], 0x4000u);
    EXPECT_EQ(tolm::pairReverse16Table[0x0002], 0x8000u);
    // 0x1B is the pairs 00 01 10 11. Reversed they read 11 10 01 00, which is 0xE4 in the upper
    // byte.
    EXPECT_EQ(tolm::pairReverse16Table[0x001B], 0xE400u);
    EXPECT_EQ(tolm::pairReverse16Table[0xC000], 0x0003u);
    // Covers all 65536 words. ASSERT ends the test at the first wrong one, which avoids thousands
    // of reports from one broken table.
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // Reversing twice gives the word back; pair reversal keeps the bit count.
        ASSERT_EQ(tolm::bitReverse16Table[tolm::bitReverse16Table[i]], i);
        ASSERT_EQ(tolm::pairReverse16Table[tolm::pairReverse16Table[i]], i);
        ASSERT_EQ(__builtin_popcount(tolm::pairReverse16Table[i]), __builtin_popcount(i));
    }
}

} // namespace
