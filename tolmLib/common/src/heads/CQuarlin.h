#pragma once
// Quarlin heads (880 jets). The board does most of the work: its signal processor regulates the heaters, its
// wave generator fires the waveform, and norm values are shifted into the head through the board's image
// buffer. Head memory holds one byte in the low byte of each word; the calibration image starts at word 2048.

#include "heads/CHead.h"

#include <span>
#include <vector>

namespace tolm {

class NvThermalRs46;
class NvWave46;

class CQuarlin : public CHead {
public:
    explicit CQuarlin(CTolm* board);
    ~CQuarlin() override;

    TolmStatus writeHeadNvram(const std::uint8_t* data, std::uint32_t address, std::int32_t count) override;
    TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) override;
    TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;
    TolmStatus writeHeadHcd(const std::uint8_t* data, std::int32_t offset, std::uint32_t count) override;

    TolmStatus loadHcdWaveformData(std::int32_t waveIndex) override;
    TolmStatus loadNormValues(std::int32_t count, const std::int8_t* values) override;
    void loadHcdSteps(FirstFailure& keep) override;
    TolmStatus loadHcdNormVals(std::int32_t waveIndex) override;
    TolmStatus loadHcdYNormVals(std::int32_t) override { return tolmSuccess; }
    TolmStatus flashFpga(const char*, std::uint8_t) override { return tolmSuccess; }
    TolmStatus verifyFpga(const char*, std::uint8_t) override { return tolmSuccess; }
    TolmStatus copyHeadFlashSector(std::uint32_t, std::uint32_t) override { return tolmSuccess; }
    TolmStatus applyHcdWaveCal() override { return tolmSuccess; }

    TolmStatus setThermalSetPoint(std::int32_t heater, float degrees) override;
    TolmStatus getHeaterTemp(std::int32_t heater, float* degrees) override;
    TolmStatus getHeaterSetpoint(std::int32_t heater, float* degrees) override;
    TolmStatus setTempAnalogOutputs(const float* values) override;
    TolmStatus getTempAnalogOutputs(float* values) override;
    // A heater without a thermistor table (none on the head, or regulated by a curve) gives tolmFailure.
    TolmStatus setThermistorType(std::int32_t heater, const ThermistorTypeRecord* record) override;
    TolmStatus getThermistorType(std::int32_t heater, ThermistorTypeRecord* record) override;
    // Stores the table and parameters of the ink-level sense and provisions the processor with them.
    TolmStatus setInkLevelSenseConfig(const InkLevelSenseConfig* config) override;
    TolmStatus getInkLevelSenseConfig(InkLevelSenseConfig* config) override;
    TolmStatus getInkLevels(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d) override;

    // Converts a waveform of the memory model into the wave-generator table of this head: 0, or -1 with its
    // message.
    int convert_wave(const NvWave46& wave, std::uint32_t* out, std::int32_t* count) const;
    // Marks the serial control bits of a converted table and writes it to the board's wave generator with
    // wave firing held off: the write's status, or -1 when the table is empty, too long or badly clocked.
    TolmStatus sendWave(std::span<std::uint32_t> table);
    // The model's two temperature lookup tables into the board's signal processor.
    TolmStatus loadTempLkupTables();
    // The ink-level sense's expected-reading table and set points into the signal processor.
    virtual TolmStatus provisionInkLevelSense();
    // Provisioning from one thermistor table and its five parameters.
    TolmStatus provisionInkLevelSenseFrom(NvThermalRs46& table);

    // Converts an eight-knot trapezoid test pulse (levels in volts, times in seconds) into `out` (8192 words of
    // scratch) and writes it to the head's waveform memory and the board's wave generator: the generator
    // write's status, or the conversion's failure.
    TolmStatus hdEncodeTrapezoid(std::uint32_t* out, float vpp1, float vpp2, float riseVpp, float holdVpp, float vss1,
                                 float vss2, float riseVss, float holdVss);
    // Measures the drive amplifier with the test pulse and sets the wave-calibration factors: 0, or
    // tolmWaveCalFailure with both factors 1.0. A decoded head then takes its calibration again.
    TolmStatus doWaveCal() override;

    static constexpr std::uint32_t kHcdBaseWord = 2048;

protected:
    // The model's ink-level-sense table (the one its defaults fill), or null while the model keeps none.
    NvThermalRs46* inkSenseTable() const;
    // The thermistor table of the heater's control channel, or null with the reason printed.
    NvThermalRs46* heaterThermistorTable(std::int32_t heater) const;
    // Processor units of one step of the sense table's resolution parameter.
    virtual float inkSenseResolutionScale() const { return 4096.0F; }

protected:
    std::int32_t waveGenWords = 2048;
    std::int32_t waveRamWords = 1024;
    std::int32_t waveGenBytes = 8192;
    std::vector<std::uint32_t> waveRam;
    std::vector<std::uint32_t> waveGen;
};

} // namespace tolm
