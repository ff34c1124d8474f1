// The waveform operations of a head: the model's waveforms exchanged with callers and files, checked, adjusted
// and chosen. They change the model only; the exports reload the wave generator afterwards.

#include "heads/CHead.h"

#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/WaveformCheck.h"
#include "heads/WaveformTextFile.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace tolm {

namespace {
constexpr float kMaxWaveVolts = 50.0F;
constexpr std::uint32_t kMaxWaveforms = 255; // "waveCnt" is a byte

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isSingleKind(const NvWave46& wave)
{
    return wave.waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE) ||
           wave.waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE_V2);
}

void printNotSingle(const NvWave46& wave)
{
    std::printf("%s:%d : Type (%d) is not WaveType Single.  Use setWaveType first.\n", "NvWave46::setWaveSegCount",
                4624, wave.waveType.value);
}

// A float in the stream's default form ("45", "10.5", "1e+06").
std::string streamForm(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The knot an exchange record slot gives.
struct RecordKnot {
    float seconds;
    const WaveformKnot* knot;
};
} // namespace

NvWave46* CHead::waveformOrMessage(std::int32_t waveIndex) const
{
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount()) {
        std::printf("Error ... invalid waveform: %d\n", waveIndex + 1);
        return nullptr;
    }
    NvWave46* wave = calibrationWave(waveIndex);
    if (!wave)
        std::printf("Error ... NULL waveform: %d\n", waveIndex + 1);
    return wave;
}

TolmStatus CHead::adjustWaveformVoltage(std::int32_t waveIndex, float delta)
{
    if (delta == 0.0F)
        return tolmSuccess;
    if (!decoded)
        return tolmHeadInitNotComplete;
    NvWave46* wave = calibrationWave(waveIndex & 0xFF);
    if (!wave)
        return tolmFailure;
    float vref = 0.0F;
    if (wave->source()) {
        vref = wave->getRefVKnotVolt();
    } else if (const NvWaveSegment46* reference = wave->getWaveSeg(wave->refVKnot.value)) {
        vref = reference->volt.value;
    }
    // Every knot is scaled by (vref + delta) / vref: a reference at 0 V gives no factor, and a factor of 0 or below
    // would flatten or invert the pulse for good.
    if (!std::isfinite(vref) || vref == 0.0F || !std::isfinite(delta) || !(vref + delta > 0.0F)) {
        std::printf("Error adjusting waveform %d: reference knot at %s volts cannot be moved by %s volts\n",
                    waveIndex + 1, streamForm(vref).c_str(), streamForm(delta).c_str());
        return tolmFailure;
    }
    TolmStatus result = tolmSuccess;
    if (vref + delta > kMaxWaveVolts) {
        std::printf("Warning: requested waveform voltage exceeds 50 volts\n");
        std::printf("(Reference knot V: %s Requested delta: %s)\n", streamForm(vref).c_str(),
                    streamForm(delta).c_str());
        std::printf("Limiting max waveform voltage to 50 v\n");
        delta = kMaxWaveVolts - vref;
        result = tolmWaveformClipped;
    }
    // Worked in double and rounded once: a reference knot clipped to 50 V then lands on 50 V exactly, which the
    // wave generator takes, where single precision would leave it a step above.
    const double factor = (static_cast<double>(vref) + static_cast<double>(delta)) / static_cast<double>(vref);
    for (std::uint32_t i = 0; i < wave->getWaveSegCount(); ++i) {
        NvWaveSegment46* knot = wave->getWaveSeg(static_cast<std::uint8_t>(i));
        if (knot && knot->scalable.value == NvScaleable_t::SCALE)
            knot->volt.value = static_cast<float>(static_cast<double>(knot->volt.value) * factor);
    }
    return result;
}

bool CHead::appendWaveform()
{
    auto* waves = nv ? nv->sectionAs<NvWaveSection>(NvSectionSlot::Waves) : nullptr;
    const std::uint32_t count = calibrationWaveCount();
    if (!waves || count == 0 || count >= kMaxWaveforms)
        return false;
    waves->grow(count + 1);
    NvWave46* added = waves->wave(count);
    const NvWave46* first = waves->wave(0);
    if (!added || !first)
        return false;
    const NvHdrInfo46& header = nv->header();
    added->setModel(nv.get());
    added->row_info.resize(header.rowCount.value);
    added->row_delay.resize(header.rowCount.value);
    added->jet_delay.resize(header.jetCount.value);
    added->import(first);
    nv->header().waveCnt.value = static_cast<std::uint8_t>(count + 1);
    return true;
}

TolmStatus CHead::loadWaveform(std::int32_t waveIndex, const char* fileName)
{
    // One past the last waveform appends a copy of the first, which stays even when the load then fails.
    if (waveIndex == calibrationWaveCount() && calibrationWaveCount() >= static_cast<std::int32_t>(kMaxWaveforms))
        std::printf("Error ... no room for waveform %d: a head holds at most %u\n", waveIndex + 1, kMaxWaveforms);
    else if (waveIndex == calibrationWaveCount())
        appendWaveform();
    NvWave46* target = waveformOrMessage(waveIndex);
    if (!target)
        return tolmFailure;
    File named;
    if (fileName) {
        named.reset(std::fopen(fileName, "r"));
        if (!named) {
            std::printf("File %s not found\n", fileName);
            return tolmFailure;
        }
    }
    return readWaveformText(named ? named.get() : stdin, *target) == 0 ? tolmSuccess : tolmFailure;
}

std::unique_ptr<NvWave46> CHead::waveformCopy(const NvWave46& wave) const
{
    const NvHdrInfo46& header = nv->header();
    auto copy = std::make_unique<NvWave46>(nullptr, "Wave");
    copy->setModel(nv.get());
    copy->row_info.resize(header.rowCount.value);
    copy->row_delay.resize(header.rowCount.value);
    copy->jet_delay.resize(header.jetCount.value);
    copy->import(&wave);
    return copy;
}

TolmStatus CHead::loadWaveformAndReload(std::int32_t waveIndex, const char* fileName)
{
    // What the target holds now, and the waveform whose knots it borrows: the load writes those knots, which every
    // waveform borrowing them shares. A waveform appended by the load is a copy of the first.
    const bool appends = waveIndex == calibrationWaveCount();
    const std::int32_t kept = appends ? 0 : waveIndex;
    std::unique_ptr<NvWave46> before;
    std::unique_ptr<NvWave46> knotsBefore;
    std::int32_t knotsIndex = -1;
    if (const NvWave46* current = calibrationWave(kept)) {
        before = waveformCopy(*current);
        for (std::int32_t w = 0; w < calibrationWaveCount() && current->source(); ++w) {
            if (calibrationWave(w) == &current->root())
                knotsIndex = w;
        }
        if (knotsIndex >= 0)
            knotsBefore = waveformCopy(current->root());
    }
    const TolmStatus loaded = loadWaveform(waveIndex, fileName);
    if (loaded != tolmSuccess)
        return loaded;
    const TolmStatus reloaded = loadHcdWaveformData(getActiveWaveform());
    if (reloaded == tolmSuccess || !before)
        return reloaded;
    if (NvWave46* target = calibrationWave(waveIndex)) {
        if (NvWave46* source = calibrationWave(knotsIndex); source && knotsBefore)
            source->import(knotsBefore.get());
        target->import(before.get());
        std::printf("%s: waveform %d could not be sent to the head and keeps what it held\n", "CHead::loadWaveform",
                    waveIndex + 1);
        loadHcdWaveformData(getActiveWaveform());
    }
    return reloaded;
}

TolmStatus CHead::dumpWaveform(std::int32_t waveIndex, const char* fileName)
{
    const NvWave46* wave = waveformOrMessage(waveIndex);
    if (!wave)
        return tolmFailure;
    if (!fileName) {
        writeWaveformText(stdout, *wave);
        std::fflush(stdout);
        return tolmSuccess;
    }
    File file(std::fopen(fileName, "w+"));
    if (!file) {
        std::printf("Error creating file: %s\n", fileName);
        return tolmFailure;
    }
    writeWaveformText(file.get(), *wave);
    return std::fclose(file.release()) == 0 ? tolmSuccess : tolmFailure;
}

int CHead::wave_check(const NvWave46* wave)
{
    return wave ? checkWaveform(*wave) : 0;
}

TolmStatus CHead::setActiveWaveform(std::int32_t waveIndex)
{
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount()) {
        std::printf("Error ... invalid waveform: %d\n", waveIndex + 1);
        return tolmFailure;
    }
    activeWaveform = waveIndex;
    return tolmSuccess;
}

TolmStatus CHead::setGrayscaleMode(std::uint32_t mode)
{
    if (nv)
        nv->setGrayscaleModeByte(&nvPort, static_cast<std::uint8_t>(mode));
    return tolmSuccess;
}

std::uint32_t CHead::getGrayscaleMode()
{
    return nv ? nv->getGrayscaleModeByte() : 0;
}

TolmStatus CHead::setWaveformV2(std::int32_t waveIndex, const WaveformKnot* record)
{
    NvWave46* wave = waveformOrMessage(waveIndex);
    if (!wave || !record)
        return tolmFailure;

    // The record's knots, up to the first with time 0.
    std::vector<RecordKnot> knots;
    int reference = -1;
    // A time so small that it is 0 once in seconds ends the list as well: the waveform's readers stop there.
    for (int k = 0; k < kMaxKnots && record[k].time != 0.0F; ++k) {
        const auto seconds = static_cast<float>(record[k].time / 1000000.0);
        if (seconds == 0.0F)
            break;
        if (record[k].reference == 1)
            reference = k;
        knots.push_back({seconds, &record[k]});
    }
    auto store = [&knots](NvWave46& into, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            NvWaveSegment46* knot = into.getWaveSeg(static_cast<std::uint8_t>(k));
            if (!knot)
                return k;
            const WaveformKnot& r = *knots[k].knot;
            knot->time.value = knots[k].seconds;
            knot->volt.value = r.volts;
            knot->drive.value = r.drive != 0 ? NvSignal_t::VSS : NvSignal_t::VPP;
            knot->connect.value = r.connect != 0 ? NvSignal_t::VSS : NvSignal_t::VPP;
            knot->scalable.value = r.scalable == 1 ? NvScaleable_t::SCALE : NvScaleable_t::NOSCALE;
            knot->break_notref.value = r.breakFlag == 1 ? NvBreak_t::BREAK : NvBreak_t::NOREF;
            knot->normRegion.value = static_cast<std::uint8_t>(r.normRegion);
        }
        return count;
    };

    // The reference knot the waveform ends up with: the record's mark, else the one it had, within the knots.
    const int n = static_cast<int>(knots.size());
    int finalReference = reference >= 0 ? reference : (wave->refVKnot.value >= kMaxKnots ? 0 : wave->refVKnot.value);
    if (finalReference >= n)
        finalReference = 0;

    // Remote clients reach this with any record: a waveform that the head must not fire is refused whole.
    if (!knots.empty()) {
        NvWave46 candidate(nullptr, "Wave");
        candidate.setWaveSegCount(static_cast<std::uint8_t>(n));
        store(candidate, knots.size());
        candidate.refVKnot.value = static_cast<std::uint8_t>(finalReference);
        if (checkWaveform(candidate) == 0) {
            std::printf("CHead::setWaveformV2: waveform %d NOT set\n", waveIndex + 1);
            return tolmFailure;
        }
    }

    if (!isSingleKind(*wave)) {
        // Only the knots the waveform already has take the record's values; its count stays. The type's message
        // tells a record that this leaves short or cut; one of the waveform's own length is taken whole.
        const bool countStays = static_cast<std::uint32_t>(n) == wave->getWaveSegCount();
        if (!countStays)
            printNotSingle(*wave);
        const std::size_t stored = store(*wave, knots.size());
        if (reference >= 0 && static_cast<std::size_t>(reference) < stored)
            wave->refVKnot.value = static_cast<std::uint8_t>(reference);
        if (!countStays)
            printNotSingle(*wave);
        return tolmSuccess;
    }
    wave->setWaveSegCount(static_cast<std::uint8_t>(n));
    wave->refVKnot.value = static_cast<std::uint8_t>(finalReference);
    store(*wave, knots.size());
    return tolmSuccess;
}

TolmStatus CHead::getWaveformV2(std::int32_t waveIndex, WaveformKnot* record)
{
    const NvWave46* wave = waveformOrMessage(waveIndex);
    if (!wave || !record)
        return tolmFailure;
    for (int k = 0; k < kMaxKnots; ++k) {
        WaveformKnot& out = record[k];
        out = WaveformKnot{};
        const NvWaveSegment46* knot = wave->getWaveSeg(static_cast<std::uint8_t>(k));
        if (knot && (k == 0 || knot->time.value != 0.0F)) {
            out.time = static_cast<float>(static_cast<double>(knot->time.value) * 1000000.0);
            out.volts = knot->volt.value;
            out.drive = knot->drive.value == NvSignal_t::VPP ? 0 : 1;
            out.connect = knot->connect.value == NvSignal_t::VPP ? 0 : 1;
            out.scalable = knot->scalable.value == NvScaleable_t::SCALE ? 1 : 0;
            out.breakFlag = knot->break_notref.value == NvBreak_t::BREAK ? 1 : 0;
            out.reference = k == wave->refVKnot.value ? 1 : 0;
            out.normRegion = knot->normRegion.value;
        } else {
            out.scalable = 1;
            out.normRegion = 255;
        }
    }
    return tolmSuccess;
}

} // namespace tolm
