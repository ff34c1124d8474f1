// The calibration lists the image path reads, answered from the head's geometry until the calibration
// model supplies the stored values: every column holds a jet, one physical row, no spacing, no delays, no
// masked jets.

#include "heads/CHead.h"

#include <algorithm>

namespace tolm {

TolmStatus CHead::getHcdJetMap(int /*jetRow*/, const std::uint32_t** list)
{
    if (list)
        *list = nullptr;
    return tolmSuccess;
}

TolmStatus CHead::getHcdRowOrder(int* length, const std::int32_t** list)
{
    static const std::int32_t kSingleRow[] = {1};
    if (length)
        *length = 1;
    if (list)
        *list = kSingleRow;
    return tolmSuccess;
}

TolmStatus CHead::getHcdRowSpacingList(int count, std::int32_t* list)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (count != 1 || !list)
        return tolmFailure;
    list[0] = 0;
    return tolmSuccess;
}

TolmStatus CHead::getYdelays(int waveIndex, int count, std::uint8_t* list)
{
    if (count != jetCount || !list)
        return tolmFailure;
    if (!decoded || waveIndex < 0)
        return tolmHeadInitNotComplete;
    std::fill(list, list + count, 0);
    return tolmSuccess;
}

TolmStatus CHead::getJetWfmMap(std::int32_t* map)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (map)
        std::fill(map, map + jetCount, 0);
    return tolmSuccess;
}

TolmStatus CHead::getHcdJetMaskList(int count, std::int32_t* list)
{
    if (count != jetCount || !list)
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    std::fill(list, list + count, 0);
    return tolmSuccess;
}

} // namespace tolm
