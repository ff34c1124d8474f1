// Brantor family memory model.
#include "CBrantorNv.h"

#include "headNv/sections/NvWaveSection.h"
#include "headNv/codec/NvFixedPoint.h"

#include <cstring>

namespace tolm {

namespace {

// Per jet row, the image columns in which the row has no jet, ended by 9999.
constexpr std::uint32_t kJetMapL1[] = {2,    3,    4,    6,    7,    8,    10,   11,   12,   14,   15,   16,   18,
                                       19,   20,   22,   23,   24,   26,   28,   30,   32,   34,   36,   38,   40,
                                       42,   44,   46,   48,   50,   52,   54,   56,   58,   60,   62,   64,   66,
                                       68,   70,   72,   74,   76,   78,   80,   82,   84,   86,   90,   94,   98,
                                       102,  106,  110,  5545, 5549, 5553, 5557, 5561, 5565, 5569, 5571, 5573, 5575,
                                       5577, 5579, 5581, 5583, 5585, 5587, 5589, 5591, 5593, 5595, 5597, 5599, 5601,
                                       5603, 5605, 5607, 5609, 5611, 5613, 5615, 5617, 5619, 5621, 5623, 5625, 5627,
                                       5629, 5631, 5632, 5633, 5635, 5636, 5637, 5639, 5640, 5641, 5643, 5644, 5645,
                                       5647, 5648, 5649, 5651, 5652, 5653, 9999};
// Columns count from 1. This list and the next name 56 empty columns each, which leaves 2772 of
// 2828 columns per row, or 5544 jets over two rows.
constexpr std::uint32_t kJetMapL2[] = {2,    4,    6,    8,    10,   12,   2773, 2775, 2777, 2779, 2781, 2783,
                                       2785, 2786, 2787, 2788, 2789, 2790, 2791, 2792, 2793, 2794, 2795, 2796,
                                       2797, 2798, 2799, 2800, 2801, 2802, 2803, 2804, 2805, 2806, 2807, 2808,
                                       2809, 2810, 2811, 2812, 2813, 2814, 2815, 2816, 2817, 2818, 2819, 2820,
                                       2821, 2822, 2823, 2824, 2825, 2826, 2827, 2828, 9999};
constexpr std::uint32_t kJetMapL3[] = {1,  2,  3,  4,  5,  6,    7,    8,    9,    10,   11,   12,  13, 14, 15,
                                       16, 17, 18, 19, 20, 21,   22,   23,   24,   25,   26,   27,  28, 29, 30,
                                       31, 32, 33, 34, 35, 36,   37,   38,   39,   40,   41,   42,  43, 44, 46,
                                       48, 50, 52, 54, 56, 2817, 2819, 2821, 2823, 2825, 2827, 9999};
// Both orders hold each number from 1 to 24 exactly once; their length is repeated as a literal in
// getRowOrder.
constexpr std::uint32_t kRowOrderOneColor[] = {1, 21, 7,  16, 2, 22, 8,  17, 3, 23, 9,  18,
                                               4, 24, 10, 13, 5, 19, 11, 14, 6, 20, 12, 15};
constexpr std::uint32_t kRowOrderColors[] = {1, 15, 7,  21, 2, 16, 8,  22, 3, 17, 9,  23,
                                             4, 18, 10, 24, 5, 13, 11, 19, 6, 14, 12, 20};
constexpr const char* kHeaterNames[] = {"Left Jetstack", "Right Jetstack"};

} // namespace

CBrantorNv::CBrantorNv(const NvSectionCatalog& catalog) : CHeadNv(catalog)
{
}

int CBrantorNv::colorCount() const
{
    // A stored 0 must not get through, because getHcdMiscInfo divides by this result.
    const int colors = printerVarByte(NumColors);
    return colors == 0 ? 2 : colors;
}

const std::uint32_t* CBrantorNv::getJetMap(std::uint32_t jetRow) const
{
    // Rows count from 1. Row 1 depends on the colour count, since a one-colour head has a single
    // long row; row 2 has one map for every colour count. Other rows give null. The caller reads
    // up to the 9999 entry, as no length is returned.
    if (jetRow == 1)
        return colorCount() == 1 ? kJetMapL1 : kJetMapL2;
    if (jetRow == 2)
        return kJetMapL3;
    return nullptr;
}

const std::uint32_t* CBrantorNv::getRowOrder(std::uint32_t* length) const
{
    if (length)
        *length = 24;
    return colorCount() == 1 ? kRowOrderOneColor : kRowOrderColors;
}

const char* const* CBrantorNv::getHeaterNames(std::uint32_t* count) const
{
    if (count)
        *count = 2;
    return kHeaterNames;
}

int CBrantorNv::getHcdMiscInfo(HeadMiscInfo* info) const
{
    // The common fields go in first so that the family's own values below replace them where both
    // set the same field.
    fillCommonMiscInfo(*info);
    info->usesJetCorrections = 0;
    int grey = getGrayscaleModeByte();
    // The cast gives null when the slot holds another section class, and the grey mode then stays
    // the stored byte. The wave's own setting replaces it only when the image is decoded and the
    // first wave has type 0.
    const auto* waves = dynamic_cast<const NvWaveSection*>(&section(NvSectionSlot::Waves));
    const NvWave46* first = waves ? waves->wave(0) : nullptr;
    if (decodeStatus() == kNvDecoded && first && first->waveType.value == 0)
        grey = firstWaveGreyScale();
    info->greyScaleMode = grey;
    // Drop sizes are stored one lower than reported: a byte of 1 means size 2, and setHcdMiscInfo
    // subtracts the 1 again. Without grey scale the bytes are ignored and the sizes are 1 and 2.
    info->firstWaveDropSize = grey ? printerVarByte(GrayscaleSmallDropWfm) + 1 : 1;
    info->secondWaveDropSize = grey ? printerVarByte(GrayscaleLargeDropWfm) + 1 : 2;
    const int colors = colorCount();
    info->rowCount = colors;
    // One colour gives a single row at 1200 dpi, two give rows at 600 dpi each.
    info->rowDpi = 1200 / colors;
    // A positive value held by the model wins; otherwise grey scale takes 2 bits and plain
    // printing 1.
    info->bitsPerPixel = headBitsPerPixel() > 0 ? headBitsPerPixel() : (grey ? 2 : 1);
    info->jetsPerRow = colors == 1 ? 5654 : 2828;
    info->miscValue = headMiscValue() > 0 ? headMiscValue() : 2;
    info->slotsPerGroup = 4;
    // Slot i prints from row slotRow[i] at jet offset slotJetOffset[i]. One row uses four
    // neighbouring jets, 0 to 3; otherwise the slots alternate between rows 1 and 0, so slot 2 is
    // row 1, offset 1.
    static constexpr std::int32_t kRows1[] = {0, 0, 0, 0}, kOffsets1[] = {0, 1, 2, 3};
    static constexpr std::int32_t kRowsN[] = {1, 0, 1, 0}, kOffsetsN[] = {0, 0, 1, 1};
    std::memcpy(info->slotRow, colors == 1 ? kRows1 : kRowsN, sizeof info->slotRow);
    std::memcpy(info->slotJetOffset, colors == 1 ? kOffsets1 : kOffsetsN, sizeof info->slotJetOffset);
    return 1;
}

int CBrantorNv::setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info)
{
    setGrayscaleModeByte(head, static_cast<std::uint8_t>(info->greyScaleMode));
    setPrinterVarByte(GrayscaleSmallDropWfm, static_cast<std::uint8_t>(info->firstWaveDropSize - 1));
    setPrinterVarByte(GrayscaleLargeDropWfm, static_cast<std::uint8_t>(info->secondWaveDropSize - 1));
    setHeadRowCount(info->rowCount);
    // The row count is also kept as NumColors, which is where colorCount reads it; the two must be
    // written together.
    setPrinterVarByte(NumColors, static_cast<std::uint8_t>(info->rowCount));
    setHeadMiscValue(info->miscValue);
    storeSerial(*info, 16);
    header().serialNumLen.value = static_cast<std::uint8_t>(std::strlen(info->serial));
    return 1;
}

float CBrantorNv::getWaveformBiasParam() const
{
    // Feature versions below 5 do not use the bias byte, so a fixed 15.0 is answered. From 5 on
    // the byte counts tenths: 147 means 14.7.
    if (printerVarByte(FeatureVersion) < 5)
        return 15.0f;
    return static_cast<float>(printerVarByte(WaveformBias)) / 10.0f;
}

int CBrantorNv::setWaveformBiasParam(float volts)
{
    const float tenths = volts * 10.0f;
    // Adding 0.5 before truncation rounds to the nearest tenth: 12.34 becomes 123.4, then 123.9,
    // and is stored as 123.
    setPrinterVarByte(WaveformBias, nvTruncate<std::uint8_t>(static_cast<double>(tenths) + 0.5));
    // Version 4 is raised to 5 because getWaveformBiasParam would otherwise ignore the byte just
    // written.
    if (printerVarByte(FeatureVersion) == 4)
        setPrinterVarByte(FeatureVersion, 5);
    return 1;
}

} // namespace tolm
