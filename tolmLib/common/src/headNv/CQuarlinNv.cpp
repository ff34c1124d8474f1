// Quarlin family memory model.
#include "CQuarlinNv.h"

#include <cstring>

namespace tolm {

namespace {

// Supplies this family's constant tables and fills or stores HeadMiscInfo from the decoded model.
// postDecode runs the derived-table steps, and getTempLookupTables hands out pointers to member
// data rather than copies. Output arguments of the table queries may be null, while the
// HeadMiscInfo calls need a real structure.
constexpr std::uint32_t kNoMissingColumns[] = {9999};
constexpr std::uint32_t kRowOrderPaired[] = {1, 2, 9, 10, 3, 4, 11, 12, 5, 6, 13, 14, 7, 8, 15, 16};
constexpr std::uint32_t kRowOrderInterleaved[] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16};
constexpr const char* kHeaterNames[] = {"Reservoir", "Left Jetstack", "Right Jetstack"};

} // namespace

CQuarlinNv::CQuarlinNv(const NvSectionCatalog& catalog) : CHeadNv(catalog) {}

void CQuarlinNv::getTempLookupTables(const std::int32_t** first, const std::int32_t** second) const
{
    if (first)
        *first = left_.data();
    if (second)
        *second = reservoir_.data();
}

const std::uint32_t* CQuarlinNv::getJetMap(std::uint32_t) const { return kNoMissingColumns; }

const std::uint32_t* CQuarlinNv::getRowOrder(std::uint32_t* length) const
{
    if (length)
        *length = 16;
    // Both orders hold 16 entries, so the length does not depend on the choice; any row count
    // other than 4 takes the interleaved order.
    return headRowCount() == 4 ? kRowOrderPaired : kRowOrderInterleaved;
}

const char* const* CQuarlinNv::getHeaterNames(std::uint32_t* count) const
{
    if (count)
        *count = 3;
    return kHeaterNames;
}

void CQuarlinNv::postDecode()
{
    computeTempLookupTables();
    setDefaultThermistorTable();
}

// The quotient is truncated: 4 rows give 75 and 2 rows give 150. The row count must not be zero.
int CQuarlinNv::rowDpiFor(int rows) const { return static_cast<int>(300.0 / rows); }

int CQuarlinNv::getHcdMiscInfo(HeadMiscInfo* info) const
{
    fillCommonMiscInfo(*info);
    info->usesJetCorrections = 1;
    // Without a successful decode the field keeps whatever value it had before this step.
    if (decodeStatus() == kNvDecoded)
        info->greyScaleMode = firstWaveGreyScale();
    const int rows = effectiveRowCount();
    info->rowCount = rows;
    info->rowDpi = rowDpiFor(rows);
    info->bitsPerPixel = headBitsPerPixel() > 0 ? headBitsPerPixel() : 1;
    info->jetsPerRow = header().jetCount.value / rows;
    info->slotsPerGroup = 4;
    info->miscValue = headMiscValue() > 0 ? headMiscValue() : 3;
    static constexpr std::int32_t kRows1[] = {0, 0, 0, 0}, kOffsets1[] = {0, 2, 1, 3};
    static constexpr std::int32_t kRows2[] = {0, 0, 1, 1}, kOffsets2[] = {0, 1, 0, 1};
    static constexpr std::int32_t kRowsN[] = {0, 1, 2, 3}, kOffsetsN[] = {0, 0, 0, 0};
    // One row puts all four slots on row 0 at offsets 0, 2, 1, 3; two rows take two slots each;
    // any other count gives each slot its own row.
    const std::int32_t* slotRows = rows == 1 ? kRows1 : rows == 2 ? kRows2 : kRowsN;
    const std::int32_t* offsets = rows == 1 ? kOffsets1 : rows == 2 ? kOffsets2 : kOffsetsN;
    std::memcpy(info->slotRow, slotRows, sizeof info->slotRow);
    std::memcpy(info->slotJetOffset, offsets, sizeof info->slotJetOffset);
    return 1;
}

void CQuarlinNv::storeRowsAndSerial(HeadMiscInfo& info)
{
    setHeadRowCount(info.rowCount);
    auto& version = header().headVersion;
    // The count is stored as one character, so 2 becomes '2'; this holds for counts 0 to 9.
    version.set(version.count() > 2 ? 2 : 0, static_cast<std::uint8_t>('0' + info.rowCount));
    setHeadMiscValue(info.miscValue);
    storeSerial(info, 13);
}

int CQuarlinNv::setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info)
{
    setGrayscaleModeByte(head, static_cast<std::uint8_t>(info->greyScaleMode));
    storeRowsAndSerial(*info);
    return 1;
}

} // namespace tolm
