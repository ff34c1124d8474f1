// Wave calibration of Quarlin-kind heads: a known trapezoid test pulse is fired on the dummy jets, the board's
// converter measures the drive amplifier's average output, and the two factors by which every later conversion
// multiplies its VPP and VSS levels are derived from it.

#include "heads/CQuarlin.h"

#include "board/CTolm.h"
#include "clock/Clock.h"
#include "headNv/sections/NvWave46.h"
#include "heads/TestPulse.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace tolm {

using namespace testpulse;

namespace {
constexpr std::uint32_t kHeadWaveform = 0x30000;
constexpr std::uint32_t kDummyJetsBit = 1u << 2;

constexpr std::uint32_t kReferenceLow = 25000;
constexpr std::uint32_t kReferenceHigh = 35000;
constexpr float kReferenceVolts = 1.6366613F;
constexpr float kDividerOffset = 1.8F;
constexpr float kDividerTop = 54.99F;
constexpr float kDividerBottom = 4.99F;

// The converter's voltage as the average drive voltage it stands for.
float driveAverage(std::uint32_t counts, float countsPerVolt)
{
    return ((static_cast<float>(counts) / countsPerVolt - kDividerOffset) * kDividerTop) / kDividerBottom +
           kDividerOffset;
}

} // namespace

TolmStatus CQuarlin::hdEncodeTrapezoid(std::uint32_t* out, float vpp1, float vpp2, float riseVpp, float holdVpp,
                                       float vss1, float vss2, float riseVss, float holdVss)
{
    static constexpr const char* kCaller = "CQuarlin::hdEncodeTrapezoid";
    NvWave46 pulse(nullptr, "Wave");
    buildTestPulse(pulse, vpp1, vpp2, riseVpp, holdVpp, vss1, vss2, riseVss, holdVss);
    std::int32_t words = 0;
    if (const int result = convert_wave(pulse, out, &words); result != 0)
        return result;
    // The head's waveform memory takes the 9-bit control fields two instructions a word; the board's generator
    // the drive levels.
    for (std::int32_t i = 0; i < words && i / 2 < static_cast<std::int32_t>(waveRam.size()); i += 2)
        waveRam[static_cast<std::size_t>(i / 2)] = ((out[i] >> 16) & 0x1FF) | (((out[i + 1] >> 16) & 0x1FF) << 9);
    for (std::int32_t j = 0; j < words && j < static_cast<std::int32_t>(waveGen.size()); ++j)
        waveGen[static_cast<std::size_t>(j)] = out[j] & 0xFFFF;
    board->writeHead(kHeadWaveform, waveRam.data(), static_cast<std::uint32_t>(waveRam.size()), kCaller);
    const TolmStatus status = board->writeRegs(reg::kWaveTable, waveGen.data(),
                                               std::min<std::int32_t>(waveGenBytes / 4,
                                                                      static_cast<std::int32_t>(waveGen.size())),
                                               kCaller);
    if (status != tolmSuccess)
        std::printf("Error writing the Vss-Vpp values to the TOLM\n");
    return status;
}

TolmStatus CQuarlin::doWaveCal()
{
    static constexpr const char* kCaller = "CQuarlin::getWaveCal";
    std::vector<std::uint32_t> scratch(kWaveBufWords, 0);
    waveCalFactorVpp = 1.0F;
    waveCalFactorVss = 1.0F;
    setWaveformBias(0.0F);
    const int tolmNum = board->tolmNum.load();

    // One rail of the pulse fired at the calibration rate averages E volts; its peak is R times that.
    const float expected = expectedPulseAverage();
    const float peakRatio = kSecondLevel / expected;

    // Fires the pulse with the given rail levels and reads the converter once it has settled. False when the
    // pulse could not be loaded or the converter not read: the board may still hold an older pulse.
    auto measure = [&](float vpp1, float vpp2, float vss1, float vss2, std::uint32_t& counts) {
        const bool loaded = hdEncodeTrapezoid(scratch.data(), vpp1, vpp2, kRise, kHold, vss1, vss2, kRise, kHold) ==
                            tolmSuccess;
        autofireDummyJets(kFiringRate);
        wax::Clock::instance().sleepMs(kSettleMs);
        const bool read = board->readRegs(reg::kAdcConverter, &counts, 1, kCaller) == tolmSuccess;
        return loaded && read;
    };

    bool measured = true;
    std::uint32_t refCounts = 0;
    std::uint32_t vssCounts = 0;
    std::uint32_t totalCounts = 0;
    float countsPerVolt = 0.0F;
    float vss = 0.0F;
    float vpp = 0.0F;
    measured = measure(0.0F, 0.0F, 0.0F, 0.0F, refCounts);
    if (measured) {
        if (refCounts < kReferenceLow || refCounts > kReferenceHigh)
            std::printf("Calibration Failed for head, raw ADC reference counts = %d !!\n"
                        "  (ADC reference value must be between %d and %d)\n",
                        static_cast<int>(refCounts), static_cast<int>(kReferenceLow), static_cast<int>(kReferenceHigh));
        countsPerVolt = static_cast<float>(refCounts) / kReferenceVolts;
        std::printf("........refMeasCounts: %d, refMeasV: %.2f, countsPerVolt: %.2f\n", static_cast<int>(refCounts),
                    static_cast<double>(kReferenceVolts), static_cast<double>(countsPerVolt));
    }
    board->disableWaveFire();
    if (measured) {
        measured = measure(0.0F, 0.0F, kFirstLevel, kSecondLevel, vssCounts);
        vss = driveAverage(vssCounts, countsPerVolt);
        board->disableWaveFire();
    }
    if (measured) {
        measured = measure(kFirstLevel, kSecondLevel, kFirstLevel, kSecondLevel, totalCounts);
        vpp = driveAverage(totalCounts, countsPerVolt) - vss;
        board->disableWaveFire();
    }

    if (measured) {
        const float errVpp = expected < kMinimumAverage ? 1.0F : (vpp - expected) / expected;
        const float errVss = expected < kMinimumAverage ? 1.0F : (-vss - expected) / expected;
        std::printf("WaveCal for tolmNum %d\n", tolmNum);
        std::printf("Vpp (%6.2fVavg, %6.2fVpk) = %6.2fVavg, %6.2fVpk   Error = %6.2f%%\n",
                    static_cast<double>(expected), 45.0, static_cast<double>(vpp), static_cast<double>(vpp * peakRatio),
                    static_cast<double>(errVpp * 100.0F));
        std::printf("Vss (%6.2fVavg, %6.2fVpk) = %6.2fVavg, %6.2fVpk   Error = %6.2f%%\n",
                    static_cast<double>(-expected), -45.0, static_cast<double>(vss),
                    static_cast<double>(vss * peakRatio), static_cast<double>(errVss * 100.0F));
    } else {
        std::printf("WaveCal for tolmNum %d: the test pulse could not be loaded or the converter read\n", tolmNum);
    }

    // The dummy jets stop.
    std::uint32_t imageControl = 0;
    if (board->readRegs(reg::kImageDataControl, &imageControl, 1, "CQuarlin::setDummyJets") == tolmSuccess) {
        imageControl &= ~kDummyJetsBit;
        board->writeRegs(reg::kImageDataControl, &imageControl, 1, "CQuarlin::setDummyJets");
    }

    float vssFactor = 1.0F;
    float vppFactor = 1.0F;
    const bool vssPassed = measured && railFactor(vss, expected, true, vssFactor);
    const bool vppPassed = measured && railFactor(vpp, expected, false, vppFactor);
    waveCalFactorVss = vssFactor;
    waveCalFactorVpp = vppFactor;
    scratch.clear();

    TolmStatus result = tolmSuccess;
    if (!vssPassed || !vppPassed) {
        std::printf("Calibration Failed for tolmNum %d, VPP = %s, VSS = %s !!\n", tolmNum,
                    vppPassed ? "PASSED" : "FAILED", vssPassed ? "PASSED" : "FAILED");
        waveCalFactorVpp = 1.0F;
        waveCalFactorVss = 1.0F;
        result = tolmWaveCalFailure;
    }
    if (isHcdDecoded())
        loadHcdToHead();
    return result;
}

} // namespace tolm
