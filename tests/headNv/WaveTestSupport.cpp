/*
 * Builds waveform models in memory from generator recipes, taking nearly every per-item value from
 * the shared rules in gen::wave_rules. The model filler sets the header counts first, has the
 * count-dependent arrays allocated, and then fills one waveform per recipe. Each waveform reads
 * its jet and row counts back from that header, so the header must be complete before any waveform
 * is filled. The helpers then write one part of the waveform each, and the recipe's type decides
 * how many of them run.
 */
#include "WaveTestSupport.h"

#include "headNv/sections/HeadNvram46.h"

namespace tolm::test {

namespace {

using namespace gen::wave_rules;

void fillPlot(DriftCompensationPlot& plot, std::uint8_t points, std::uint8_t seed)
{
    // The point count is set before the per-point values. Slopes come as 65535ths, so 65535
    // becomes 1.0 and 13107 becomes 0.2.
    plot.setDriftPoints(points);
    plot.timeFactor.value = kPlotTimeFactor;
    plot.maxDeltaV.value = kPlotMaxDeltaV;
    for (std::uint8_t i = 0; i < points; ++i) {
        plot.timeStart.set(i, plotTimeStart(seed, i));
        plot.slope.set(i, static_cast<float>(plotSlope65535(seed, i)) / 65535.0f);
    }
}

// The type is set first, and the two owned-object pointers then decide what is filled; a null
// pointer skips its block.
void fillDrift(NvWave46& wave, const gen::WaveRecipe& r)
{
    wave.setDriftComensationType(static_cast<int>(r.drift), "fillWaveform");
    if (DriftCompensationPlot* plot = wave.ownDriftPlot())
        fillPlot(*plot, r.drift == gen::DriftKind::TimeAtTemp46 ? 2 : 3, r.seed);
    if (YDPComp46* ydp = wave.ownYdpComp()) {
        fillPlot(ydp->dcPlot, 3, r.seed);
        // The second plot takes the next seed, wrapping from 255 to 0.
        fillPlot(ydp->dmPlot, 3, static_cast<std::uint8_t>(r.seed + 1));
        ydp->eqCount.value = kYdpEquations;
        ydp->equations.allocate(kYdpEquations, false);
        for (std::uint32_t e = 0; e < kYdpEquations; ++e) {
            auto* eq = ydp->equations.elementAs<YDPEquation46>(e);
            // Row numbers start at 1 while the element index starts at 0; slopes run 0.25, 0.5,
            // 0.75 and so on.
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

void fillSegments(NvWave46& wave, const gen::WaveRecipe& r)
{
    wave.setWaveSegCount(r.segments);
    for (std::uint8_t i = 0; i < r.segments; ++i) {
        NvWaveSegment46& s = *wave.getWaveSeg(i);
        // Nanoseconds become seconds and 256ths become volts: 1500 gives 1.5e-6 s, and 384 gives
        // 1.5 V.
        s.time.value = static_cast<float>(segmentNanoseconds(r, i)) * 1e-9f;
        s.volt.value = static_cast<float>(segmentVolts256(r, i)) / 256.0f;
        s.drive.value = segmentDrivesVss(i) ? NvSignal_t::VSS : NvSignal_t::VPP;
        s.connect.value = segmentConnectsVss(i) ? NvSignal_t::VSS : NvSignal_t::VPP;
        s.scalable.value = segmentScalable(i) ? NvScaleable_t::SCALE : NvScaleable_t::NOSCALE;
        s.normRegion.value = segmentRegion(r, i);
    }
    // With one segment or none this stays 0.
    wave.refVKnot.value = r.segments > 1 ? 1 : 0;
}

// Legacy delays are one value per segment, repeated in every slot and converted from picoseconds
// to nanoseconds (2500 gives 2.5). Otherwise each slot has its own step count, multiplied by the
// recipe's unit.
void fillNormSegments(NvWave46& wave, const gen::WaveRecipe& r, bool legacy)
{
    wave.setNormSegCount(r.normSegments);
    const float unit = r.normDelayUnit;
    for (std::uint8_t k = 0; k < r.normSegments; ++k) {
        NvNormSegment46& n = *wave.getNormSeg(k);
        findRegionSegments(n, k, wave);
        if (legacy) {
            n.delay0.value = static_cast<std::int16_t>(r.legacyNormDelay0 * (k + 1));
            for (auto& d : n.delay.values())
                d = static_cast<float>(legacyNormDelayPs(r, k)) / 1000.0f;
            continue;
        }
        // The cast drops the fraction: a unit of 0.5 and 5 steps give 2.5, stored as 2.
        n.delay0.value = static_cast<std::int16_t>(unit * static_cast<float>(normFirstDelaySteps(k)));
        for (std::uint32_t i = 0; i < NvNormSegment46::kDelays; ++i)
            n.delay.set(i, unit * static_cast<float>(normDelaySteps(r, k, i)));
    }
}

// Writes by index without resizing, so the caller must already have sized the row and jet arrays
// to these counts.
void fillYNorm(NvWave46& wave, const gen::WaveRecipe& r, std::uint16_t jets, std::uint8_t rows)
{
    wave.yNormReserved1.value = static_cast<std::uint8_t>(0x40 + r.seed);
    for (std::uint8_t i = 0; i < rows; ++i) {
        wave.row_info.set(i, rowInfo(r, i));
        wave.row_delay.set(i, rowDelay(i));
    }
    wave.reserved2.value = r.seed;
    for (std::uint16_t j = 0; j < jets; ++j)
        wave.jet_delay.set(j, jetDelay(r, j));
    wave.yNormPrecision.value = kJetDelayBits;
}

} // namespace

void fillWaveform(NvWave46& wave, const gen::WaveRecipe& r)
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
    // A YNorm waveform ends here, and the fields below keep the values they had.
    if (r.type == gen::WaveType::YNorm) {
        wave.waveSource.value = r.source;
        return;
    }
    const bool v2 = r.type == gen::WaveType::SingleV2;
    wave.jetFreq.value = r.jetFreq;
    wave.waveformID.value = r.waveformID;
    wave.maxVoltage.value = r.maxVoltage;
    wave.maxNormValue.value = 63;
    // The high byte is 20 and the low byte is the seed.
    wave.dropMass.value = static_cast<std::uint16_t>(20 * 256 + r.seed);
    wave.dropMassPctHigh.value = 110 * 256;
    wave.dropMassPctLow.value = 90 * 256;
    for (std::size_t i = 0; i < 4; ++i)
        wave.dropMassPctSize.set(i, static_cast<std::uint16_t>(25 * 256 * (i + 1)));
    wave.jetNormCount.value = v2 ? r.jetNormSets : 0; // a SINGLE body does not store it
    wave.jetNormPrecision.value = v2 ? 8 : 6;
    for (std::uint16_t j = 0; j < jets; ++j) {
        wave.jetNorm.set(j, jetNorm(r, j));
        wave.jetNorm2.set(j, jetNorm2(r, j));
    }
    for (std::size_t c = 0; c < wave.readySP.count(); ++c)
        wave.readySP.set(c, readySetpoint(static_cast<unsigned>(c)));
    // Segments go in before the norm segments, whose region lookup is handed this same waveform.
    fillSegments(wave, r);
    if (v2) {
        wave.UNK.value = r.normPacking;
        wave.normDelayUnit = r.normDelayUnit;
    }
    // A zero unit would turn every step count into a zero delay, so such a SingleV2 recipe takes
    // the legacy path as well.
    fillNormSegments(wave, r, !v2 || r.normDelayUnit == 0);
    fillDrift(wave, r);
}

// Reads five characters of version, so it must hold at least that many, and the waveform count is
// stored in one byte.
void fillWaveModel(HeadNvram46& model, int format, const std::vector<gen::WaveRecipe>& recipes, std::uint16_t jets,
                   const char* version)
{
    NvHdrInfo46& h = model.header();
    h.format.value = static_cast<std::uint8_t>(format);
    h.serialNumLen.value = 12;
    for (std::size_t i = 0; i < 12; ++i)
        h.serialNum.set(i, static_cast<std::uint8_t>("W00000000042"[i]));
    h.waveCnt.value = static_cast<std::uint8_t>(recipes.size());
    h.jetCount.value = jets;
    for (std::size_t i = 0; i < 5; ++i)
        h.headVersion.set(i, static_cast<std::uint8_t>(version[i]));
    h.rowCount.value = 2;
    h.jetYoffsets.resize(2);
    h.jetXoffsets.resize(2);
    h.inkChnlCount.value = 4;
    h.thCtrlChnlCount.value = 3;
    h.controlChnlTypes.resize(3);
    for (std::uint8_t i = 0; i < 3; ++i)
        h.controlChnlTypes.set(i, static_cast<std::uint8_t>(2 - i));
    // Slots whose section is not a fake blob yield null and are skipped. Byte 1 carries the slot
    // number, so each blob can be told from the others.
    for (std::size_t s = 0; s < kNvSectionSlots; ++s)
        if (auto* blob = model.sectionAs<FakeBlobSection>(static_cast<NvSectionSlot>(s))) {
            blob->blob.resize(3);
            blob->blob.set(1, static_cast<std::uint8_t>(s));
        }
    // The counts were set by hand rather than decoded, so they are flagged as present before the
    // arrays that depend on them are allocated.
    h.countVarsDecoded = true;
    model.allocateCountArrays();
    for (std::size_t i = 0; i < recipes.size(); ++i)
        fillWaveform(*waves(model).wave(i), recipes[i]);
}

} // namespace tolm::test
