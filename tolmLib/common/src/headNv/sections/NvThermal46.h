#pragma once
// Thermal section: the array of thermal control channels, one per heater the head has, and the head-wide thermal
// values (track temperatures, kick temperature, warm-up time, fuse temperature, drift compensation factors).
// Formats 46 and 45 lay it out very differently; format 45 stores one channel type for all channels.

#include "headNv/items/NvCollectionArray.h"
#include "NvControl46.h"
#include "NvSection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

class NvHdrInfo46;

class NvThermal46 : public NvSectionOf<NvCollection> {
public:
    static constexpr std::size_t kReservedBytes = 8;
    static constexpr std::size_t kFormat45Channels = 3;

    explicit NvThermal46(NvCollection* parent);

    // Answer the bytes read or written, 0 on failure.
    std::size_t decode46(std::span<const std::uint8_t> bytes);
    std::size_t decode45(std::span<const std::uint8_t> bytes);
    std::size_t encode46(NvStreamWriter& out);
    std::size_t encode45(NvStreamWriter& out);

    using NvCollection::print;
    // The header names the heater each channel serves.
    void print(const NvHdrInfo46& header) const;

    // The channel that regulates heater 0..3 (reservoir, left, right, centre jet stack), or null.
    NvControl46* getControlForHeater(int heater) const;
    // Channel i (from 0), or null.
    NvControl46* control(std::size_t i) const { return controls.elementAs<NvControl46>(i); }
    std::size_t channelCount() const { return controls.elementCount(); }

    // The model whose heater map getControlForHeater reads; set at each decode.
    void setOwner(const HeadNvram46* model) { owner_ = model; }

    NvCollectionArray controls{this, "Controls", FactoryNvControl46::instance()};
    NvItem<std::uint16_t> jsLowerTrack{this, "jsLowerTrack"};
    NvItem<std::uint16_t> jsUpperTrack{this, "jsUpperTrack"};
    NvItem<std::uint16_t> kickReservoirTemp{this, "kickReservoirTemp"};
    NvItem<std::uint16_t> warmupTime{this, "warmupTime"};
    NvItem<std::uint16_t> thermalFuseTemp{this, "thermalFuseTemp"};
    NvScalarArr<std::uint8_t> reserved1{this, "reserved1", kReservedBytes};
    NvItem<float> DCstandby1TimeFactor{this, "DCstandby1TimeFactor"};
    NvItem<float> DCstandby2TimeFactor{this, "DCstandby2TimeFactor"};
    NvScalarArr<std::uint8_t> reserved2{this, "reserved2", kReservedBytes};

    // The channel type byte of a format-45 image (0 curve, 1 table), for all channels.
    std::uint8_t ctrlChnlType = 0;

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;
    void printReport(const HeadNvram46& model) const override;
    void printReserved(const HeadNvram46& model) const override;

private:
    void readTrackValues(NvStreamReader& in);
    void writeTrackValues(NvStreamWriter& out) const;
    // Every channel holds the sensor kind the format-45 type byte announces.
    bool channelsMatchType45() const;

    const HeadNvram46* owner_ = nullptr;
};

} // namespace tolm
