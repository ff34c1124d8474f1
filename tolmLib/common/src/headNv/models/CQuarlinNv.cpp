// Quarlin family memory model.
#include "CQuarlinNv.h"

#include "headNv/sections/NvControl46.h"
#include "headNv/sections/NvThermal46.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace tolm {

namespace {

constexpr std::uint32_t kNoMissingColumns[] = {9999};
constexpr std::uint32_t kRowOrderPaired[] = {1, 2, 9, 10, 3, 4, 11, 12, 5, 6, 13, 14, 7, 8, 15, 16};
constexpr std::uint32_t kRowOrderInterleaved[] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16};
constexpr const char* kHeaterNames[] = {"Reservoir", "Left Jetstack", "Right Jetstack"};

constexpr float kTopTemperature = 255.9f;
constexpr float kAbsoluteZero = -273.15f;

// One lookup entry: the temperature the thermistor behind a pull-up shows at ADC step i, in 1/512 degree C.
std::int32_t lookupEntry(const NvThermalRs46& table, std::size_t i)
{
    // 3.3 V over 64 steps: step 32 is 1.65 V and step 64 the full 3.3 V. The clamp below keeps
    // step 0 from taking the logarithm of zero and step 64 from dividing by zero.
    float v = static_cast<float>(i) * 0.0515625f;
    v = v < 0.02f ? 0.02f : (v > 3.29f ? 3.29f : v);
    // The thermistor's resistance follows from the divider voltage: at 1.65 V the ratio is 1, so
    // it equals the pull-up, and 2490 ohms gives an r of about 7.82.
    const double r = std::log(static_cast<double>(table.pullupResistance.value) * v / (3.3 - v));
    float t = static_cast<float>(1.0 / (table.shA + table.shB * r + table.shC * r * r * r) - 273.15);
    // Coefficients of a table with repeated points give no temperature: that reads as the top one, like any
    // temperature above it. Nothing is colder than absolute zero.
    if (std::isnan(t) || t > kTopTemperature)
        t = kTopTemperature;
    // Both limits apply before the conversion to an integer, which would be undefined for a value
    // out of range. 25 degrees becomes 12800; the top, 255.9, becomes 131020, equal to
    // kNoConversionEntry.
    if (t < kAbsoluteZero)
        t = kAbsoluteZero;
    return static_cast<std::int32_t>(t * 512.0f);
}

// The heater's thermistor table, or null when the heater has no channel or its channel is controlled by a curve.
const NvThermalRs46* heaterThermistor(HeadNvram46& model, int heater)
{
    const auto* thermal = model.sectionAs<NvThermal46>(NvSectionSlot::Thermal);
    const NvControl46* channel = thermal ? thermal->getControlForHeater(heater) : nullptr;
    return channel ? channel->thermistor() : nullptr;
}

struct DefaultThermistor {
    float resistances[3];
    std::uint32_t pullup;
    float ilsParams[5];
};

// Thermistors by head version code.
constexpr DefaultThermistor kThermistor2 = {{34820.0f, 618.1f, 59.6f}, 4990, {20000, 2490, 15, 55, 8}};
constexpr DefaultThermistor kThermistor3 = {{353700.0f, 5556.0f, 439.3f}, 2490, {20000, 6810, 32, 108, 8}};
constexpr DefaultThermistor kThermistorOther = {{353700.0f, 5556.0f, 439.3f}, 2490, {20000, 6810, -1, 108, 8}};

} // namespace

std::unique_ptr<NvThermalRs46> CQuarlinNv::makeStandaloneTable()
{
    auto table = std::make_unique<NvThermalRs46>(nullptr, NvThermalRs46::kStoredMode);
    table->clear(NvThermalRs46::kStoredMode);
    table->setTablePoints(NvThermalRs46::kImpliedPoints);
    return table;
}

CQuarlinNv::CQuarlinNv(const NvSectionCatalog& catalog) : CHeadNv(catalog)
{
}

void CQuarlinNv::getTempLookupTables(const std::int32_t** first, const std::int32_t** second) const
{
    // Both pointers lead into the model's own 65-entry arrays, which the next
    // computeTempLookupTables overwrites; before the first one they hold zeros.
    if (first)
        *first = left_.data();
    if (second)
        *second = reservoir_.data();
}

const std::uint32_t* CQuarlinNv::getJetMap(std::uint32_t) const
{
    return kNoMissingColumns;
}

const std::uint32_t* CQuarlinNv::getRowOrder(std::uint32_t* length) const
{
    if (length)
        *length = 16;
    return headRowCount() == 4 ? kRowOrderPaired : kRowOrderInterleaved;
}

const char* const* CQuarlinNv::getHeaterNames(std::uint32_t* count) const
{
    if (count)
        *count = 3;
    return kHeaterNames;
}

void CQuarlinNv::computeTempLookupTables()
{
    // Binds heater 0 to the reservoir table and heater 1 to the left one, matching the order of
    // kHeaterNames; heater 2, the right jetstack, gets no table.
    const struct {
        int heater;
        LookupTable& table;
    } lookups[] = {{0, reservoir_}, {1, left_}};
    for (const auto& lookup : lookups) {
        const NvThermalRs46* thermistor = heaterThermistor(*this, lookup.heater);
        if (!thermistor) {
            std::printf("%s - heater %d has no thermistor table, its lookup table reads %.1f C throughout\n",
                        "CQuarlinNv::computeTempLookupTables", lookup.heater, static_cast<double>(kTopTemperature));
            // Filled rather than left alone, so entries from an earlier image cannot remain.
            lookup.table.fill(kNoConversionEntry);
            continue;
        }
        for (std::size_t i = 0; i < kLookupEntries; ++i)
            lookup.table[i] = lookupEntry(*thermistor, i);
    }
    setDefaultThermistorTable();
}

void CQuarlinNv::setDefaultThermistorTable()
{
    const auto& version = header().headVersion;
    const std::uint8_t c0 = version.at(0);
    // The second version character picks the set if the first is D, E or H: D2 gives kThermistor2,
    // D5 gives kThermistorOther. A version starting otherwise counts as 3.
    const std::uint8_t code = (c0 == 'D' || c0 == 'E' || c0 == 'H') ? version.at(1) : '3';
    const DefaultThermistor& d = code == '2' ? kThermistor2 : code == '3' ? kThermistor3 : kThermistorOther;
    // The call is virtual, so a Velden model fills its extra table here and leaves
    // thermistorTable_ as it was.
    NvThermalRs46& table = inkLevelSenseTable();
    if (table.tablePoints.value != NvThermalRs46::kImpliedPoints || table.tblTemps.count() != 3 ||
        table.tblResistance.count() != 3)
        table.setTablePoints(NvThermalRs46::kImpliedPoints);
    const std::uint16_t temps[] = {0, 1600, 3200};
    for (std::size_t k = 0; k < 3; ++k) {
        table.tblTemps.set(k, temps[k]);
        table.tblResistance.set(k, d.resistances[k]);
    }
    table.pullupResistance.value = d.pullup;
    std::copy(std::begin(d.ilsParams), std::end(d.ilsParams), table.ilsParams.begin());
}

void CQuarlinNv::postDecode()
{
    // Decode calls this hook after a successful decode but before deriveHeadRowCount, so the row
    // count may still be that of the previous image.
    computeTempLookupTables();
    setDefaultThermistorTable();
}

int CQuarlinNv::rowDpiFor(int rows) const
{
    // Truncates: 1 row gives 300, 2 give 150, 4 give 75. The caller must not pass 0, which
    // getHcdMiscInfo ensures through effectiveRowCount.
    return static_cast<int>(300.0 / rows);
}

int CQuarlinNv::getHcdMiscInfo(HeadMiscInfo* info) const
{
    fillCommonMiscInfo(*info);
    info->usesJetCorrections = 1;
    // Without a decoded image the caller's greyScaleMode stays as passed in.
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
    // One row puts the four slots in row 0, two rows take two slots apiece, and another count
    // gives each slot its own row.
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
    // deriveHeadRowCount reads the digit back from index 2, so '4' there in a D version yields 4
    // rows after the next decode. One character holds counts up to 9.
    version.set(version.count() > 2 ? 2 : 0, static_cast<std::uint8_t>('0' + info.rowCount));
    setHeadMiscValue(info.miscValue);
    storeSerial(info, 13);
}

int CQuarlinNv::setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info)
{
    // Sets the bit depth from the mode as well; the record's own bitsPerPixel is not used. The
    // mode is narrowed to one byte, so 256 would arrive as 0.
    setGrayscaleModeByte(head, static_cast<std::uint8_t>(info->greyScaleMode));
    storeRowsAndSerial(*info);
    return 1;
}

} // namespace tolm
