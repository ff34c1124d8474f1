#pragma once
// The abstract head a board owns. It keeps what every family shares (the board, the jet count, the shadow copy
// of the calibration image and whether it decoded, the active waveform and its converted wave-generator table,
// the wave-calibration factors) and declares the operations through which the exports, the board and the print
// bars drive a head. Families implement the hardware operations; an operation a family lacks answers
// tolmNotApplicable.

#include "board/BoardHead.h"
#include "headNv/models/HeadMiscInfo.h"
#include "heads/HeadImagePath.h"
#include "heads/HeadNvPort.h"
#include "tolmapi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolm {

class CHeadNv;
class CTolm;
class NvWave46;

// A sequence of steps that all run: the first failure is what the caller hears, so hardware left half set up
// is not reported as ready.
class FirstFailure {
public:
    void operator()(TolmStatus status)
    {
        if (status_ == tolmSuccess)
            status_ = status;
    }
    TolmStatus status() const { return status_; }

private:
    TolmStatus status_ = tolmSuccess;
};

class CHead : public BoardHead {
public:
    static constexpr std::int32_t kMaxKnots = 255;
    static constexpr std::size_t kWaveBufWords = 8192;

    explicit CHead(CTolm* board);
    ~CHead() override;
    CHead(const CHead&) = delete;
    CHead& operator=(const CHead&) = delete;

    // ---- identity ----
    virtual CTolm* getBoard() const { return board; }
    std::int32_t getNumJets() const override { return jetCount; }
    virtual TolmStatus applyHeadDefaults() { return tolmSuccess; }
    std::int32_t isGrayscaleMode() const override { return grayscaleFlag; }

    // ---- head memory ----
    virtual TolmStatus writeHeadNvram(const std::uint8_t* data, std::uint32_t address, std::int32_t count) = 0;
    virtual TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) = 0;
    // Bytes of the calibration image stored in the head, from `offset`.
    virtual TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) = 0;
    virtual TolmStatus writeHeadHcd(const std::uint8_t* data, std::int32_t offset, std::uint32_t count) = 0;

    // ---- calibration into the hardware ----
    // Converts waveform waveIndex and writes it to the wave generator.
    virtual TolmStatus loadHcdWaveformData(std::int32_t waveIndex) = 0;
    // One norm value per jet into the head; count must equal the jet count.
    virtual TolmStatus loadNormValues(std::int32_t count, const std::int8_t* values) = 0;
    // Waveform, set points, norms and Y norms of the decoded calibration into the head: every step of the
    // family's loadHcdSteps runs, and the first failure is the answer. Nothing is loaded while the
    // skipHcdHwUpdate override is set (tolmFailure).
    virtual TolmStatus loadHcdToHead();
    virtual TolmStatus loadHcdNormVals(std::int32_t waveIndex) = 0;
    virtual TolmStatus loadHcdYNormVals(std::int32_t waveIndex) = 0;
    virtual TolmStatus loadPatternRamVals(std::int32_t, const std::uint32_t*) { return tolmNotApplicable; }
    virtual TolmStatus loadOffsetRamVals(std::int32_t, const std::uint32_t*) { return tolmNotApplicable; }
    virtual TolmStatus getPatternRamVals(std::int32_t, std::uint32_t*) { return tolmNotApplicable; }
    virtual TolmStatus getOffsetRamVals(std::int32_t, std::uint32_t*) { return tolmNotApplicable; }

    // ---- head FPGA flash (golden 1: golden image, 0: working image) ----
    virtual TolmStatus flashFpga(const char* fileName, std::uint8_t golden) = 0;
    virtual TolmStatus verifyFpga(const char* fileName, std::uint8_t golden) = 0;
    virtual TolmStatus copyHeadFlashSector(std::uint32_t from, std::uint32_t to) = 0;

    // ---- heaters, thermistors, ink (heater indexes from 0) ----
    virtual TolmStatus setThermalSetPoint(std::int32_t, float) { return tolmNotApplicable; }
    virtual TolmStatus getHeaterTemp(std::int32_t heater, float* degrees) = 0;
    virtual TolmStatus getHeaterSetpoint(std::int32_t heater, float* degrees) = 0;
    virtual TolmStatus setTempAnalogOutputs(const float*) { return tolmNotApplicable; }
    virtual TolmStatus getTempAnalogOutputs(float*) { return tolmNotApplicable; }
    virtual TolmStatus setThermistorType(std::int32_t, const ThermistorTypeRecord*) { return tolmNotApplicable; }
    virtual TolmStatus getThermistorType(std::int32_t, ThermistorTypeRecord*) { return tolmNotApplicable; }
    virtual TolmStatus setInkLevelSenseConfig(const InkLevelSenseConfig*) { return tolmNotApplicable; }
    virtual TolmStatus getInkLevelSenseConfig(InkLevelSenseConfig*) { return tolmNotApplicable; }
    virtual TolmStatus getInkLevels(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*)
    {
        return tolmNotApplicable;
    }
    virtual TolmStatus getPressureReadings(std::int32_t*, std::int32_t*) { return tolmNotApplicable; }

    // ---- waveforms (indexes from 0; an index outside the model's waveforms gives -1 with its message) ----
    virtual std::int32_t getActiveWaveform() const { return activeWaveform; }
    // Moves the reference knot by delta volts (at most to 50 V: tolmWaveformClipped) and scales every SCALE knot
    // with it. A reference knot at 0 V, a delta that is not a number or one taking the reference knot to 0 V or
    // below changes nothing and gives tolmFailure.
    virtual TolmStatus adjustWaveformVoltage(std::int32_t waveIndex, float delta);
    // Reads a waveform text file (null: standard input) into the waveform; index "waveCnt" appends a copy of
    // waveform 0 first. Nothing of the target changes unless the whole file is valid.
    virtual TolmStatus loadWaveform(std::int32_t waveIndex, const char* fileName);
    // loadWaveform followed by the reload of the active waveform. A waveform the head cannot be sent goes back to
    // what it held (a failed load changes nothing) and the head is sent that again; the reload's status answers.
    TolmStatus loadWaveformAndReload(std::int32_t waveIndex, const char* fileName);
    // Writes the waveform as a waveform text file (null: standard output).
    virtual TolmStatus dumpWaveform(std::int32_t waveIndex, const char* fileName);
    virtual int wave_check(const NvWave46* wave);
    // Chooses the waveform the next reload sends; nothing is reloaded here.
    virtual TolmStatus setActiveWaveform(std::int32_t waveIndex);
    virtual TolmStatus setGrayscaleMode(std::uint32_t mode);
    virtual std::uint32_t getGrayscaleMode();
    // Replaces the waveform's knots by a 255-knot exchange record that passes wave_check; a record whose first
    // knot has time 0 empties the waveform.
    virtual TolmStatus setWaveformV2(std::int32_t waveIndex, const WaveformKnot* record);
    virtual TolmStatus getWaveformV2(std::int32_t waveIndex, WaveformKnot* record);
    // Fires the head at freqHz with all-zero image data (what wave calibration measures).
    virtual TolmStatus autofireDummyJets(float freqHz);
    virtual std::int32_t waveformMaxKnotCount() const { return kMaxKnots; }
    virtual TolmStatus setStrobeLatency(std::int32_t) { return tolmNotApplicable; }
    virtual TolmStatus setWaveformBias(float) { return tolmNotApplicable; }
    virtual TolmStatus updateHwWaveformBias(bool) { return tolmNotApplicable; }
    virtual TolmStatus doWaveCal() { return tolmNotApplicable; }
    virtual TolmStatus applyHcdWaveCal() { return tolmNotApplicable; }
    virtual void getWaveCalFactors(float* vpp, float* vss) const;
    virtual void setWaveCalFactors(float vpp, float vss);

    // ---- drop sizes and head faults (grey-scale heads) ----
    virtual TolmStatus setJetDropSize(std::int32_t, const std::uint32_t*) { return tolmNotApplicable; }
    virtual TolmStatus getJetDropSize(std::int32_t, std::uint32_t*) { return tolmNotApplicable; }
    virtual TolmStatus setUpperArrayDropSize(std::int32_t) { return tolmNotApplicable; }
    virtual TolmStatus setLowerArrayDropSize(std::int32_t) { return tolmNotApplicable; }
    virtual TolmStatus configNonFire(std::uint8_t, std::uint8_t, std::uint32_t) { return tolmNotApplicable; }
    TolmStatus clearLatchedFaults() override { return tolmNotApplicable; }

    // ---- calibration data: the shadow copy of the head's image ----
    // Decodes an image into the shadow copy: 0, or tolmHeadInitNotComplete with the head marked undecoded. The
    // image announces its own length; bytes past it are ignored and an image shorter than that is refused.
    virtual TolmStatus decodeShadowHcd(std::span<const std::uint8_t> image);
    // The image of the shadow copy while it holds a whole decoded one, else empty.
    std::vector<std::uint8_t> shadowImage();
    // Reads the image from the head, decodes it and loads it into the hardware; force reads even when the
    // skipHcdRead override is set.
    virtual TolmStatus loadShadowHcdFromHead(bool force);
    // The image as stored in the head; the buffer is the model's own until the next read or encode.
    virtual TolmStatus readHeadHcdImage(const std::uint8_t** image, std::uint32_t* size);
    // The shadow copy as an image to store; the buffer is the model's own until the next read or encode.
    virtual TolmStatus encodeShadowHcd(const std::uint8_t** image, std::uint32_t* size);
    virtual TolmStatus getHcdMiscInfo(HeadMiscInfo* info, const char* caller);
    // Prints one section of the shadow copy ("head", "wave1".."wave4", "thermals", "ink", "power",
    // "reserved"), or all of it.
    virtual TolmStatus showHeadHcd(const char* section);
    // The stored heater set point of a waveform, degrees C.
    virtual TolmStatus getThermalSetpoint(std::int32_t waveIndex, std::int32_t heater, float* degrees);
    virtual TolmStatus setHeaterSetpoint(std::int32_t waveIndex, std::int32_t heater, float degrees);
    virtual TolmStatus getWaveformCount(std::uint32_t* count);
    // Norm set 1 selects "jetNorm", any other set "jetNorm2". count must be the model's jet count; the values
    // moved are bounded by both jet counts, so a buffer of count entries is never overrun.
    virtual TolmStatus getNormVals(std::int32_t waveIndex, std::int32_t count, std::uint8_t* list, std::uint32_t set);
    virtual TolmStatus loadNormVals(std::int32_t waveIndex, std::int32_t count, const std::uint8_t* list,
                                    std::uint32_t set);
    // One norm value of a jet (from 1), stored as loadNormVals stores a whole set.
    virtual TolmStatus setJetNorm(std::int32_t waveIndex, std::int32_t jet, std::int32_t value, std::uint32_t set);
    // The 32 bits of "iniVer", a float.
    virtual TolmStatus getMfgCode(std::uint32_t* code);
    // Stores "iniVer", the value getMfgCode hands out.
    virtual TolmStatus setHcdFloatParam(float value);
    // Voltage of the waveform's reference knot.
    virtual TolmStatus getWaveformVref(std::int32_t waveIndex, float* volts);
    // The waveform's firing frequency; it can be stored before the image is decoded.
    virtual TolmStatus setFireRate(std::int32_t waveIndex, std::uint32_t hz);
    virtual TolmStatus getFireRate(std::int32_t waveIndex, std::uint32_t* hz);
    // Encodes the shadow copy and writes it to the head's memory.
    virtual TolmStatus writeShadowHcdToHead();
    // Row spacing ("jetYoffsets"), micrometres; count must be the image's row count.
    virtual TolmStatus setRowSpacingList(std::int32_t count, const std::int32_t* list);
    // Y delays of a waveform; count must be the image's jet count. The active waveform's delays are reloaded.
    virtual TolmStatus loadYdelays(std::int32_t waveIndex, std::int32_t count, const std::uint8_t* list);
    virtual TolmStatus setJetYdelay(std::int32_t waveIndex, std::int32_t jet, std::int32_t delay);
    // Masks every jet whose entry is 1 or more, on top of the reference mask unless clear; the board's autofire
    // pattern follows.
    virtual TolmStatus loadJetMaskList(std::int32_t count, const std::int32_t* list, bool clear);
    // Masks a jet (from 1) for a mask of 1 or more; a mask below 1 unmasks it only when force is set.
    virtual TolmStatus setJetMask(std::int32_t jet, std::int32_t mask, bool force);
    virtual TolmStatus getHcdHeaterNames(std::uint32_t* count, const char* const** names);
    virtual TolmStatus setHcdMiscInfo(HeadMiscInfo* info);
    virtual bool isHcdDecoded() const { return decoded; }

    // ---- placement on a print bar ----
    virtual bool getReverseMounted() const { return reverseMounted; }
    virtual void setReverseMounted(bool reverse) { reverseMounted = reverse; }
    virtual void setIgnoreYdelays(std::int32_t flag) { ignoreYdelays = flag; }

    // Calibration lists the image path reads.
    // Columns (from 1) of a jet row that hold no jet, ascending and ended by a value above every column;
    // null when the row has a jet in every column.
    virtual TolmStatus getHcdJetMap(int jetRow, const std::uint32_t** list);
    // Physical rows (from 1) in the order the image columns cycle through them.
    virtual TolmStatus getHcdRowOrder(int* length, const std::int32_t** list);
    virtual TolmStatus getHcdRowSpacingList(int count, std::int32_t* list);
    virtual TolmStatus getYdelays(int waveIndex, int count, std::uint8_t* list);
    virtual TolmStatus getJetWfmMap(std::int32_t* map);
    virtual TolmStatus getHcdJetMaskList(int count, std::int32_t* list);

    HeadImagePath& imagePath() { return imagePath_; }
    // The board's transfer has ended: the head gives its print bar's images back.
    void transferEnded() override { imagePath_.releasePrintBarImages(); }

    std::int32_t familyCode = -1;

    // The memory model holding the shadow copy.
    CHeadNv& model() const { return *nv; }

protected:
    // The family's steps of loadHcdToHead, each status handed to `keep`.
    virtual void loadHcdSteps(FirstFailure&) {}
    // What the calibration operations read from the shadow copy.
    std::int32_t calibrationWaveCount() const;
    std::int32_t calibrationJetCount() const;
    // Waveform waveIndex of the shadow copy, or null when the index is not below "waveCnt" or the model holds
    // no waveform there.
    NvWave46* calibrationWave(std::int32_t waveIndex) const;
    // Norm values a call may move: the caller's count, bounded by the head's and the model's jet counts.
    std::int32_t normValueCount(std::int32_t count) const;
    // Waveform waveIndex, or null with "invalid waveform" (index outside "waveCnt") or "NULL waveform" printed.
    NvWave46* waveformOrMessage(std::int32_t waveIndex) const;
    // A copy of waveform 0 after the last one; false when the model has no room or nothing to copy.
    bool appendWaveform();
    // A waveform of this head's model copied whole, for putting back.
    std::unique_ptr<NvWave46> waveformCopy(const NvWave46& wave) const;
    // The reloads after a jet mask change: the grey-scale family's norm memories, then every family's autofire
    // pattern.
    void reloadJetMask();

    // ---- identity ----
    std::int32_t jetCount = 0;
    CTolm* board;
    std::int32_t grayscaleFlag = 0;

    // ---- calibration ----
    // Made by the family constructor.
    std::unique_ptr<CHeadNv> nv;
    HeadNvPort nvPort{*this};
    bool decoded = false;

    // ---- waveform and wave generator ----
    std::int32_t minWaveClocks = 0;
    std::int32_t waveBufCapacity = 0;
    std::int32_t activeWaveform = 0;
    std::int32_t ignoreYdelays = 0;
    float waveCalFactorVpp = 1.0F;
    float waveCalFactorVss = 1.0F;
    std::uint8_t waveCalState = 0;
    std::array<std::uint32_t, kWaveBufWords> waveBuf{};

    // ---- print bar placement ----
    bool reverseMounted = false;

private:
    HeadImagePath imagePath_{*this};
};

// The head a board carries, or null (no board, or a board without a head). Every head a board owns is made
// by this floor's factory, so it is a CHead.
CHead* headOf(const CTolm* board);

} // namespace tolm
