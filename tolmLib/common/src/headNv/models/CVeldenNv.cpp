// Velden family memory model.
#include "CVeldenNv.h"

namespace tolm {

namespace {

constexpr std::uint32_t kRowOrderPaired[] = {1, 2, 7, 8, 3, 4, 9, 10, 5, 6, 11, 12};
constexpr std::uint32_t kRowOrderInterleaved[] = {1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12};

} // namespace

CVeldenNv::CVeldenNv(const NvSectionCatalog& catalog) : CQuarlinNv(catalog)
{
}

const std::uint32_t* CVeldenNv::getRowOrder(std::uint32_t* length) const
{
    if (length)
        *length = 12;
    return headRowCount() == 4 ? kRowOrderPaired : kRowOrderInterleaved;
}

int CVeldenNv::setHcdMiscInfo(HeadNvAccess*, HeadMiscInfo* info)
{
    // Bit depth comes straight from the record, where the Quarlin version derives it from the
    // grey-scale mode. The head is not used, so its strobe latency and the stored mode byte stay
    // as they were.
    storeRowsAndSerial(*info);
    setHeadBitsPerPixel(info->bitsPerPixel);
    return 1;
}

} // namespace tolm
