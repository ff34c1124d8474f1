#pragma once
// Memory model of the Velden family (1236 jets): the Quarlin model with a 12-entry row order, half the row
// resolution, no grey-scale call on a new misc record, and a second standalone thermistor table of its own.

#include "CQuarlinNv.h"

namespace tolm {

class CVeldenNv : public CQuarlinNv {
public:
    explicit CVeldenNv(const NvSectionCatalog& catalog = standardSectionCatalog());

    const std::uint32_t* getRowOrder(std::uint32_t* length) const override;
    NvThermalRs46& extraThermistorTable() { return *extraThermistorTable_; }
    NvThermalRs46& inkLevelSenseTable() override { return *extraThermistorTable_; }
    int setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info) override;

protected:
    bool hasDisabledJetPartition() const override { return false; }
    int rowDpiFor(int rows) const override { return 150 / rows; }

private:
    std::unique_ptr<NvThermalRs46> extraThermistorTable_ = makeStandaloneTable();
};

} // namespace tolm
