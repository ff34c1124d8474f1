// Waveforms: the detailed listing of the text report.
#include "NvWave46.h"

#include "HeadNvram46.h"
#include "headNv/items/NvCollectionArray.h"
#include "headNv/codec/NvTextOut.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// Renders one waveform as text for the head report. printWave first writes the type, frequency and
// drift compensation, then, for single waveforms, the normalization tables, shift values, heater
// setpoints and knot table. The normalization set count and the reference knot come from root(),
// while fields such as the ID and drop mass are read from this object, so a listing can mix own
// and inherited data. The clock figure here is only printed and enters no calculation.
constexpr double kWaveGenClockMHz = 66.5024;

// Values 24 to a line: "\n   " before every 24th, "," between the others.
template <typename Value>
void printValueRows(std::size_t count, Value value)
{
    // With 50 values, rows start at indexes 0, 24 and 48; a count of zero prints nothing at all.
    // The cast to int lets narrow element types match the %2d format.
    for (std::size_t i = 0; i < count; ++i)
        nvPrintLine("%s%2d", i % 24 == 0 ? "\n   " : ",", static_cast<int>(value(i)));
}

const char* signalName(NvSignal_t v)
{
    return v == NvSignal_t::VPP ? "VPP" : v == NvSignal_t::VSS ? "VSS" : "UNKNOWN";
}

const char* scaleName(NvScaleable_t v)
{
    return v == NvScaleable_t::NOSCALE ? "NOSCALE" : v == NvScaleable_t::SCALE ? "SCALE" : "UNKNOWN";
}

// Control channels of the model's thermal section.
std::uint32_t thermalChannelCount(const HeadNvram46& model)
{
    // The cast yields null both when no "Controls" child is found and when it is not an array; the
    // header's channel count is then used instead.
    const auto* controls = dynamic_cast<const NvCollectionArray*>(
        model.section(NvSectionSlot::Thermal).collection().findChild("Controls", 0));
    return controls ? controls->elementCount() : model.header().thCtrlChnlCount.value;
}

} // namespace

void NvWave46::printWave(const HeadNvram46& model) const
{
    int type = waveType.value;
    nvPrintLine("Waveform Type: %s(%d) \n", waveTypeName(type), type);
    const NvWave46& r = root();
    // From here on type holds the root waveform's type, so a YNORM waveform built on a SINGLE
    // source counts as single and gets the full listing.
    if (type == static_cast<int>(NvWaveType::YNORM) && sourceWave) {
        type = r.waveType.value;
        nvPrintLine("SOURCE Waveform Type: %s(%d) \n", waveTypeName(type), type);
    }
    const bool single = type == static_cast<int>(NvWaveType::SINGLE) || type == static_cast<int>(NvWaveType::SINGLE_V2);
    if (single) {
        // The top byte is the number and the next two are the version: 0x05010200 prints as #5
        // ver1.2. The lowest byte shows only in the hex form.
        const std::uint32_t id = waveformID.value;
        nvPrintLine("Waveform ID number: (0x%x) #%ld ver%ld.%ld\n", id, static_cast<long>(id >> 24),
                    static_cast<long>((id >> 16) & 0xFF), static_cast<long>((id >> 8) & 0xFF));
    }
    reserved1.print(0, 0);
    if (single) {
        nvPrintLine("Maximum Voltage = %.5f\n", static_cast<double>(maxVoltage.value));
        nvPrintLine("Maximum Norm Value = %d\n", maxNormValue.value);
        // Drop mass values are held in 1/256 steps, so a stored 640 prints as 2.50.
        nvPrintLine("Drop Mass = %.2f\n", dropMass.value / 256.0);
        nvPrintLine("Drop Mass Upper Limit = %.2f%%\n", dropMassPctHigh.value / 256.0);
        nvPrintLine("Drop Mass Lower Limit = %.2f%%\n", dropMassPctLow.value / 256.0);
        nvPrintLine("Drop Mass Size Bins[%d] =%s", static_cast<int>(dropMassPctSize.count()),
                    dropMassPctSize.count() ? " " : "(EMPTY)");
        for (const auto bin : dropMassPctSize.values())
            nvPrintLine(" %.2f%%", bin / 256.0);
        std::printf("\n");
    }
    nvPrintLine("Firing frequency = %.3f kHz  (WaveGen clk = %.3f MHz)\n\n", jetFreq.value / 1000.0, kWaveGenClockMHz);
    nvPrintLine("Norm resolution: X=%d Y=%d\n", normResX.value, normResY.value);

    const int kind = static_cast<int>(driftCompType.value);
    nvPrintLine("Drift Compensation Type %d (%s)\n", kind, driftCompTypeName(kind));
    // The waveform's own YDP data wins; the lookup through getYdpComp() is tried only when there
    // is a source. A drift plot is printed only if no YDP data was found, again with the own plot
    // first.
    const YDPComp46* ydp = ydpComp ? ydpComp.get() : (sourceWave ? getYdpComp() : nullptr);
    if (ydp) {
        ydp->printYdp();
    } else {
        const DriftCompensationPlot* plot = driftPlot ? driftPlot.get() : getDriftPlot();
        if (plot)
            plot->printPlot();
    }
    if (!single)
        return;

    for (std::uint8_t k = 0; k < getNormSegCount(); ++k) {
        nvPrintLine("\nNorm Segment %d:\n", k);
        getNormSeg(k)->printSegment();
    }
    nvPrintLine("\nYNormReserved1: %d\n", yNormReserved1.value);
    const std::uint32_t jets = model.header().jetCount.value;
    std::printf("\nNormalization values:");
    // The second argument picks the normalization set, counted from 1. Set 2 is listed only if the
    // root waveform holds more than one.
    printValueRows(jets, [&](std::size_t j) { return getJetNormValue(static_cast<std::uint32_t>(j), 1); });
    if (r.jetNormCount.value > 1) {
        std::printf("\nNormalization set2 values:");
        printValueRows(jets, [&](std::size_t j) { return getJetNormValue(static_cast<std::uint32_t>(j), 2); });
    }
    std::printf("\nY axis ROW shift values (pixels):");
    printValueRows(row_delay.count(), [&](std::size_t i) { return row_delay.at(i); });
    nvPrintLine("\n\nY axis JET Shift values (Scale = %.2f pixels per value):\n",
                -(static_cast<double>(jetShiftScale) * jetFreq.value));
    nvPrintLine("   (%s:%d,   %s:%d)\n", "reserved2", reserved2.value, "yNormPrecision", yNormPrecision.value);
    printValueRows(jet_delay.count(), [&](std::size_t i) { return jet_delay.at(i); });
    std::printf("\n\n");

    const auto types = model.header().controlChnlTypes.values();
    const std::uint32_t channels = thermalChannelCount(model);
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Setpoints are in sixteenths of a degree: 720 prints as 45.000. A channel beyond the
        // header's type list is passed to heaterName as -1, which keeps the index inside types.
        const std::uint16_t setpoint = getReadySetpoint(static_cast<int>(c));
        nvPrintLine("%d \t %.3f degrees C \t %s\n", setpoint, setpoint / 16.0,
                    heaterName(c < types.size() ? types[c] : -1));
    }

    std::printf("\nSegment X-val(Abs) X-val(Rel) Y-value  Drive Connect Scalable Reference NormRegion\n");
    // Times are in seconds and print in microseconds. Knots at 0, 2e-6 and 5e-6 give absolute
    // values 2.000 and 5.000 and relative values 2.000 and 3.000.
    double previous = 0;
    for (std::uint32_t i = 0; i < getWaveSegCount(); ++i) {
        const NvWaveSegment46& s = *getWaveSeg(static_cast<std::uint8_t>(i));
        const double time = static_cast<double>(s.time.value);
        // Knots at time zero get no row, yet they still set previous below, so the next relative
        // time is measured from zero.
        if (s.time.value != 0) {
            NvLine line;
            // Row numbers are one less than the element index, so element 1 is labelled 0. Element
            // 0 has no number if it is printed.
            if (s.index() != 0)
                line.append("%2d      ", s.index() - 1);
            line.append("%7.3f    ", time * 1e6);
            line.append("%7.3f    ", (time - previous) * 1e6);
            line.append("%7.4f  ", static_cast<double>(s.volt.value));
            line.append("%-6s", signalName(s.drive.value));
            line.append("%-8s", signalName(s.connect.value));
            line.append("%-9s", scaleName(s.scalable.value));
            // The comparison uses the loop index, not the printed row number, so a refVKnot of 3
            // marks the row for i equal to 3.
            line.append("%-11s", i == r.refVKnot.value ? "REFERENCE" : "NOTREF");
            if (s.normRegion.value == NvWaveSegment46::kNoRegion)
                line.append("NONORM\n");
            else
                line.append("%d\n", s.normRegion.value);
            line.flush();
        }
        previous = time;
    }
}

} // namespace tolm
