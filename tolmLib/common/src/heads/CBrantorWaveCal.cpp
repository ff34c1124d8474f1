// Brantor wave calibration and waveform bias. The head measures its own drive: its FPGA's measuring block
// (head words 0x10050 on) reads the average drive while the dummy jets fire the test pulse. The bias is a DC
// offset the board adds to the drive (register 0x90004, 12 bits for 0 .. 19.8 V), allowed only once a bias
// calibration has passed.

#include "board/CTolm.h"
#include "clock/Clock.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWave46.h"
#include "heads/BrantorHeadMap.h"
#include "heads/CBrantor.h"
#include "heads/HeadOverrides.h"
#include "board/HeadReadings.h"
#include "heads/TestPulse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tolm {

using namespace testpulse;

namespace {
// Full scale of the bias register; larger requests are cut to it.
constexpr float kMaxBias = 19.8F;
constexpr std::uint32_t kMeasureStart = 0xE000;
constexpr std::int32_t kDummyJetsMeasuring = 64;
// A fraction of the requested voltage: 10 V passes when 7.5 to 12.5 V is measured.
constexpr float kBiasTolerance = 0.25F;
constexpr float kBiasPoints[] = {5.0F, 10.0F, 15.0F, 19.8F, 0.0F};

// The sign is dropped and the fraction cut off: 5 V gives 5 / 19.8 * 4095 = 1034, and 19.8 V gives
// 4095.
std::uint32_t biasCode(float volts)
{
    return static_cast<std::uint32_t>(std::min(std::fabs(volts), kMaxBias) / kMaxBias * 4095.0F);
}

void sleepForSettling()
{
    wax::Clock::instance().sleepMs(kSettleMs);
}
} // namespace

// The 7-bit value is put in both 9-bit halves of all 11 words: 64 becomes 0x8040.
TolmStatus CBrantor::setDummyJets(std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value) & 127u;
    const std::vector<std::uint32_t> words(11, v << 9 | v);
    return board->writeHead(bhead::kDummyJets, words.data(), 11, "CBrantor::setDummyJets");
}

// Writes whatever it is given. Whether a bias may be applied is decided in updateHwWaveformBias.
void CBrantor::writeBiasRegister(float volts, const char* caller)
{
    const std::uint32_t code = biasCode(volts);
    board->writeRegs(reg::kWaveGenBias, &code, 1, caller);
}

// Callers read the status as a sign: 0 means the head cannot measure, a negative value that its
// measuring hardware is uncalibrated.
CBrantor::Measurement CBrantor::readMeasuringBlock()
{
    std::uint32_t block[11]{};
    Measurement m;
    if (board->readHead(bhead::kMeasureBlock, block, 11, "CBrantor::getWaveCal") != tolmSuccess)
        return m;
    // A signed 18-bit number with 12 fraction bits: 0x01000 is 1.0 V and 0x3F000 is -1.0 V.
    m.volts = static_cast<float>(signExtend18(block[2])) / 4096.0F;
    m.status = signExtend18(block[8]);
    m.refDac = signExtend18(block[10]);
    return m;
}

// Builds a test pulse, formats it into out, and loads it into the head's waveform memory and the
// board's wave table. It overwrites waveRam and waveGen, so the real waveforms must be loaded
// again afterwards.
TolmStatus CBrantor::hdEncodeTrapezoid(std::uint32_t* out, float vpp1, float vpp2, float riseVpp, float holdVpp,
                                       float vss1, float vss2, float riseVss, float holdVss)
{
    static constexpr const char* kCaller = "CBrantor::hdEncodeTrapezoid";
    NvWave46 pulse(nullptr, "Wave");
    buildTestPulse(pulse, vpp1, vpp2, riseVpp, holdVpp, vss1, vss2, riseVss, holdVss);
    std::int32_t words = 0;
    if (const int result = formatWaveformForHW(&pulse, out, &words); result != 0)
        return result;
    // Both tables are written out in full below, so clearing them keeps the tail of a longer,
    // earlier waveform from being sent.
    std::fill(waveRam.begin(), waveRam.end(), 0u);
    std::fill(waveGen.begin(), waveGen.end(), 0u);
    // The upper half of each formatted word goes to the head, two to a word, and the lower half to
    // the board. Words 0x00050123 and 0x00070456 give head word 0xE05 and table entries 0x0123 and
    // 0x0456.
    for (std::int32_t i = 0; i < words && i / 2 < static_cast<std::int32_t>(waveRam.size()); i += 2)
        waveRam[static_cast<std::size_t>(i / 2)] = ((out[i] >> 16) & 0x1FF) | (((out[i + 1] >> 16) & 0x1FF) << 9);
    for (std::int32_t j = 0; j < words && j < static_cast<std::int32_t>(waveGen.size()); ++j)
        waveGen[static_cast<std::size_t>(j)] = out[j] & 0xFFFF;
    board->writeHead(bhead::kWaveformMemory, waveRam.data(), static_cast<std::uint32_t>(waveRam.size()), kCaller);
    const TolmStatus status = board->writeRegs(reg::kWaveTable, waveGen.data(), waveGenBytes / 4, kCaller);
    if (status != tolmSuccess)
        std::printf("Error writing the Vss-Vpp values to the TOLM\n");
    return status;
}

// Measures the zero level, then Vss alone, then both rails, and turns the differences into the two
// scale factors. Bias calibration follows, and the head's own waveforms are loaded last.
TolmStatus CBrantor::doWaveCal()
{
    static constexpr const char* kCaller = "CBrantor::doWaveCal";
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(waveGenWords) + 1, 0);
    // Reset first, so a run that aborts leaves neutral factors behind.
    waveCalFactorVpp = 1.0F;
    waveCalFactorVss = 1.0F;
    const int tolmNum = board->tolmNum.load();

    std::uint32_t saved1 = 0, saved2 = 0;
    // These two head words are zeroed for the measurement and put back by restoreSaved. A new
    // early return after this point must call it as well.
    board->readHead(bhead::kWaveCalSaved1, &saved1, 1, kCaller);
    board->readHead(bhead::kWaveCalSaved2, &saved2, 1, kCaller);
    const std::uint32_t zero = 0;
    board->writeHead(bhead::kWaveCalSaved1, &zero, 1, kCaller);
    board->writeHead(bhead::kWaveCalSaved2, &zero, 1, kCaller);
    auto restoreSaved = [&] {
        board->writeHead(bhead::kWaveCalSaved1, &saved1, 1, kCaller);
        board->writeHead(bhead::kWaveCalSaved2, &saved2, 1, kCaller);
    };

    setDummyJets(kDummyJetsMeasuring);
    board->writeHead(bhead::kMeasureControl, &kMeasureStart, 1, kCaller);
    writeBiasRegister(0.0F, "CBrantor::setHwWaveformBias");

    // The order matters: the pulse must be loaded before firing, and the reading needs the
    // settling time.
    auto measure = [&](float vpp1, float vpp2, float vss1, float vss2) {
        hdEncodeTrapezoid(scratch.data(), vpp1, vpp2, kRise, kHold, vss1, vss2, kRise, kHold);
        autofireDummyJets(kFiringRate);
        sleepForSettling();
        return readMeasuringBlock();
    };

    // A pulse with all levels at zero gives the offset that is subtracted from the later readings.
    const Measurement reference = measure(0.0F, 0.0F, 0.0F, 0.0F);
    if (reference.status == 0) {
        // An unsupported head is marked as attempted too, so applyHcdWaveCal does not start the
        // calibration again.
        markWaveCalAttempted();
        std::printf("Calibration aborted......head hardware does not support calibrated waveCal.\n");
        setDummyJets(0);
        if (isHcdDecoded())
            loadHcdToHead();
        restoreSaved();
        return tolmWaveCalFailure;
    }
    if (reference.status < 0)
        std::printf("Warning......calibrating with un-calibrated head waveCal hardware.\n");
    const float ref = reference.volts;
    board->disableWaveFire();
    const float vss = measure(0.0F, 0.0F, kFirstLevel, kSecondLevel).volts - ref;
    board->disableWaveFire();
    // Both rails are driven here, so the Vss share is taken off as well. With a reference of 0.1
    // and readings of -9.9 and 0.3, vss is -10.0 and vpp is 10.2.
    const float vpp = measure(kFirstLevel, kSecondLevel, kFirstLevel, kSecondLevel).volts - ref - vss;
    board->disableWaveFire();

    const float expected = expectedPulseAverage();
    const float peakRatio = kSecondLevel / expected;
    // The errors are for the printout; passing is decided by railFactor. A very small expected
    // average reports 100% in place of a quotient.
    const float errVpp = expected < kMinimumAverage ? 1.0F : (vpp - expected) / expected;
    // Vss reads negative, so it is negated before comparing: -10.5 against an expected 10 is a 5%
    // error.
    const float errVss = expected < kMinimumAverage ? 1.0F : (-vss - expected) / expected;
    setDummyJets(0);
    float vssFactor = 1.0F, vppFactor = 1.0F;
    const bool vssPassed = railFactor(vss, expected, true, vssFactor);
    const bool vppPassed = railFactor(vpp, expected, false, vppFactor);
    waveCalFactorVss = vssFactor;
    waveCalFactorVpp = vppFactor;
    scratch.clear();

    std::printf("WaveCal for tolmNum %d\n", tolmNum);
    std::printf("Vpp (%6.2fVavg, %6.2fVpk) = %6.2fVavg, %6.2fVpk   Error = %6.2f%%   %s\n",
                static_cast<double>(expected), 45.0, static_cast<double>(vpp), static_cast<double>(vpp * peakRatio),
                static_cast<double>(errVpp * 100.0F), vppPassed ? "PASSED" : "FAILED");
    std::printf("Vss (%6.2fVavg, %6.2fVpk) = %6.2fVavg, %6.2fVpk   Error = %6.2f%%   %s\n",
                static_cast<double>(-expected), -45.0, static_cast<double>(vss), static_cast<double>(vss * peakRatio),
                static_cast<double>(errVss * 100.0F), vssPassed ? "PASSED" : "FAILED");
    TolmStatus result = tolmSuccess;
    // One failed rail puts both factors back to 1.0, so a half-finished calibration is not used.
    if (!vssPassed || !vppPassed) {
        std::printf(".......referenceMeasurment: %.2f, refDac: %d\n", static_cast<double>(ref), reference.refDac);
        waveCalFactorVpp = 1.0F;
        waveCalFactorVss = 1.0F;
        result = tolmWaveCalFailure;
    }

    // Runs even when a rail has failed, because the bias has its own pass or fail.
    const TolmStatus bias = calibrateBias();
    // Must come before the update, which applies 0 V as long as no calibration has been attempted.
    markWaveCalAttempted();
    if (bias == tolmSuccess)
        updateHwWaveformBias(false);
    // Replaces the test pulse with the decoded waveforms.
    if (isHcdDecoded())
        loadHcdToHead();
    restoreSaved();
    // A rail failure takes precedence over the bias status.
    return result != tolmSuccess ? result : bias;
}

// Steps the bias through kBiasPoints with a zero-level pulse loaded and compares each reading with
// the base reading taken at 0 V. The result is kept in biasFault.
TolmStatus CBrantor::calibrateBias()
{
    static constexpr const char* kCaller = "CBrantor::calibrateBias";
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(waveGenWords) + 1, 0);
    setDummyJets(kDummyJetsMeasuring);
    board->writeHead(bhead::kMeasureControl, &kMeasureStart, 1, kCaller);
    writeBiasRegister(0.0F, "CBrantor::setHwWaveformBias");
    hdEncodeTrapezoid(scratch.data(), 0.0F, 0.0F, kRise, kHold, 0.0F, 0.0F, kRise, kHold);
    autofireDummyJets(kFiringRate);
    sleepForSettling();
    board->disableWaveFire();
    sleepForSettling();
    const Measurement base = readMeasuringBlock();
    if (base.status == 0) {
        markWaveCalAttempted();
        std::printf("Calibration aborted......head hardware does not support calibrated waveCal.\n");
        setDummyJets(0);
        if (isHcdDecoded())
            loadHcdToHead();
        return tolmWaveCalFailure;
    }
    if (base.status < 0)
        std::printf("Warning......calibrating with un-calibrated head waveCal hardware.\n");

    bool failed = false;
    for (float point : kBiasPoints) {
        writeBiasRegister(point, "CBrantor::setHwWaveformBias");
        sleepForSettling();
        const float m = readMeasuringBlock().volts - base.volts;
        // The last point, 0 V, would divide by zero, so its error counts as 0. The sign of the
        // reading is ignored: 13 V measured for 10 V is 30% and fails.
        const float err = point >= 0.01F ? (std::fabs(m) - point) / point : 0.0F;
        const bool pointFailed = static_cast<double>(std::fabs(err)) > static_cast<double>(kBiasTolerance);
        failed = failed || pointFailed;
        std::printf("Measured waveform bias (%.1f): %.2f  Error = %5.1f%%   %s\n", static_cast<double>(point),
                    static_cast<double>(m), static_cast<double>(err * 100.0F), pointFailed ? "FAILED" : "PASSED");
        // Higher voltages are not tried once a point has failed.
        if (pointFailed)
            break;
    }
    scratch.clear();
    // While this is set, updateHwWaveformBias refuses any bias other than 0.
    biasFault = failed ? 1 : 0;
    writeBiasRegister(0.0F, "CBrantor::setHwWaveformBias");
    const std::vector<std::uint32_t> zeros(11, 0);
    board->writeHead(bhead::kDummyJets, zeros.data(), 11, "CBrantor::setDummyJets");
    return failed ? tolmBiasVoltageShort : tolmSuccess;
}

// Stores the magnitude, cut to 19.8 V, in the decoded image and then applies it. Before
// calibration the value is stored but the register gets 0 V.
TolmStatus CBrantor::setWaveformBias(float volts)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    const float v = std::min(std::fabs(volts), kMaxBias);
    if (nv->setWaveformBiasParam(v) != 1)
        return tolmFailure;
    return updateHwWaveformBias(false);
}

TolmStatus CBrantor::updateHwWaveformBias(bool quiet)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    // No bias until the head has been calibrated.
    float b = std::min(kMaxBias, nv->getWaveformBiasParam());
    if (!waveCalAttempted())
        b = 0.0F;
    const int tolmNum = board->tolmNum.load();
    // After a failed calibration the register is forced to 0 V and an error returned; a request
    // for 0 V still succeeds.
    if (biasFault && b != 0.0F) {
        std::printf("Unable to apply waveform bias voltage, tolmNum %d (%.1f)\n", tolmNum, static_cast<double>(b));
        writeBiasRegister(0.0F, "CBrantor::updateHwWaveformBias");
        return tolmBiasVoltageShort;
    }
    if (!quiet)
        std::printf("Setting waveform bias for tolmNum %d to %.1f\n", tolmNum, static_cast<double>(b));
    writeBiasRegister(b, "CBrantor::updateHwWaveformBias");
    return tolmSuccess;
}

// Calibrates at most until an attempt has been marked, and just for feature version 3 or later
// without the skip override. Otherwise it reports success and does nothing.
TolmStatus CBrantor::applyHcdWaveCal()
{
    if (featureVersion() >= 3 && !waveCalAttempted() && !HeadOverrides::instance().skipWaveCal.load())
        return doWaveCal();
    return tolmSuccess;
}

} // namespace tolm
