#pragma once
// One thermal control channel: stable bands, warm-up limits, PID terms, three set points and the description of
// its temperature sensor (a coefficient curve or a thermistor table, chosen by the control type). An element of
// the thermal section's "Controls" array; its index (1..N) is the channel number.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/NvCollectionFactory.h"
#include "NvThermalCurve46.h"
#include "NvThermalRs46.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tolm {

class NvControl46 : public NvCollection {
public:
    static constexpr std::size_t kFixedBytes = 32;
    static constexpr std::size_t kSetpoints = 3;
    static constexpr std::size_t kReservedBytes = 8;

    NvControl46(NvCollection* parent, const char* name);
    ~NvControl46() override;

    // One channel record. Format 45 holds no set points, type or size: the section sets the type before.
    // Answer the bytes read or written, 0 on failure.
    std::size_t decode(int format, std::span<const std::uint8_t> bytes);
    std::size_t encode(int format, NvStreamWriter& out);

    // Stores the type and gives the channel an empty sensor block of the matching kind (0 curve, 1 or 2 table).
    bool setControlType(std::uint32_t type);

    bool import(const NvCollection* other) override;

    using NvCollection::print;
    void print() const;

    NvThermalCurve46* curve() const { return curve_.get(); }
    NvThermalRs46* thermistor() const { return thermistor_.get(); }
    int channelNumber() const { return index(); }

    NvItem<std::uint16_t> stableHigh{this, "stableHigh"};
    NvItem<std::uint16_t> stableLow{this, "stableLow"};
    NvItem<std::uint16_t> timeUntilStable{this, "timeUntilStable"};
    NvItem<std::uint16_t> timeUntilStableFromStandby{this, "timeUntilStableFromStandby"};
    NvItem<std::uint16_t> purgeStableHigh{this, "purgeStableHigh"};
    NvItem<std::uint16_t> purgeStableLow{this, "purgeStableLow"};
    NvItem<std::uint8_t> purgeTimeUntilStable{this, "purgeTimeUntilStable"};
    NvItem<std::uint8_t> warmupRateLimit{this, "warmupRateLimit"};
    NvItem<std::uint16_t> inkFreezeTemp{this, "inkFreezeTemp"};
    NvItem<std::uint16_t> PIDStart{this, "PIDStart"};
    NvItem<float> P{this, "P"};
    NvItem<float> I{this, "I"};
    NvItem<float> D{this, "D"};
    NvItem<std::uint8_t> maxWindup{this, "maxWindup"};
    NvItem<std::uint8_t> minWindup{this, "minWindup"};
    NvScalarArr<std::uint16_t> setpoints{this, "setpoints", kSetpoints};
    NvScalarArr<std::uint8_t> reserved{this, "reserved", kReservedBytes};
    NvItem<THERMAL_CONTROL_TYPES> controlType{this, "controlType"};
    NvItem<std::uint16_t> controlTypeSize{this, "controlTypeSize"};

private:
    void readFixed(NvStreamReader& in);
    void writeFixed(NvStreamWriter& out) const;
    std::size_t decodeSensor(NvStreamReader& in);
    std::size_t encodeSensor(int format, NvStreamWriter& out);

    std::unique_ptr<NvThermalCurve46> curve_;
    std::unique_ptr<NvThermalRs46> thermistor_;
};

using FactoryNvControl46 = NvSharedFactory<NvControl46>;

} // namespace tolm
