#pragma once
// Memory model of the Brantor family (5544 jets, format-46 images, 64 KiB image area): jet maps of the columns
// without jets, 24-entry row orders, two heaters, the colour count and grey-scale settings kept in the printer
// variables, and the waveform bias.

#include "CHeadNv.h"

namespace tolm {

class CBrantorNv : public CHeadNv {
public:
    explicit CBrantorNv(const NvSectionCatalog& catalog = standardSectionCatalog());

    const std::uint32_t* getJetMap(std::uint32_t jetRow) const override;
    const std::uint32_t* getRowOrder(std::uint32_t* length) const override;
    const char* const* getHeaterNames(std::uint32_t* count) const override;
    std::uint32_t getHcdImageSize() const override { return 65536; }
    int getHcdMiscInfo(HeadMiscInfo* info) const override;
    int setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info) override;
    std::uint8_t getGrayscaleModeByte() const override { return printerVarByte(GrayscaleMode); }
    int setGrayscaleModeByte(HeadNvAccess* head, std::uint8_t value) override
    {
        return storeGrayscaleModeByte(head, value);
    }
    float getWaveformBiasParam() const override;
    int setWaveformBiasParam(float volts) override;

private:
    // NumColors, with 0 counting as 2.
    int colorCount() const;
};

} // namespace tolm
