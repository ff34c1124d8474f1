// The calibration lists the image path reads, from the shadow copy: jet maps and row order of the family, the row
// spacing list, Y delays, the jet mask and which waveform fires each jet.

#include "heads/CHead.h"

#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvPrinterVars.h"
#include "headNv/sections/NvWave46.h"

#include <algorithm>
#include <vector>

namespace tolm {

namespace {
// Bit `jet` of a jet bitmap; jets past the stored bytes are clear.
bool jetBit(const NvScalarArr<std::uint8_t>& bitmap, std::int32_t jet)
{
    const auto byte = static_cast<std::size_t>(jet / 8);
    return byte < bitmap.count() && ((bitmap.at(byte) >> (jet % 8)) & 1) != 0;
}
} // namespace

// A head without a memory model (no family behind it) has a jet in every column and no stored lists.
TolmStatus CHead::getHcdJetMap(int jetRow, const std::uint32_t** list)
{
    if (list)
        *list = nv ? nv->getJetMap(static_cast<std::uint32_t>(jetRow)) : nullptr;
    return tolmSuccess;
}

TolmStatus CHead::getHcdRowOrder(int* length, const std::int32_t** list)
{
    if (!nv)
        return tolmHeadInitNotComplete;
    std::uint32_t entries = 0;
    const std::uint32_t* order = nv->getRowOrder(&entries);
    if (length)
        *length = static_cast<int>(entries);
    // Row numbers are small; the list reads the same as signed words.
    if (list)
        *list = reinterpret_cast<const std::int32_t*>(order);
    return tolmSuccess;
}

TolmStatus CHead::getHcdRowSpacingList(int count, std::int32_t* list)
{
    if (!nv)
        return tolmHeadInitNotComplete;
    if (count != nv->header().rowCount.value)
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (!list)
        return tolmFailure;
    const auto& offsets = nv->header().jetYoffsets;
    for (int r = 0; r < count; ++r)
        list[r] = static_cast<std::size_t>(r) < offsets.count() ? offsets.at(static_cast<std::size_t>(r)) : 0;
    return tolmSuccess;
}

TolmStatus CHead::getYdelays(int waveIndex, int count, std::uint8_t* list)
{
    if (count != calibrationJetCount())
        return tolmFailure;
    const NvWave46* wave = decoded ? calibrationWave(waveIndex) : nullptr;
    if (!wave)
        return tolmHeadInitNotComplete;
    if (!list)
        return tolmFailure;
    const auto& delays = wave->jet_delay;
    for (int j = 0; j < count; ++j)
        list[j] = static_cast<std::size_t>(j) < delays.count()
                      ? static_cast<std::uint8_t>(delays.at(static_cast<std::size_t>(j)))
                      : 0;
    return tolmSuccess;
}

TolmStatus CHead::getJetWfmMap(std::int32_t* map)
{
    HeadMiscInfo info{};
    if (TolmStatus status = getHcdMiscInfo(&info, "CHead::getJetWfmMap"))
        return status;
    if (!map || info.jetCount < 0)
        return tolmFailure;
    const auto jets = static_cast<std::size_t>(info.jetCount);
    // A family without drop sizes leaves every jet at 0.
    std::vector<std::uint32_t> sizes(jets, 0);
    getJetDropSize(info.jetCount, sizes.data());
    const std::int32_t firstWave = info.firstWaveDropSize - 1;
    for (std::size_t j = 0; j < jets; ++j) {
        if (info.greyScaleMode == 0)
            map[j] = 0;
        else
            map[j] = sizes[j] == 1 ? firstWave : (firstWave == 0 ? 1 : 0);
    }
    return tolmSuccess;
}

TolmStatus CHead::getHcdJetMaskList(int count, std::int32_t* list)
{
    if (count != calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    const auto* vars = nv ? nv->sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars) : nullptr;
    if (!list || !vars)
        return tolmFailure;
    for (int j = 0; j < count; ++j)
        list[j] = jetBit(vars->disabledJets, j) ? 1 : 0;
    return tolmSuccess;
}

} // namespace tolm
