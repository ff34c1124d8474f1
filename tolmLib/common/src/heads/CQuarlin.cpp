/*
 * Drives the head through board registers and through the head's own memory, with the decoded
 * calibration model as the source of what is loaded. The constructor attaches that model but
 * leaves decoded false, and the loaders for waveforms, norm values and temperature tables fail
 * until it is set. loadHcdSteps runs the full load for the active waveform: the converted waveform
 * goes to the wave table, the norm values are shifted into the head through the pattern table, and
 * the temperature and ink sense tables follow. The heater and ink calls at the end work directly
 * on registers and need no decoded image.
 */
#include "heads/CQuarlin.h"

#include "board/CTolm.h"
#include "board/HeadReadings.h"
#include "clock/Clock.h"
#include "heads/BoardFiring.h"
#include "heads/HeadOverrides.h"
#include "heads/QuarlinWaveEncoder.h"
#include "headNv/models/CQuarlinNv.h"
#include "headNv/sections/NvThermalRs46.h"
#include "headNv/sections/NvWave46.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <new>

namespace tolm {

namespace {
// Board registers only the Quarlin family drives.
namespace qreg {
// Indexed by heater number. The same index in this and the next three arrays belongs to one
// heater, but the addresses do not ascend with the index, so they cannot be computed from the
// first one.
constexpr std::array<std::uint32_t, 3> kSetPoint{0x48290, 0x48210, 0x48250};
constexpr std::array<std::uint32_t, 3> kTemperature{0x48294, 0x48214, 0x48254};
constexpr std::array<std::uint32_t, 3> kAnalogValue{0x482A8, 0x48228, 0x48268};
constexpr std::array<std::uint32_t, 3> kAnalogScale{0x482AC, 0x4822C, 0x4826C};
constexpr std::array<std::uint32_t, 4> kInkLevel{0x48300, 0x48340, 0x48380, 0x483C0};
constexpr std::uint32_t kLeftLookupTable = 0x48520;
constexpr std::uint32_t kReservoirLookupTable = 0x48640;
constexpr std::uint32_t kInkSenseSetPoint = 0x482E8;
constexpr std::uint32_t kInkSenseCentre = 0x482D8;
constexpr std::uint32_t kInkSenseResolution = 0x482EC;
constexpr std::uint32_t kInkSenseTable = 0x48760;
} // namespace qreg

constexpr std::uint32_t kSetPointChanged = 11;
constexpr std::uint32_t kNormShiftWaveControl = 0x4013;
constexpr std::uint32_t kDotClockPulse = 128;
// Used in both directions: the register holds this constant divided by the scale, and reading
// divides it by the register again.
constexpr float kAnalogScaleCounts = 204722.0F;
constexpr int kHeaters = 3;

// One comparison covers both ends, because a negative number becomes a very large unsigned one: -1
// turns into 4294967295. Calls that index the register arrays with a caller's heater number check
// it here first.
bool validHeater(std::int32_t heater)
{
    return static_cast<std::uint32_t>(heater) < static_cast<std::uint32_t>(kHeaters);
}
} // namespace

CQuarlin::CQuarlin(CTolm* owner) : CHead(owner)
{
    familyCode = kHeadQuarlin;
    // loadNormValues accepts exactly this many values, and loadHcdNormVals refuses a calibration
    // image whose jet count differs.
    jetCount = 880;
    decoded = false;
    // A failed allocation is printed and not passed on, so the object is still constructed, with
    // that array left empty.
    try {
        waveRam.resize(static_cast<std::size_t>(waveRamWords));
    } catch (const std::bad_alloc&) {
        std::printf("Error allocating memory for WaveRAM array\n");
    }
    try {
        waveGen.resize(static_cast<std::size_t>(waveGenWords));
    } catch (const std::bad_alloc&) {
        std::printf("Error allocating memory for wave gen array\n");
    }
    nv = std::make_unique<CQuarlinNv>();
    minWaveClocks = 233;
    waveBufCapacity = 8192;
    // The strobe fires one dot clock after the camera trigger on these heads.
    board->cameraStrobe.strobeLatency = 1;
    // The register takes the latency less one, so a latency of 1 is written as 0. It has to agree
    // with the strobeLatency value set just above.
    const std::uint32_t latencyMinusOne = 0;
    board->writeRegs(reg::kStrobeLatency, &latencyMinusOne, 1, "CTolm::setStrobeLatency");
}

CQuarlin::~CQuarlin() = default;

// ---- head memory ----

TolmStatus CQuarlin::writeHeadNvram(const std::uint8_t* data, std::uint32_t address, std::int32_t count)
{
    // A null pointer is accepted only together with a count of 0.
    if (count < 0 || (count > 0 && !data))
        return tolmFailure;
    std::vector<std::uint32_t> words;
    try {
        // Head memory is exchanged as one byte per 32-bit word, so each byte is widened first and
        // the count passed on is a count of words as well as bytes.
        words.assign(data, data + count);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // The board's own status is printed and then reduced to tolmFailure, so callers see only
    // success, failure or a memory error.
    if (TolmStatus status = board->writeHead(address, words.data(), static_cast<std::uint32_t>(count),
                                             "CQuarlin::writeHeadNvram")) {
        std::printf("Error return from writeHead() %d\n", status);
        return tolmFailure;
    }
    return tolmSuccess;
}

TolmStatus CQuarlin::readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count)
{
    if (count < 0 || (count > 0 && !buffer))
        return tolmFailure;
    std::vector<std::uint32_t> words;
    try {
        words.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (TolmStatus status = board->readHead(address, words.data(), count, "CQuarlin::readHeadNvram")) {
        std::printf("Error return from readHead() %d\n", status);
        return tolmFailure;
    }
    // Only the low eight bits of each word are data. The copy comes after the status check, so a
    // failed read leaves the caller's buffer untouched.
    for (std::size_t i = 0; i < words.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(words[i]);
    return tolmSuccess;
}

// The offset counts from the start of the calibration image, not of head memory. writeHeadHcd adds
// the same base, so an image written at one offset is read back at that offset.
TolmStatus CQuarlin::readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count)
{
    return readHeadNvram(buffer, static_cast<std::uint32_t>(offset) + kHcdBaseWord, static_cast<std::int32_t>(count));
}

TolmStatus CQuarlin::writeHeadHcd(const std::uint8_t* data, std::int32_t offset, std::uint32_t count)
{
    std::printf("CQuarlin::writeHeadHcd.................. %d %u\n", offset, count);
    return writeHeadNvram(data, static_cast<std::uint32_t>(offset) + kHcdBaseWord, static_cast<std::int32_t>(count));
}

// ---- calibration into the hardware ----

int CQuarlin::convert_wave(const NvWave46& wave, std::uint32_t* out, std::int32_t* count) const
{
    std::int32_t made = 0;
    const WaveEncoding encoding{waveCalFactorVpp, waveCalFactorVss, waveBufCapacity, minWaveClocks};
    // The converter is told that the output has room for kWaveBufWords words, so out must point to
    // at least that many. The count is set even when the conversion reports an error.
    const int result = convertWave(waveShapeOf(wave), encoding, {out, kWaveBufWords}, made);
    *count = made;
    return result;
}

// Checks the table, marks it and writes it to the wave generator. The caller's table is changed in
// place by the marking, which is why the span is not const.
TolmStatus CQuarlin::sendWave(std::span<std::uint32_t> table)
{
    if (table.empty()) {
        std::printf("\n###  head::send_wave error - no converted waveform.  ###\n\n");
        return tolmFailure;
    }
    if (table.size() > static_cast<std::size_t>(waveBufCapacity)) {
        std::printf("\n###  head::send_wave error - waveform length is more than the array size.  ###\n\n");
        return tolmFailure;
    }
    // Marking comes before wave fire is disabled, so a table refused here leaves the firing state
    // alone.
    if (markSerialControl(table, minWaveClocks) != 0)
        return tolmFailure;
    // Firing stays off while the table is being replaced and is restored before the status is
    // returned, so a failed write does not leave it disabled.
    board->disableWaveFire();
    const TolmStatus status = board->writeRegs(reg::kWaveTable, table.data(), static_cast<std::int32_t>(table.size()),
                                               "CQuarlin::loadHcdWaveformData");
    restoreWaveFire(*board);
    return status;
}

TolmStatus CQuarlin::loadHcdWaveformData(std::int32_t waveIndex)
{
    if (!decoded || waveIndex < 0 || waveIndex >= calibrationWaveCount())
        return tolmFailure;
    // An index the header counts but the model holds no waveform for has nothing to convert.
    const NvWave46* wave = calibrationWave(waveIndex);
    if (!wave)
        return tolmFailure;
    // If the conversion produces nothing, this stays 0 and sendWave gets an empty table, which it
    // refuses.
    std::int32_t count = 0;
    if (convert_wave(*wave, waveBuf.data(), &count) != 0)
        std::printf("Error converting waveform information to hardware format.\n");
    return sendWave({waveBuf.data(), static_cast<std::size_t>(count)});
}

// Sends one signed value per jet into the head. There is no direct path: the values are placed in
// the pattern table, clocked out from there, and the registers changed on the way are then set
// back.
TolmStatus CQuarlin::loadNormValues(std::int32_t count, const std::int8_t* values)
{
    static constexpr const char* kCaller = "CQuarlin::loadNormValues";
    if (count != jetCount || !values) {
        std::printf("Error load norm values: the number of values is wrong for this head\n");
        return tolmFailure;
    }
    std::vector<std::uint32_t> words;
    try {
        words.resize(static_cast<std::size_t>(jetCount));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // Going through a signed 32-bit value extends the sign, so -1 becomes 0xFFFFFFFF and not
    // 0x000000FF.
    for (std::size_t j = 0; j < words.size(); ++j)
        words[j] = static_cast<std::uint32_t>(static_cast<std::int32_t>(values[j]));

    auto read = [&](std::uint32_t address) {
        std::uint32_t value = 0;
        board->readRegs(address, &value, 1, kCaller);
        return value;
    };
    // The two helpers drop the register status, so the result of the load is that of the pattern
    // table write alone.
    auto write = [&](std::uint32_t address, std::uint32_t value) { board->writeRegs(address, &value, 1, kCaller); };
    auto& clock = wax::Clock::instance();

    // Every step runs whatever the one before it answered, so the saved registers are always put back.
    const std::uint32_t autofireCount = read(reg::kAutofireCount);
    const std::uint32_t dotClockAux = read(reg::kDotClockEnable);
    // Autofire count, dot clock and wave fire are taken down before the pattern table is
    // overwritten, since from then on it holds norm words and not a pattern to fire.
    write(reg::kAutofireCount, 0);
    write(reg::kDotClockEnable, 0);
    board->disableWaveFire();
    const std::uint32_t imageControl = read(reg::kImageDataControl);
    // Clears only the two lowest bits and keeps the rest. The full saved value is put back once
    // the shift is over.
    write(reg::kImageDataControl, imageControl & ~0x3u);
    const TolmStatus result = board->writeRegs(reg::kPatternTableLow, words.data(), jetCount, kCaller);
    write(reg::kHeadStatus, 128);
    write(reg::kWaveGenControl, 0);
    clock.sleepMs(1);
    write(reg::kWaveGenControl, kNormShiftWaveControl);
    // Saved and zeroed so that the pulses written in the loop below are the only ones requested
    // through this register during the shift.
    const std::uint32_t dotClockControl = read(reg::kDotClockControl);
    write(reg::kDotClockControl, 0);
    write(reg::kImageDataControl, 2);
    // Six dot-clock pulses shift the norm words into the head two bits at a time.
    for (std::uint32_t stepValue = 2; stepValue <= 12; stepValue += 2) {
        // The pattern control value selects the step and must be in place before its pulse. It
        // runs 2, 4, 6, 8, 10, 12, and each pulse gets a millisecond before the next step is
        // selected.
        write(reg::kPatternControl, stepValue);
        write(reg::kDotClockControl, kDotClockPulse);
        clock.sleepMs(1);
    }
    write(reg::kPatternControl, 0);
    write(reg::kDotClockControl, dotClockControl);
    write(reg::kImageDataControl, imageControl);
    words.clear();
    write(reg::kWaveGenControl, 0);
    restoreWaveFire(*board);
    // The pattern table still holds norm words at this point, so the pattern is reset before the
    // dot clock and the autofire count come back. Restoring those two first could fire from the
    // norm words.
    board->resetAutofirePattern(false);
    write(reg::kDotClockEnable, dotClockAux);
    write(reg::kAutofireCount, autofireCount);
    return result;
}

TolmStatus CQuarlin::loadHcdNormVals(std::int32_t waveIndex)
{
    // loadNormValues insists on jetCount values, so a calibration image for a different number of
    // jets is refused before anything is read from it.
    if (jetCount != calibrationJetCount())
        return tolmFailure;
    if (!decoded) {
        std::printf("Error in loadHcdNormVals.  No decode Hcd image available\n");
        return tolmFailure;
    }
    const NvWave46* wave = calibrationWave(waveIndex);
    if (!wave)
        return tolmFailure;
    std::vector<std::int8_t> values;
    try {
        values.resize(static_cast<std::size_t>(jetCount));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // The model's norm values are narrowed to signed bytes, so only -128 to 127 passes unchanged;
    // 130 would arrive as -126.
    for (std::int32_t j = 0; j < jetCount; ++j)
        values[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(
            wave->getJetNormValue(static_cast<std::uint32_t>(j), 1));
    return loadNormValues(jetCount, values.data());
}

// Each step runs even if an earlier one failed, because every call is made before its status
// reaches keep. Autofire is stopped and its pattern reset at the end, after everything has been
// loaded.
void CQuarlin::loadHcdSteps(FirstFailure& keep)
{
    const std::int32_t wave = getActiveWaveform();
    keep(loadHcdWaveformData(wave));
    keep(loadHcdNormVals(wave));
    keep(loadTempLkupTables());
    keep(provisionInkLevelSense());
    keep(board->autofireStop());
    keep(board->resetAutofirePattern(false));
}

TolmStatus CQuarlin::loadTempLkupTables()
{
    if (!decoded) {
        std::printf("Error in loadTempLkupTables.  No decoded Hcd image available\n");
        return tolmFailure;
    }
    // Both pointers start as null, so a model that supplies only one of the tables, or neither, is
    // reported as a failure before any register is written.
    const std::int32_t* left = nullptr;
    const std::int32_t* reservoir = nullptr;
    model().getTempLookupTables(&left, &reservoir);
    if (!left || !reservoir)
        return tolmFailure;
    static constexpr const char* kCaller = "CQuarlin::loadTempLkupTables";
    constexpr auto kEntries = static_cast<std::int32_t>(CQuarlinNv::kLookupEntries);
    // The entries are signed, but the board takes unsigned words. The cast sends the same bits, so
    // negative entries arrive in two's complement.
    board->writeRegs(qreg::kLeftLookupTable, reinterpret_cast<const std::uint32_t*>(left), kEntries, kCaller);
    board->writeRegs(qreg::kReservoirLookupTable, reinterpret_cast<const std::uint32_t*>(reservoir), kEntries, kCaller);
    return tolmSuccess;
}

NvThermalRs46* CQuarlin::inkSenseTable() const
{
    // The cast gives null both for a model of another type and for no model at all, and
    // provisionInkLevelSense treats either as nothing to do.
    auto* family = dynamic_cast<CQuarlinNv*>(nv.get());
    return family ? &family->inkLevelSenseTable() : nullptr;
}

TolmStatus CQuarlin::provisionInkLevelSense()
{
    // A model without an ink-level-sense table has no parameters to provision.
    NvThermalRs46* table = inkSenseTable();
    return table ? provisionInkLevelSenseFrom(*table) : tolmSuccess;
}

// Builds a table of expected sensor readings around a centre temperature and writes it with the
// set point, centre and resolution. Everything is worked out before the first write.
TolmStatus CQuarlin::provisionInkLevelSenseFrom(NvThermalRs46& table)
{
    // Velden heads run this same code, so the family code picks the name given to the board calls.
    const char* kCaller = familyCode == kHeadVelden ? "CVelden::provisionInkLevelSense"
                                                    : "CQuarlin::provisionInkLevelSense";
    const auto& p = table.ilsParams;
    // A negative set point counts as 0 here, so the centre is then p[3] alone. That case returns
    // before the centre or the table is written.
    const float centre = std::max(p[2], 0.0F) + p[3];
    const float half = (512.0F / p[4]) * 0.5F;
    const float start = centre - half;
    // This is the full span divided by 64. With p[2] = 40, p[3] = 0 and p[4] = 8, half is 32,
    // start is 8 and the step is 1 degree.
    const float step = (half + centre - start) * 0.015625F;
    // Steinhart-Hart is the usual relation between a thermistor's resistance and its temperature.
    // Keep this call ahead of the tempToResistance calls in the loop.
    table.calcSteinhartHart();
    const auto pullup = static_cast<float>(table.pullupResistance.value);
    // 64 steps have 65 end points, so the table includes both ends of the span: 8 and 72 degrees
    // in the example above.
    std::array<std::uint32_t, 65> expected{};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const float temperature = static_cast<float>(i) * step + start;
        const float resistance = table.tempToResistance(temperature);
        const float q = (p[1] * 100.0F * pullup) / (resistance * p[0]);
        // Maps a ratio of 0 to 1 onto a signed 18-bit range. A ratio of 0.25 gives 65535.75 -
        // 131072, which is cut to -65536.
        const auto v = static_cast<std::int64_t>(static_cast<double>(q) / 100.0 * 262143.0 - 131072.0);
        // Negative values are kept as 18-bit two's complement, so -65536 becomes 0x30000. Anything
        // above the largest positive value is held at 0x1FFFF, where it would otherwise read as
        // negative.
        expected[i] = v < 0x20000 ? static_cast<std::uint32_t>(v) & 0x3FFFFu : 0x1FFFFu;
    }
    auto write = [&](std::uint32_t address, std::int32_t value) {
        const auto word = static_cast<std::uint32_t>(value);
        return board->writeRegs(address, &word, 1, kCaller);
    };
    // A negative sense set point switches the sense off; the table is then left as it is.
    if (p[2] < 0.0F)
        return write(qreg::kInkSenseSetPoint, -36700);
    // Every write runs; the first failure is the result, so a sense left half provisioned is not reported as set.
    FirstFailure keep;
    // Temperatures are written in steps of 1/512 degree, so 40 becomes 20480. Fractions of a step
    // are cut off here, whereas setThermalSetPoint rounds them.
    keep(write(qreg::kInkSenseSetPoint, static_cast<std::int32_t>(p[2] * 512.0F)));
    keep(write(qreg::kInkSenseCentre, static_cast<std::int32_t>(centre * 512.0F)));
    keep(write(qreg::kInkSenseResolution, static_cast<std::int32_t>(p[4] * inkSenseResolutionScale())));
    keep(board->writeRegs(qreg::kInkSenseTable, expected.data(), static_cast<std::int32_t>(expected.size()), kCaller));
    return keep.status();
}

// ---- heaters and ink ----

TolmStatus CQuarlin::setThermalSetPoint(std::int32_t heater, float degrees)
{
    if (!validHeater(heater))
        return tolmFailure;
    // Set points are written in steps of 1/512 degree: 45.3 gives 23193.6 and is stored as 23194.
    // Negative degrees go through a signed integer first, so -1 is written as 0xFFFFFE00.
    static constexpr const char* kCaller = "CQuarlin::setThermalSetPoint";
    // Halves go away from zero.
    const auto counts = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(degrees * 512.0F)));
    // The processor is told either way; a set point that did not reach it is not reported as set.
    const TolmStatus stored = board->writeRegs(qreg::kSetPoint[static_cast<std::size_t>(heater)], &counts, 1, kCaller);
    const TolmStatus told = board->writeRegs(reg::kAdcControl, &kSetPointChanged, 1, kCaller);
    // When both writes fail, the status of the set point write is the one reported.
    return stored != tolmSuccess ? stored : told;
}

TolmStatus CQuarlin::getHeaterTemp(std::int32_t heater, float* degrees)
{
    if (!validHeater(heater) || !degrees)
        return tolmFailure;
    std::uint32_t word = 0;
    // The caller's value is written only after a successful read, so on failure it keeps what it
    // held.
    if (TolmStatus status = board->readRegs(qreg::kTemperature[static_cast<std::size_t>(heater)], &word, 1,
                                            "CQuarlin::getHeaterTemp"))
        return status;
    *degrees = degreesFromReading(word);
    return tolmSuccess;
}

TolmStatus CQuarlin::getHeaterSetpoint(std::int32_t heater, float* degrees)
{
    if (!validHeater(heater) || !degrees)
        return tolmFailure;
    // Each heater's set point is read back from the register it was written to.
    std::uint32_t word = 0;
    if (TolmStatus status = board->readRegs(qreg::kSetPoint[static_cast<std::size_t>(heater)], &word, 1,
                                            "CQuarlin::getHeaterSetpoint"))
        return status;
    *degrees = degreesFromReading(word);
    return tolmSuccess;
}

TolmStatus CQuarlin::setTempAnalogOutputs(const float* values)
{
    if (!values)
        return tolmFailure;
    // The six values are pairs of output value and scale, one pair per heater. All scales are
    // checked before the first write, so a zero in the last pair leaves every register unchanged.
    for (int h = 0; h < kHeaters; ++h) {
        if (values[2 * h + 1] == 0.0F) {
            std::printf("CQuarlin::setTempAnalogOutputs: scale of heater %d is 0\n", h);
            return tolmFailure;
        }
    }
    static constexpr const char* kCaller = "CQuarlin::setTempAnalogOutputs";
    for (int h = 0; h < kHeaters; ++h) {
        // Values are cut to whole steps of 1/512: 1.5 is written as 768.
        const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(values[2 * h] * 512.0F));
        board->writeRegs(qreg::kAnalogValue[static_cast<std::size_t>(h)], &word, 1, kCaller);
    }
    for (int h = 0; h < kHeaters; ++h) {
        // The register holds the reciprocal of the scale, so a larger scale gives a smaller word:
        // 2.0 is written as 102361.
        const float counts = (1.0F / values[2 * h + 1]) * kAnalogScaleCounts;
        const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(counts));
        board->writeRegs(qreg::kAnalogScale[static_cast<std::size_t>(h)], &word, 1, kCaller);
    }
    return tolmSuccess;
}

TolmStatus CQuarlin::getTempAnalogOutputs(float* values)
{
    if (!values)
        return tolmFailure;
    static constexpr const char* kCaller = "CQuarlin::getTempAnalogOutputs";
    TolmStatus result = tolmSuccess;
    // A register that cannot be read leaves its entry in values as it was. The others are still
    // read, so a failure result can come with partly updated values.
    for (int h = 0; h < kHeaters; ++h) {
        std::uint32_t word = 0;
        if (board->readRegs(qreg::kAnalogValue[static_cast<std::size_t>(h)], &word, 1, kCaller) == tolmSuccess)
            values[2 * h] = degreesFromReading(word);
        else
            result = tolmFailure;
    }
    for (int h = 0; h < kHeaters; ++h) {
        std::uint32_t word = 0;
        if (board->readRegs(qreg::kAnalogScale[static_cast<std::size_t>(h)], &word, 1, kCaller) != tolmSuccess) {
            result = tolmFailure;
            continue;
        }
        const auto s = static_cast<std::int32_t>(word);
        // Undoes the reciprocal, so 102361 reads back as about 2.0. A register at 0 has no
        // reciprocal and is reported as a scale of 0.
        values[2 * h + 1] = s == 0 ? 0.0F : (1.0F / static_cast<float>(s)) * kAnalogScaleCounts;
    }
    return result;
}

TolmStatus CQuarlin::getInkLevels(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d)
{
    // Any output may be null; its register is read all the same, and a failure there still counts.
    // An output whose read fails keeps its old value while the others are filled.
    std::uint32_t* outputs[4] = {a, b, c, d};
    TolmStatus result = tolmSuccess;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t word = 0;
        if (board->readRegs(qreg::kInkLevel[i], &word, 1,
                            familyCode == kHeadVelden ? "CVelden::getInkLevels" : "CQuarlin::getInkLevels") !=
            tolmSuccess)
            result = tolmFailure;
        else if (outputs[i])
            *outputs[i] = word;
    }
    return result;
}

} // namespace tolm
