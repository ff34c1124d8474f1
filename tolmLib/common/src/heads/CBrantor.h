#pragma once
// Brantor heads (5544 jets, grey-scale): the head carries its own FPGA with heaters, waveform, norm, Y-norm,
// pattern and offset memories and an SPI flash holding the FPGA images and the calibration image. Everything
// is reached through the board's head-memory access; much of it depends on the head FPGA version.

#include "heads/CHead.h"

#include <vector>

namespace tolm {

// The head FPGA version as register 0x80010 reports it: major in bits 16-31, minor in bits 8-15.
struct HeadFpgaVersion {
    std::uint32_t raw = 0;
    std::uint32_t major() const { return raw >> 16; }
    std::uint32_t minor() const { return (raw >> 8) & 0xFF; }
    bool atLeast(std::uint32_t a, std::uint32_t b) const { return major() > a || (major() == a && minor() >= b); }
};

class CBrantor : public CHead {
public:
    explicit CBrantor(CTolm* board);
    ~CBrantor() override;

    TolmStatus applyHeadDefaults() override;
    std::int32_t isGrayscaleMode() const override;

    // ---- head memory: the SPI flash behind word 0xC00000 ----
    // Erases the flash sector at `address` (a head word address).
    TolmStatus eraseHeadNvramSector(std::uint32_t address);
    // Writes bytes two per flash word from flash word `offset`, erasing every sector the write enters first.
    TolmStatus writeHeadNvram(const std::uint8_t* data, std::uint32_t offset, std::int32_t count) override;
    TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t offset, std::int32_t count) override;
    TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;
    TolmStatus writeHeadHcd(const std::uint8_t* data, std::int32_t offset, std::uint32_t count) override;

    // ---- calibration into the hardware ----
    // Every step runs; the first failure is the result.
    void loadHcdSteps(FirstFailure& keep) override;
    // Formats the active waveform (grey-scale: waveforms 0 and 1 back to back) into the head's waveform memory
    // and the board's wave generator. A pulse too long for the tables is refused whole.
    TolmStatus loadHcdWaveformData(std::int32_t waveIndex) override;
    // Norm memory: two 9-bit entries per jet (norm value and jet value); the values only count for grey-scale
    // heads before FPGA 4.0, other heads take them from the decoded waveforms.
    TolmStatus loadNormValues(std::int32_t count, const std::int8_t* values) override;
    TolmStatus loadHcdNormVals(std::int32_t waveIndex) override;
    // Y shift code of every jet from the Y delays of the waveform that fires it (the argument is not used).
    TolmStatus loadHcdYNormVals(std::int32_t waveIndex) override;
    TolmStatus loadPatternRamVals(std::int32_t count, const std::uint32_t* values) override;
    // Reads `count` values; the others keep theirs.
    TolmStatus loadOffsetRamVals(std::int32_t count, const std::uint32_t* values) override;
    TolmStatus getPatternRamVals(std::int32_t count, std::uint32_t* values) override;
    TolmStatus getOffsetRamVals(std::int32_t count, std::uint32_t* values) override;
    TolmStatus setJetDropSize(std::int32_t count, const std::uint32_t* sizes) override;
    TolmStatus getJetDropSize(std::int32_t count, std::uint32_t* sizes) override;
    TolmStatus setUpperArrayDropSize(std::int32_t size) override;
    TolmStatus setLowerArrayDropSize(std::int32_t size) override;
    // The stored pattern and offset memories into the head.
    TolmStatus loadPatternRamHcd();
    TolmStatus loadOffsetRamHcd();
    // Wave calibration from the head's own measuring block, then the bias calibration.
    TolmStatus doWaveCal() override;
    // Checks the waveform bias at five points: 0, -10 (hardware cannot calibrate) or tolmBiasVoltageShort.
    TolmStatus calibrateBias();
    TolmStatus setWaveformBias(float volts) override;
    TolmStatus updateHwWaveformBias(bool quiet) override;
    TolmStatus applyHcdWaveCal() override;
    // Writes the dummy-jet block (11 words): 64 while measuring, 0 afterwards.
    TolmStatus setDummyJets(std::int32_t value);
    // The trapezoid test pulse into the head's waveform memory and the board's wave generator.
    TolmStatus hdEncodeTrapezoid(std::uint32_t* out, float vpp1, float vpp2, float riseVpp, float holdVpp, float vss1,
                                 float vss2, float riseVss, float holdVss);

    // ---- head FPGA flash ----
    // Writes an FPGA image file into the flash (golden 1: the fall-back copy, 0: the working copy) and verifies
    // it. Every refusal comes before anything is erased.
    TolmStatus flashFpga(const char* fileName, std::uint8_t golden) override;
    TolmStatus verifyFpga(const char* fileName, std::uint8_t golden) override;
    // Copies a whole flash sector (the destination is erased first).
    TolmStatus copyHeadFlashSector(std::uint32_t from, std::uint32_t to) override;

    // ---- heaters (index 0, any other index is heater 1), pressure, strobe, faults ----
    TolmStatus setThermalSetPoint(std::int32_t heater, float degrees) override;
    TolmStatus getHeaterTemp(std::int32_t heater, float* degrees) override;
    TolmStatus getHeaterSetpoint(std::int32_t heater, float* degrees) override;
    TolmStatus getPressureReadings(std::int32_t* p1, std::int32_t* p2) override;
    TolmStatus setStrobeLatency(std::int32_t mode) override;
    TolmStatus configNonFire(std::uint8_t enable1, std::uint8_t enable2, std::uint32_t value) override;
    TolmStatus clearLatchedFaults() override;

    // Formats a waveform into `out` (room for the wave-generator table and one word): 0, or -1 when a norm
    // region has no delays. `tooLong` (optional) tells whether the pulse filled the table before it ended.
    int formatWaveformForHW(const NvWave46* wave, std::uint32_t* out, std::int32_t* count, bool* tooLong = nullptr);

    // The head FPGA version; a failed read counts as 0.0, the oldest rules.
    HeadFpgaVersion headFpgaVersion(const char* caller) const;

    std::int32_t waveGenTableWords() const { return waveGenWords; }
    std::int32_t waveRamTableWords() const { return waveRamWords; }
    // The printer variables' feature version of the decoded calibration.
    std::uint8_t featureVersion() const;

    static constexpr std::uint32_t kFlashWindow = 0xC00000;
    static constexpr std::uint32_t kSectorWords = 32768;

protected:
    struct Measurement {
        float volts = 0;         // converter reading
        std::int32_t status = 0; // 0 cannot calibrate, negative uncalibrated, positive calibrated
        std::int32_t refDac = 0;
    };
    Measurement readMeasuringBlock();
    // Whether two flash sectors read back alike.
    bool sectorsEqual(std::uint32_t a, std::uint32_t b);
    void writeBiasRegister(float volts, const char* caller);
    bool waveCalAttempted() const { return (waveCalState & 1) != 0; }
    void markWaveCalAttempted() { waveCalState |= 1; }

    // Jets of the two rows in the order the head numbers them: column by column, row 2 before row 1. Calls
    // visit(k, row) for jets k = 0 .. jetCount - 1.
    template <class Visit>
    void walkJets(Visit visit) const;
    TolmStatus setArrayDropSize(std::int32_t size, int row, const char* caller);
    // Writes words to a head memory with wave firing held off: the write's status.
    TolmStatus writeHeadMemory(std::uint32_t address, const std::vector<std::uint32_t>& words, const char* caller);

    std::int32_t waveGenWords = 2048;
    std::int32_t waveRamWords = 1024;
    std::int32_t waveGenBytes = 8192;
    std::vector<std::uint32_t> waveRam;
    std::vector<std::uint32_t> waveGen;
    std::vector<std::uint32_t> jetDropSize;
    std::uint8_t goldenFlashed = 0;
    std::uint8_t biasFault = 1;
};

} // namespace tolm
