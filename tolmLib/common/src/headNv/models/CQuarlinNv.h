#pragma once
// Memory model of the Quarlin family (880 jets, format-45 images): 16-entry row order, three heaters, the
// disabled-jet partition, temperature lookup tables built from the thermistor tables after every decode, and the
// standalone thermistor table of the ink-level sense with its defaults by head version.

#include "CHeadNv.h"
#include "headNv/sections/NvThermalRs46.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tolm {

class CQuarlinNv : public CHeadNv {
public:
    static constexpr std::size_t kLookupEntries = 65;
    using LookupTable = std::array<std::int32_t, kLookupEntries>;

    explicit CQuarlinNv(const NvSectionCatalog& catalog = standardSectionCatalog());

    // The temperature in 1/512 degree C that a lookup entry holds for a heater without a usable thermistor table
    // (no channel, a curve channel, or coefficients that give no temperature): the hottest value an entry can hold,
    // so the board never heats on a conversion it does not have.
    static constexpr std::int32_t kNoConversionEntry = 131020; // 255.9 degrees C

    void computeTempLookupTables() override;
    void getTempLookupTables(const std::int32_t** first, const std::int32_t** second) const override;
    void setDefaultThermistorTable() override;
    const std::uint32_t* getJetMap(std::uint32_t jetRow) const override;
    const std::uint32_t* getRowOrder(std::uint32_t* length) const override;
    const char* const* getHeaterNames(std::uint32_t* count) const override;
    std::uint32_t getHcdImageSize() const override { return 32768; }
    int getHcdMiscInfo(HeadMiscInfo* info) const override;
    int setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info) override;
    std::uint8_t getGrayscaleModeByte() const override { return printerVarByte(GrayscaleMode); }
    int setGrayscaleModeByte(HeadNvAccess* head, std::uint8_t value) override
    {
        return storeGrayscaleModeByte(head, value);
    }

    const LookupTable& leftLookupTable() const { return left_; }
    const LookupTable& reservoirLookupTable() const { return reservoir_; }
    NvThermalRs46& thermistorTable() { return *thermistorTable_; }
    // The standalone table the family's ink-level sense uses, the one setDefaultThermistorTable fills.
    virtual NvThermalRs46& inkLevelSenseTable() { return *thermistorTable_; }

protected:
    void postDecode() override;
    bool hasDisabledJetPartition() const override { return true; }

    // Rows of the head for the misc record and the row order: never 0, so a model without rows divides safely.
    int effectiveRowCount() const { return headRowCount() > 0 ? headRowCount() : 1; }
    // The family's native resolution of one jet row.
    virtual int rowDpiFor(int rows) const;
    // The parts of setHcdMiscInfo Quarlin and Velden share.
    void storeRowsAndSerial(HeadMiscInfo& info);
    // A standalone table: mode 2, emptied, then three zero points.
    static std::unique_ptr<NvThermalRs46> makeStandaloneTable();

    LookupTable left_{};
    LookupTable reservoir_{};
    std::unique_ptr<NvThermalRs46> thermistorTable_ = makeStandaloneTable();
};

} // namespace tolm
