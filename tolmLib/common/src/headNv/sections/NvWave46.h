#pragma once
// One waveform of a head: the drive pulse (its segments) with the calibration that belongs to it: per-jet norm
// values, row and jet Y shifts, ready set points, drop-mass figures, drift compensation and norm-delay regions.
// SINGLE and SINGLE_V2 waveforms carry all of it; a YNORM waveform carries its own Y-norm data and borrows the
// rest from its source waveform. Every accessor reads the root of the source chain.

#include "DriftCompensationPlot.h"
#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/NvCollectionArray.h"
#include "NvNormSegment46.h"
#include "NvWaveSegment46.h"
#include "YDPComp46.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tolm {

class HeadNvram46;

enum class NvWaveType : std::uint8_t { SINGLE = 0, DOUBLE = 1, YNORM = 2, SINGLE_V2 = 3 };

// "SINGLE", "DOUBLE", "YNORM", "SINGLE_V2", else "UNKNOWN".
const char* waveTypeName(int type);

class NvWave46 : public NvCollection {
public:
    static constexpr std::uint8_t kMaxNormSegments = 10;
    static constexpr std::uint8_t kMaxSingleSegments = 32; // the SINGLE layout keeps segment flags in 32-bit masks
    static constexpr std::uint16_t kV2NormDelayUnit = 15;
    static constexpr std::uint8_t kV2Packing = 2;

    NvWave46(NvCollection* parent, const char* name);
    ~NvWave46() override;

    bool import(const NvCollection* other) override;

    // Codec of one waveform at the start of stream; answers the bytes consumed or written, 0 on failure.
    std::size_t decode(HeadNvram46* model, int format, std::span<const std::uint8_t> stream);
    std::size_t encode(int format, NvStreamWriter& out);

    bool setWaveType(std::uint8_t type);
    bool setDriftComensationType(int kind, const char* caller = nullptr);
    void setWaveSegCount(std::uint8_t n);
    void setNormSegCount(std::uint8_t n);
    void clearDriftCompensation();

    // The detailed listing of the text report.
    void printWave(const HeadNvram46& model) const;

    // Accessors: all read the root of the source chain.
    NvWaveSegment46* getWaveSeg(std::uint8_t i) const;
    NvNormSegment46* getNormSeg(std::uint8_t i) const;
    std::uint32_t getWaveSegCount() const;
    std::uint8_t getNormSegCount() const;
    std::uint8_t getJetNormValue(std::uint32_t jet, int set) const;
    std::uint16_t getReadySetpoint(int heater) const;
    float getRefVKnotVolt() const;
    DriftCompensationPlot* getDriftPlot() const;
    YDPComp46* getYdpComp() const;

    // The waveform without a source at the end of the chain (this one when it has none).
    const NvWave46& root() const;
    NvWave46* source() const { return sourceWave; }
    HeadNvram46* model() const { return headNv; }
    void setModel(HeadNvram46* model) { headNv = model; }
    DriftCompensationPlot* ownDriftPlot() const { return driftPlot.get(); }
    YDPComp46* ownYdpComp() const { return ydpComp.get(); }

    NvItem<std::uint16_t> normResX{this, "normResX"};
    NvItem<std::uint16_t> normResY{this, "normResY"};
    NvScalarArr<std::uint8_t> reserved1{this, "reserved1", 8};
    NvItem<std::uint8_t> waveType{this, "waveType"};
    NvItem<std::uint16_t> waveTypeSize{this, "waveTypeSize"};
    NvItem<std::uint8_t> waveSource{this, "waveSource"};
    // A second item named "reserved1": the reserved byte that opens the Y-norm part.
    NvItem<std::uint8_t> yNormReserved1{this, "reserved1"};
    NvScalarArr<std::uint16_t> row_info{this, "row_info"};
    NvScalarArr<std::int8_t> row_delay{this, "row_delay"};
    NvItem<std::uint8_t> reserved2{this, "reserved2"};
    NvItem<std::uint8_t> yNormPrecision{this, "yNormPrecision"};
    NvScalarArr<std::int8_t> jet_delay{this, "jet_delay"};
    NvItem<std::uint8_t> jetNormCount{this, "jetNormCount"};
    NvItem<std::uint32_t> jetFreq{this, "jetFreq"};
    NvItem<std::uint32_t> waveformID{this, "waveformID"};
    NvItem<float> maxVoltage{this, "maxVoltage"};
    NvItem<std::uint8_t> maxNormValue{this, "maxNormValue"};
    NvItem<std::uint8_t> refVKnot{this, "refVKnot"};
    NvItem<std::uint16_t> dropMass{this, "dropMass"};
    NvItem<std::uint16_t> dropMassPctHigh{this, "dropMassPctHigh"};
    NvItem<std::uint16_t> dropMassPctLow{this, "dropMassPctLow"};
    NvScalarArr<std::uint16_t> dropMassPctSize{this, "dropMassPctSize"};
    NvItem<NvDriftComp_t> driftCompType{this, "driftCompType"};
    NvItem<std::uint16_t> driftCompSize{this, "driftCompSize"};
    NvItem<std::uint8_t> jetNormPrecision{this, "jetNormPrecision"};
    NvNorm_t jetNorm{this, "jetNorm"};
    NvNorm_t jetNorm2{this, "jetNorm2"};
    NvScalarArr<std::uint16_t> readySP{this, "readySP"};
    NvItem<std::uint8_t> waveSegCnt{this, "waveSegCnt"};
    NvItem<std::uint8_t> normSegCnt{this, "normSegCnt"};

    NvCollectionArray waveSeg;
    NvCollectionArray normSeg;

    // Not registered: only this class reads and writes them.
    NvItem<std::uint8_t> UNK{nullptr, "UNK"};
    std::uint16_t normDelayUnit = 0;
    float rowShiftScale = 0;
    float jetShiftScale = 0;

private:
    std::size_t decodeBody(int format, NvStreamReader& in);
    std::size_t decodeSingle(int format, NvStreamReader& in);
    std::size_t decodeSingleV2(int format, NvStreamReader& in);
    std::size_t decodeYnorm(NvStreamReader& in);
    bool decodeYNormPart(NvStreamReader& in, bool withRowInfo);
    bool decodeWaveSegs(NvStreamReader& in);
    bool decodeWaveSegsV2(NvStreamReader& in);
    bool decodeNormSegs(NvStreamReader& in, std::uint16_t unit, std::uint8_t packing, const char* operation);
    bool decodeDropMassTail(int format, NvStreamReader& in);
    bool decodeDriftCompensation(int format, NvStreamReader& in);
    bool validateWaveSource();
    void copyFromSource();

    std::size_t encodeBody(int format, NvStreamWriter& out);
    bool encodeSingle(int format, NvStreamWriter& out);
    bool encodeSingleV2(int format, NvStreamWriter& out);
    bool encodeYNormPart(NvStreamWriter& out, bool withRowInfo);
    bool encodeWaveSegs(NvStreamWriter& out);
    bool encodeWaveSegsV2(NvStreamWriter& out);
    bool encodeNormSegs(NvStreamWriter& out, std::uint16_t unit, std::uint8_t packing);
    bool encodeDropMassTail(int format, NvStreamWriter& out);
    bool encodeDriftCompensation(int format, NvStreamWriter& out);
    bool checkStorable() const;

    bool isSingleType() const;
    void deleteDriftObjects();
    std::uint16_t jetCount() const;
    std::uint8_t rowCount() const;
    std::uint8_t channelCount() const;

    HeadNvram46* headNv = nullptr;
    NvWave46* sourceWave = nullptr;
    std::unique_ptr<DriftCompensationPlot> driftPlot;
    std::unique_ptr<YDPComp46> ydpComp;
};

// Sets "beginSeg" and "endSeg" of norm region k from the waveform's segments.
void findRegionSegments(NvNormSegment46& segment, std::uint8_t region, const NvWave46& wave);

} // namespace tolm
