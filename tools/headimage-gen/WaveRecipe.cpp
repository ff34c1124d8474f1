// Generated waveforms: a plausible drive pulse, norm regions, calibration values and drift compensation.
#include "WaveRecipe.h"

#include "headNv/sections/HeadNvram46.h"

namespace tolm::gen {

namespace {

// The point count is set before the loop fills the points by index. Seed 1 gives starts of 1, 101
// and 201, so plots with different seeds can be told apart.
void fillPlot(DriftCompensationPlot& plot, std::uint8_t points, std::uint8_t seed)
{
    plot.setDriftPoints(points);
    plot.timeFactor.value = 0.5f;
    plot.maxDeltaV.value = 2.5f;
    for (std::uint8_t i = 0; i < points; ++i) {
        plot.timeStart.set(i, static_cast<std::uint16_t>(100 * i + seed));
        // Multiples of 1/65535 survive the TIMEatTEMP46 form exactly.
        plot.slope.set(i, static_cast<float>(655 * (i + 1) + seed) / 65535.0f);
    }
}

// The drift type is set first, and the wave is then asked for the parts it owns. A part that comes
// back null is skipped.
void fillDrift(NvWave46& wave, const WaveRecipe& r)
{
    wave.setDriftComensationType(static_cast<int>(r.drift), "headimage-gen");
    if (DriftCompensationPlot* plot = wave.ownDriftPlot())
        fillPlot(*plot, r.drift == NvDriftComp_t::TIMEatTEMP46 ? 2 : 3, r.seed);
    if (YDPComp46* ydp = wave.ownYdpComp()) {
        fillPlot(ydp->dcPlot, 3, r.seed);
        // The next seed keeps this plot different from the one above, so swapping the two would be
        // noticed.
        fillPlot(ydp->dmPlot, 3, static_cast<std::uint8_t>(r.seed + 1));
        // The stored count, the allocation and the loop bound all have to be the same number.
        ydp->eqCount.value = 2;
        ydp->equations.allocate(2, false);
        for (std::uint32_t e = 0; e < 2; ++e) {
            auto* eq = ydp->equations.elementAs<YDPEquation46>(e);
            eq->rowNum.value = static_cast<std::uint8_t>(e + 1);
            eq->slope.value = 0.25f * static_cast<float>(e + 1);
            eq->intercept.value = -1.5f;
            eq->Reference.value = 30.0f;
        }
        ydp->ydpEquations.value = 1.5f;
        for (std::size_t i = 0; i < 4; ++i) {
            ydp->matchTarget.set(i, 0.5f * static_cast<float>(i));
            ydp->matchSensitivity.set(i, 0.125f * static_cast<float>(i + 1));
        }
    }
}

// A trapezoid pulse: rise, dwell, fall and recovery, repeated; every segment but the recovery ones in a region.
void fillSegments(NvWave46& wave, const WaveRecipe& r)
{
    wave.setWaveSegCount(r.segments);
    // The index modulo 3 gives a segment's role, 2 being the recovery. Durations grow with the
    // index: with seed 1 they are 1600 ns, 3200 ns and so on, stored in seconds.
    for (std::uint8_t i = 0; i < r.segments; ++i) {
        NvWaveSegment46& s = *wave.getWaveSeg(i);
        s.time.value = static_cast<float>((i + 1) * (1500 + 100 * r.seed)) * 1e-9f;
        // Built as a whole number of 1/256 steps, with the seed as the fraction: segment 0 with
        // seed 1 is 20 + 1/256, and recovery segments hold only the fraction.
        s.volt.value = static_cast<float>((i % 3 == 2 ? 0 : 20 + 4 * i) * 256 + r.seed) / 256.0f;
        s.drive.value = i % 2 ? NvSignal_t::VSS : NvSignal_t::VPP;
        s.connect.value = i % 3 == 2 ? s.drive.value : NvSignal_t::VPP;
        s.scalable.value = i % 3 == 1 ? NvScaleable_t::SCALE : NvScaleable_t::NOSCALE;
        const std::uint8_t region = static_cast<std::uint8_t>(i / 3);
        // Three segments make up one region: 0 and 1 belong to region 0, 2 to none, 3 and 4 to
        // region 1. Pulses past the last norm region get none either.
        s.normRegion.value = region < r.normSegments && i % 3 != 2 ? region : NvWaveSegment46::kNoRegion;
    }
    // Points at the second segment when there is one, so the index stays inside the segment list.
    wave.refVKnot.value = r.segments > 1 ? 1 : 0;
}

// Runs after fillSegments, because findRegionSegments is handed the wave whose segments must
// already carry their region numbers.
void fillNormSegments(NvWave46& wave, const WaveRecipe& r, bool legacy)
{
    wave.setNormSegCount(r.normSegments);
    const float unit = legacy ? 0 : r.normDelayUnit;
    // Largest multiple of the unit a delay may take; 15 is the most that four bits hold.
    const int largest = r.normPacking == 1 ? 15 : 200;
    for (std::uint8_t k = 0; k < r.normSegments; ++k) {
        NvNormSegment46& n = *wave.getNormSeg(k);
        findRegionSegments(n, k, wave);
        // Each further region's delay is a tenth of the step longer: a step of 500 ps gives 0.5
        // for region 0 and 0.55 for region 1.
        if (legacy) {
            n.delay0.value = static_cast<std::int16_t>(r.legacyNormDelay0 * (k + 1));
            // The legacy form keeps one delay for the region, in picoseconds.
            for (auto& d : n.delay.values())
                d = static_cast<float>(r.legacyNormStepPs + r.legacyNormStepPs * k / 10) / 1000.0f;
            continue;
        }
        n.delay0.value = static_cast<std::int16_t>(unit * (k + 1));
        // Every delay is a whole multiple of the unit, from 0 to largest. With seed 5, region 0
        // and a largest of 15 the multiples start 5, 12, 3.
        for (std::uint32_t i = 0; i < NvNormSegment46::kDelays; ++i)
            n.delay.set(i, unit * static_cast<float>((i * 7 + k + r.seed) % (largest + 1)));
    }
}

// Needs the row and jet arrays already sized. Row delays run -2, 1, 4 and so on, and fit a signed
// byte up to 44 rows. The step of 5 takes the jet shifts through all 16 values in any 16
// neighbouring jets.
void fillYNorm(NvWave46& wave, const WaveRecipe& r, std::uint16_t jets, std::uint8_t rows)
{
    wave.yNormReserved1.value = static_cast<std::uint8_t>(0x40 + r.seed);
    for (std::uint8_t i = 0; i < rows; ++i) {
        wave.row_info.set(i, static_cast<std::uint16_t>(0x100 * (i + 1) + r.seed));
        wave.row_delay.set(i, static_cast<std::int8_t>(i * 3 - 2));
    }
    wave.reserved2.value = r.seed;
    // Shifts from -8 to 7: four bits each, the smallest width that holds them.
    for (std::uint16_t j = 0; j < jets; ++j)
        wave.jet_delay.set(j, static_cast<std::int8_t>((j * 5 + r.seed) % 16 - 8));
    wave.yNormPrecision.value = 4;
}

} // namespace

// Jet and row counts come from the model's header, so that has to be filled before this is called.
// The wave type is set first, then the arrays are sized, then values are written by index.
void fillWaveform(NvWave46& wave, const WaveRecipe& r, int format)
{
    const NvHdrInfo46& header = wave.model()->header();
    const std::uint16_t jets = header.jetCount.value;
    const std::uint8_t rows = header.rowCount.value;
    wave.setWaveType(static_cast<std::uint8_t>(r.type));
    wave.normResX.value = 600;
    wave.normResY.value = 300;
    for (std::size_t i = 0; i < 8; ++i)
        wave.reserved1.set(i, static_cast<std::uint8_t>(i == 0 ? r.greyScale : 0));
    wave.row_info.resize(rows);
    wave.row_delay.resize(rows);
    wave.jet_delay.resize(jets);
    fillYNorm(wave, r, jets, rows);
    // A YNORM wave takes only its source besides the values above; the pulse, norms and drift
    // below are for the other types.
    if (r.type == NvWaveType::YNORM) {
        wave.waveSource.value = r.source;
        return;
    }
    const bool v2 = r.type == NvWaveType::SINGLE_V2;
    wave.jetFreq.value = r.jetFreq;
    wave.waveformID.value = r.waveformID;
    wave.maxVoltage.value = r.maxVoltage;
    wave.maxNormValue.value = 63;
    // Stored in 1/256 steps, here with the seed as the fraction; the percentages below use the
    // same scale, so 110 becomes 28160.
    wave.dropMass.value = static_cast<std::uint16_t>(20 * 256 + r.seed);
    wave.dropMassPctHigh.value = 110 * 256;
    wave.dropMassPctLow.value = 90 * 256;
    for (std::size_t i = 0; i < 4; ++i)
        wave.dropMassPctSize.set(i, static_cast<std::uint16_t>(25 * 256 * (i + 1)));
    wave.jetNormCount.value = v2 ? r.jetNormSets : 0; // a SINGLE body does not store it
    wave.jetNormPrecision.value = v2 ? 8 : 6;
    // Norms run from 0 to 63, matching maxNormValue and fitting six bits. A second set holds the
    // mirror value: with seed 8, jet 1 has 21 and 42. Without one, jetNorm2 repeats the first.
    for (std::uint16_t j = 0; j < jets; ++j) {
        const auto norm = static_cast<std::uint8_t>((j * 13 + r.seed) % 64);
        wave.jetNorm.set(j, norm);
        wave.jetNorm2.set(j, v2 && r.jetNormSets > 1 ? static_cast<std::uint8_t>(63 - norm) : norm);
    }
    for (std::size_t c = 0; c < wave.readySP.count(); ++c)
        wave.readySP.set(c, static_cast<std::uint16_t>((120 + 5 * c) * 16));
    fillSegments(wave, r);
    if (v2) {
        wave.UNK.value = r.normPacking;
        wave.normDelayUnit = r.normDelayUnit;
    }
    // A SINGLE wave, or a SINGLE_V2 one with a delay unit of 0, takes the legacy form with one
    // delay per region.
    fillNormSegments(wave, r, !v2 || r.normDelayUnit == 0);
    fillDrift(wave, r);
    (void)format;
}

} // namespace tolm::gen
