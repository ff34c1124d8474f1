#pragma once
// Power control section: the heater power budget of the jet stack and of up to five reservoir cartridge heater
// segments, with the power limits below and above a knee temperature.

#include "NvSection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

class NvPowerCtrl46 : public NvSectionOf<NvCollection> {
public:
    static constexpr std::uint8_t kMaxSegments = 5;
    static constexpr std::size_t kReservedBytes = 8;

    explicit NvPowerCtrl46(NvCollection* parent);

    // Answer the bytes read or written, 0 on failure.
    std::size_t decode(int format, std::span<const std::uint8_t> bytes);
    std::size_t encode(int format, NvStreamWriter& out) const;

    using NvCollection::print;
    void print() const;

    NvItem<std::uint16_t> jetstackPower{this, "jetstack power"};
    NvItem<std::uint16_t> jetstackVolts{this, "jetstack volts"};
    NvItem<std::uint16_t> jsLimitKneeTemp{this, "JS Limit knee temp"};
    NvItem<std::uint8_t> jsPowerLimitBelowKnee{this, "JS power limit below knee temp"};
    NvItem<std::uint8_t> jsPowerLimitAboveKnee{this, "JS power limit above knee temp"};
    NvScalarArr<std::uint8_t> reserved1{this, "reserved1", kReservedBytes};
    NvItem<std::uint8_t> reservoirSegments{this, "Reservoir Segments"};
    NvItem<std::uint16_t> resLimitKneeTemp{this, "Res. Limit knee temp"};
    NvScalarArr<std::uint16_t> resPower{this, "Res. Power"};
    NvScalarArr<std::uint16_t> resVolts{this, "Res. Volts"};
    NvScalarArr<std::uint8_t> resPowerLimitBelowKnee{this, "Res. power limit below knee temp"};
    NvScalarArr<std::uint8_t> resPowerLimitAboveKnee{this, "Res. power limit above knee temp"};
    NvScalarArr<std::uint8_t> reserved2{this, "reserved2", kReservedBytes};

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void printReport(const HeadNvram46& model) const override;
    void printReserved(const HeadNvram46& model) const override;

private:
    // The count and the four segment arrays agree, so the decoder reads back what is written.
    bool segmentsStorable() const;
};

} // namespace tolm
