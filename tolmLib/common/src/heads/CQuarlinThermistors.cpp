// Thermistor settings of Quarlin and Velden heads: the thermistor table of a heater's control channel and the
// ink-level sense's standalone table with its five parameters, both moved to and from the caller's records.
// Temperatures are kept in the tables as sixteenths of a degree on both families.

#include "heads/CQuarlin.h"

#include "headNv/models/CQuarlinNv.h"
#include "headNv/sections/NvControl46.h"
#include "headNv/sections/NvThermal46.h"
#include "headNv/sections/NvThermalRs46.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

namespace {
constexpr std::size_t kPoints = 3;

// Point k of a table with fewer points lands on its last stored point, as the tables' own clamped reads do.
std::size_t storedPoint(std::size_t k, std::uint32_t count)
{
    return k < count ? k : 0;
}

void storePoints(NvThermalRs46& table, const float* temperatures, const float* resistances, float pullup)
{
    for (std::size_t k = 0; k < kPoints; ++k) {
        const auto sixteenths = static_cast<std::int32_t>(temperatures[k] * 16.0F);
        table.tblTemps.set(storedPoint(k, table.tblTemps.count()), static_cast<std::uint16_t>(sixteenths));
        table.tblResistance.set(storedPoint(k, table.tblResistance.count()), resistances[k]);
    }
    table.pullupResistance.value = static_cast<std::uint32_t>(static_cast<std::int64_t>(pullup));
}

void readPoints(const NvThermalRs46& table, float* temperatures, float* resistances, float* pullup)
{
    for (std::size_t k = 0; k < kPoints; ++k) {
        temperatures[k] = static_cast<float>(table.tblTemps.at(k)) * 0.0625F;
        resistances[k] = table.tblResistance.at(k);
    }
    *pullup = static_cast<float>(table.pullupResistance.value);
}
} // namespace

NvThermalRs46* CQuarlin::heaterThermistorTable(std::int32_t heater) const
{
    auto* thermal = nv->sectionAs<NvThermal46>(NvSectionSlot::Thermal);
    // The lookup names a heater the head does not have; a channel regulated by a curve has no table.
    const NvControl46* channel = thermal ? thermal->getControlForHeater(heater) : nullptr;
    if (!channel)
        return nullptr;
    NvThermalRs46* table = channel->thermistor();
    if (!table)
        std::printf("CQuarlin::heaterThermistorTable: heater %d is regulated without a thermistor table\n", heater);
    return table;
}

TolmStatus CQuarlin::setThermistorType(std::int32_t heater, const ThermistorTypeRecord* record)
{
    if (!record)
        return tolmFailure;
    NvThermalRs46* table = heaterThermistorTable(heater);
    if (!table)
        return tolmFailure;
    storePoints(*table, record->temperatures, record->resistances, record->pullupResistance);
    table->calcSteinhartHart();
    // The processor converts readings through the lookup tables, so they follow the new thermistor; the
    // defaults of the ink-level sense are put back with them, as a new thermistor invalidates its set-up.
    auto& family = dynamic_cast<CQuarlinNv&>(*nv);
    family.computeTempLookupTables();
    loadTempLkupTables();
    family.setDefaultThermistorTable();
    provisionInkLevelSense();
    return tolmSuccess;
}

TolmStatus CQuarlin::getThermistorType(std::int32_t heater, ThermistorTypeRecord* record)
{
    if (!record)
        return tolmFailure;
    const NvThermalRs46* table = heaterThermistorTable(heater);
    if (!table)
        return tolmFailure;
    readPoints(*table, record->temperatures, record->resistances, &record->pullupResistance);
    return tolmSuccess;
}

TolmStatus CQuarlin::setInkLevelSenseConfig(const InkLevelSenseConfig* config)
{
    NvThermalRs46* table = inkSenseTable();
    if (!config || !table)
        return tolmFailure;
    storePoints(*table, config->temperatures, config->resistances, config->pullupResistance);
    const float params[] = {config->divisor, config->multiplier, config->setPoint, config->centreOffset,
                            config->resolution};
    std::copy(std::begin(params), std::end(params), table->ilsParams.begin());
    return provisionInkLevelSense();
}

TolmStatus CQuarlin::getInkLevelSenseConfig(InkLevelSenseConfig* config)
{
    const NvThermalRs46* table = inkSenseTable();
    if (!config || !table)
        return tolmFailure;
    readPoints(*table, config->temperatures, config->resistances, &config->pullupResistance);
    const auto& p = table->ilsParams;
    config->divisor = p[0];
    config->multiplier = p[1];
    config->setPoint = p[2];
    config->centreOffset = p[3];
    config->resolution = p[4];
    return tolmSuccess;
}

} // namespace tolm
