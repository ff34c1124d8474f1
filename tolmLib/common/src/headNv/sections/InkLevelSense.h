#pragma once
// The ink level sense parameter sets carried by the ink information section: InkLevelSenseT2 for kinds 0 (the
// F43 layout: threshold codes) and 2 (the F46 layout: a small thermistor table), InkLevelSenseT1 for kind 1.
// Each is a child collection of its ink section, so generic print and import reach its items.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

// Threshold codes of the F43 layout: code c stands for c x 100 / 65535 percent (single precision).
float inkThresholdPercent(std::uint16_t code);
std::uint16_t inkThresholdCode(float percent);

class InkLevelSenseT2 : public NvCollection {
public:
    static constexpr std::size_t kF43Bytes = 20;
    static constexpr std::uint8_t kMaxTablePoints = 6;
    static constexpr std::size_t kThresholds = 4;
    static constexpr std::size_t kReservedBytes = 8;

    // kind is 0 or 2.
    InkLevelSenseT2(std::uint8_t kind, NvCollection* parent);

    // Answer the bytes consumed, 0 on failure.
    std::size_t decodeF43(std::span<const std::uint8_t> bytes);
    std::size_t decodeF46(std::span<const std::uint8_t> bytes);
    // The layout of the set's kind; answers the bytes written, 0 when nothing could be written.
    std::size_t encode(NvStreamWriter& out) const;
    std::size_t encodeF43(NvStreamWriter& out) const;
    std::size_t encodeF46(NvStreamWriter& out) const;

    // Sizes the table; more than 6 points is refused and leaves the table as it was.
    bool setThermTblPoints(std::uint8_t points);

    using NvCollection::print;
    void print() const;

    std::uint8_t senseType() const { return senseType_; }

    NvItem<std::int16_t> inkResrvrTempThresh{this, "inkResrvrTempThresh"};
    NvItem<std::int16_t> inkResrvrTempOverdrive{this, "inkResrvrTempOverdrive"};
    NvScalarArr<float> inkThresh{this, "inkThresh"};
    NvScalarArr<float> HIDThresh{this, "HIDThresh"};
    NvItem<std::uint32_t> fullCount{this, "fullCount"};
    NvItem<std::uint16_t> dwellTime{this, "dwellTime"};
    NvItem<std::uint8_t> thermTblPoints{this, "thermTblPoints"};
    NvScalarArr<std::uint16_t> temps{this, "temps"};
    NvScalarArr<float> resistances{this, "resistances"};
    NvScalarArr<std::uint8_t> reserved{this, "reserved", kReservedBytes};

private:
    void printThresholds(const char* title, const NvScalarArr<float>& thresholds) const;

    std::uint8_t senseType_;
};

class InkLevelSenseT1 : public NvCollection {
public:
    static constexpr std::size_t kBytes = 118;
    static constexpr std::size_t kRows = 4;

    explicit InkLevelSenseT1(NvCollection* parent);

    // Always 118 bytes (0 when the stream is shorter).
    std::size_t decode(std::span<const std::uint8_t> bytes);
    std::size_t encode(NvStreamWriter& out) const;

    using NvCollection::print;
    void print() const;

    NvItem<std::int16_t> inkReservoirTempThresh{this, "inkReservoirTempThresh"};
    NvItem<std::int16_t> warmupTimeCold{this, "UNK"};
    NvItem<std::int16_t> warmupTimeStandby{this, "UNK"};
    NvScalarArr<std::uint16_t> noiseCalThreshold{this, "noiseCalThreshold", kRows};
    NvScalarArr<std::uint16_t> noiseLvlThresh{this, "noiseLvlThresh", kRows};
    NvScalarArr<std::uint16_t> shortedCalThresh{this, "shortedCalThresh", kRows};
    NvScalarArr<std::uint16_t> shortedLvlThresh{this, "shortedLvlThresh", kRows};
    NvScalarArr<std::uint16_t> openCalThresh{this, "openCalThresh", kRows};
    NvScalarArr<std::uint16_t> openLvlThresh{this, "openLvlThresh", kRows};
    NvScalarArr<std::uint16_t> massSens{this, "massSens", kRows};
    NvScalarArr<std::uint8_t> pixelCountVolume{this, "pixelCountVolume", kRows};
    NvScalarArr<std::uint16_t> noPrintThresh{this, "noPrintThresh", kRows};
    NvScalarArr<std::uint16_t> noPurgeThresh{this, "noPurgeThresh", kRows};
    NvScalarArr<std::uint16_t> fillThresh{this, "fillThresh", kRows};
    NvScalarArr<std::uint16_t> debounceFactor{this, "debounceFactor", kRows};
    NvScalarArr<std::uint16_t> overfillThresh{this, "overfillThresh", kRows};
    NvScalarArr<std::uint16_t> undefWordThresh{this, "undefWordThresh", kRows};
    NvScalarArr<std::uint8_t> undefByteThresh{this, "undefByteThresh", kRows};

private:
    // Applies f to every array item in stored order (all of them have four rows).
    template <typename Self, typename F>
    static void forEachArray(Self& self, F&& f);
};

} // namespace tolm
