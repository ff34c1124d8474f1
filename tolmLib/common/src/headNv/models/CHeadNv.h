#pragma once
// The head memory model as a head family sees it: reading the image from the head and encoding it for writing,
// the family's constant tables (jet maps, row orders, heater names, image size), the miscellaneous head record,
// the grey-scale mode byte and the waveform bias. Never made itself: CQuarlinNv, CVeldenNv and CBrantorNv are.

#include "HeadNvAccess.h"
#include "headNv/sections/HeadNvram46.h"
#include "headNv/models/HeadMiscInfo.h"

#include <cstdint>
#include <vector>

namespace tolm {

template <typename T>
class NvScalarArr;

class CHeadNv : public HeadNvram46 {
public:
    // Bytes of the printer variables' reserved array that carry family settings.
    enum PrinterVarByte {
        GrayscaleMode,
        GrayscaleSmallDropWfm,
        GrayscaleLargeDropWfm,
        FeatureVersion,
        NumColors,
        WaveformBias
    };

    explicit CHeadNv(const NvSectionCatalog& catalog = standardSectionCatalog());

    virtual void computeTempLookupTables() {}
    virtual void getTempLookupTables(const std::int32_t** first, const std::int32_t** second) const;
    virtual void setDefaultThermistorTable() {}
    virtual const std::uint32_t* getJetMap(std::uint32_t jetRow) const = 0;
    virtual const std::uint32_t* getRowOrder(std::uint32_t* length) const = 0;
    virtual const char* const* getHeaterNames(std::uint32_t* count) const = 0;
    virtual std::uint32_t getHcdImageSize() const = 0;
    virtual int getHcdMiscInfo(HeadMiscInfo* info) const = 0;
    virtual int setHcdMiscInfo(HeadNvAccess* head, HeadMiscInfo* info) = 0;
    virtual std::uint8_t getGrayscaleModeByte() const { return 0; }
    virtual int setGrayscaleModeByte(HeadNvAccess* /*head*/, std::uint8_t /*value*/) { return 1; }
    virtual float getWaveformBiasParam() const { return 0.0f; }
    virtual int setWaveformBiasParam(float /*volts*/) { return 1; }

    // Reads the image from the head into the model's buffer (not yet decoded); answers 1, or 0 on failure.
    virtual int readHcdImage(HeadNvAccess& head, std::uint8_t** image, std::uint32_t* size);
    // Encodes the model for writing; answers 1 with the image handed out, or 0.
    virtual int writeHcdImage(std::uint8_t** image, std::uint32_t* size);

    // The printer variables' reserved byte, 0 when the model has no such byte; setting one it lacks does nothing.
    std::uint8_t printerVarByte(PrinterVarByte which) const;
    void setPrinterVarByte(PrinterVarByte which, std::uint8_t value);

protected:
    // The record fields every family fills the same way.
    void fillCommonMiscInfo(HeadMiscInfo& info) const;
    // Character 0 of the first waveform's reserved bytes, the grey-scale mode a waveform announces.
    std::uint8_t firstWaveGreyScale() const;
    // The shared part of setGrayscaleModeByte.
    int storeGrayscaleModeByte(HeadNvAccess* head, std::uint8_t value);
    // Copies the record's serial, cut at maxLength characters, into the model.
    void storeSerial(HeadMiscInfo& info, std::size_t maxLength);
    // The printer variables' byte array item of that name, or null.
    NvScalarArr<std::uint8_t>* printerVarArray(const char* name) const;

    // Whether this family keeps its disabled jets in a partition of its own beside a format-45 image.
    virtual bool hasDisabledJetPartition() const { return false; }

private:
    void readDisabledJetPartition(HeadNvAccess& head);

    std::vector<std::uint8_t> imageBuffer;
    std::uint32_t imageSize = 0;
};

} // namespace tolm
