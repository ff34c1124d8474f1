// Waveforms: life cycle, type and count setters, the source chain and its accessors, import.
#include "NvWave46.h"

#include "HeadNvram46.h"
#include "headNv/items/NvCollectionFactory.h"
#include "NvWaveSection.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// A head holds at most five waveforms, so a longer chain can only be a loop.
constexpr int kMaxChainSteps = 8;

// Takes the caller's name, a number printed after it and the current wave type, in that order.
constexpr const char* kNotSingle = "%s:%d : Type (%d) is not WaveType Single.  Use setWaveType first.\n";

} // namespace

const char* waveTypeName(int type)
{
    static constexpr const char* kNames[] = {"SINGLE", "DOUBLE", "YNORM", "SINGLE_V2"};
    return type >= 0 && type < 4 ? kNames[type] : "UNKNOWN";
}

NvWave46::NvWave46(NvCollection* parent, const char* name)
    : NvCollection(parent, name, 30),
      waveSeg(this, "waveSeg", NvSharedFactory<NvWaveSegment46>::instance()),
      normSeg(this, "normSeg", NvSharedFactory<NvNormSegment46>::instance())
{
}

NvWave46::~NvWave46()
{
    deleteDriftObjects();
}

void NvWave46::deleteDriftObjects()
{
    driftPlot.reset();
    ydpComp.reset();
}

// Also cuts the links to the model and the source, so the header counts read as 0 until headNv is
// set again; decode calls this first and then assigns its model.
void NvWave46::clearDriftCompensation()
{
    if (headNvVerbose()) {
        if (driftPlot)
            std::printf("Freeing DriftCompPlot 0x%p\n", static_cast<void*>(driftPlot.get()));
        if (ydpComp)
            std::printf("Freeing YdpComp 0x%p\n", static_cast<void*>(ydpComp.get()));
    }
    deleteDriftObjects();
    headNv = nullptr;
    sourceWave = nullptr;
}

// Array sizes come from the model's header. Without a model this count and the two below are 0, so
// arrays sized from them end up empty.
std::uint16_t NvWave46::jetCount() const
{
    return headNv ? headNv->header().jetCount.value : 0;
}
std::uint8_t NvWave46::rowCount() const
{
    return headNv ? headNv->header().rowCount.value : 0;
}
std::uint8_t NvWave46::channelCount() const
{
    return headNv ? headNv->header().thCtrlChnlCount.value : 0;
}

bool NvWave46::isSingleType() const
{
    return waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE) ||
           waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE_V2);
}

// Reshapes the arrays to what the type carries itself. The type is stored before it is checked, so
// after a false return waveType holds the refused value. DOUBLE has a name but is refused here.
bool NvWave46::setWaveType(std::uint8_t type)
{
    waveType.value = type;
    switch (static_cast<NvWaveType>(type)) {
    case NvWaveType::SINGLE:
    case NvWaveType::SINGLE_V2:
        // These sizes come from the header, so headNv must be set before the call. A single
        // waveform is its own root, hence the source link is dropped below.
        jetNorm.resize(jetCount());
        jetNorm2.resize(jetCount());
        readySP.resize(channelCount());
        dropMassPctSize.resize(4);
        sourceWave = nullptr;
        waveSource.value = 0;
        return true;
    case NvWaveType::YNORM:
        dropMassPctSize.resize(4);
        // A YNORM waveform keeps none of these, because the accessors read them from the root of
        // its source chain. The four drop-mass bins stay, as copyFromSource fills them by this
        // count.
        jetNorm.resize(0);
        jetNorm2.resize(0);
        readySP.resize(0);
        waveSeg.allocate(0, false);
        normSeg.allocate(0, false);
        deleteDriftObjects();
        return true;
    default:
        std::printf("%s:%d : WaveType (%d:%s) not Supported.\n", "NvWave46::setWaveType", 4599, type,
                    waveTypeName(type));
        return false;
    }
}

// For a valid kind at most one of the two drift objects stays alive. An object that already suits
// the kind is kept with its contents. driftCompType is set even when the kind is refused.
bool NvWave46::setDriftComensationType(int kind, const char* caller)
{
    driftCompType.value = static_cast<NvDriftComp_t>(kind);
    switch (kind) {
    case 0:
    case 2:
        if (!driftPlot)
            driftPlot = std::make_unique<DriftCompensationPlot>(this, "dcPlot");
        ydpComp.reset();
        return true;
    case 1:
        if (!ydpComp)
            ydpComp = std::make_unique<YDPComp46>(this);
        driftPlot.reset();
        return true;
    case 3: deleteDriftObjects(); return true;
    default:
        std::printf("%s Illegal driftCompensationType (%d)\n", caller ? caller : "NvWave46::setDriftComensationType",
                    kind);
        return false;
    }
}

void NvWave46::setWaveSegCount(std::uint8_t n)
{
    if (!isSingleType()) {
        // The count of a waveform of another type is its source's: asked for the count it has, nothing is to be
        // done and nothing failed (a waveform written back from its own dump, say).
        if (n == getWaveSegCount())
            return;
        std::printf(kNotSingle, "NvWave46::setWaveSegCount", 4624, waveType.value);
        return;
    }
    // The reference index has to name a remaining segment: with refVKnot at 5, shrinking to 4
    // segments puts it back to 0.
    if (refVKnot.value >= n)
        refVKnot.value = 0;
    waveSegCnt.value = n;
    waveSeg.allocate(n, false);
}

void NvWave46::setNormSegCount(std::uint8_t n)
{
    if (!isSingleType()) {
        if (n == getNormSegCount())
            return;
        std::printf(kNotSingle, "NvWave46::setNormSegCount", 4644, waveType.value);
        return;
    }
    if (n > kMaxNormSegments) {
        std::printf("%s : unreasonable %s count value %d)\n", "NvWave46::setNormSegCount", "NormSegCount", n);
        return;
    }
    normSegCnt.value = n;
    normSeg.allocate(n, false);
}

// Follows up to eight source links to the waveform that has none. The accessors depend on this
// never running endlessly, even when waveforms were linked by hand.
const NvWave46& NvWave46::root() const
{
    const NvWave46* wave = this;
    for (int step = 0; wave->sourceWave && step < kMaxChainSteps; ++step)
        wave = wave->sourceWave;
    // A chain that does not end is a loop; the decoder refuses those, and a hand-made one reads this waveform.
    return wave->sourceWave ? *this : *wave;
}

NvWaveSegment46* NvWave46::getWaveSeg(std::uint8_t i) const
{
    return root().waveSeg.elementAs<NvWaveSegment46>(i);
}

NvNormSegment46* NvWave46::getNormSeg(std::uint8_t i) const
{
    return root().normSeg.elementAs<NvNormSegment46>(i);
}

std::uint32_t NvWave46::getWaveSegCount() const
{
    return root().waveSeg.elementCount();
}

std::uint8_t NvWave46::getNormSegCount() const
{
    return static_cast<std::uint8_t>(root().normSeg.elementCount());
}

// Any set other than 1 selects jetNorm2. The bound is taken from jetNorm for both, which
// setWaveType sizes alike.
std::uint8_t NvWave46::getJetNormValue(std::uint32_t jet, int set) const
{
    const NvWave46& r = root();
    if (jet >= r.jetNorm.count())
        return 0;
    return set == 1 ? r.jetNorm.at(jet) : r.jetNorm2.at(jet);
}

// Set points are indexed by control channel, not by heater, so the root's model maps the heater
// first. A negative channel means that the head lacks this heater, and the answer is 0.
std::uint16_t NvWave46::getReadySetpoint(int heater) const
{
    const NvWave46& r = root();
    if (!r.headNv)
        return 0;
    const int channel = r.headNv->heaterMap(heater);
    if (channel < 0) {
        std::printf("%s:%d - Head Does not support heater(%d:%s)\n", "HeadNvram46::htrIndexToControlChannelIndex", 5534,
                    heater, heaterName(heater));
        return 0;
    }
    return r.readySP.at(static_cast<std::size_t>(channel));
}

float NvWave46::getRefVKnotVolt() const
{
    const NvWave46& r = root();
    const NvWaveSegment46* segment = r.waveSeg.elementAs<NvWaveSegment46>(r.refVKnot.value);
    return segment ? segment->volt.value : 0.0f;
}

// Stops at the first waveform that has a plot of its own, which may come before the root. At the
// end of the chain the plot inside the root's YDPComp46 is the fallback. A looping chain gives
// null after nine waveforms.
DriftCompensationPlot* NvWave46::getDriftPlot() const
{
    const NvWave46* wave = this;
    for (int step = 0; step <= kMaxChainSteps; ++step) {
        if (wave->driftPlot)
            return wave->driftPlot.get();
        if (!wave->sourceWave)
            return wave->ydpComp ? &wave->ydpComp->dcPlot : nullptr;
        wave = wave->sourceWave;
    }
    return nullptr;
}

YDPComp46* NvWave46::getYdpComp() const
{
    return root().ydpComp.get();
}

namespace {

// Waveform index of the model, or null when the model has no such waveform.
NvWave46* modelWave(HeadNvram46* model, std::size_t index)
{
    auto* waves = dynamic_cast<NvCollectionArray*>(&model->section(NvSectionSlot::Waves).collection());
    return waves ? waves->elementAs<NvWave46>(index) : nullptr;
}

// True when following candidate's sources comes back to wave.
bool leadsBackTo(const NvWave46* candidate, const NvWave46* wave)
{
    // A chain still running after nine waveforms also counts as leading back, so a loop that does
    // not pass through wave is refused too. A null candidate gives false.
    for (int step = 0; candidate && step <= kMaxChainSteps; ++step) {
        if (candidate == wave)
            return true;
        candidate = candidate->source();
    }
    return candidate != nullptr;
}

} // namespace

// Finds the waveform that waveSource names and links to it. An index within the count but without
// an NvWave46 behind it passes with sourceWave null, so the caller must test the pointer, as
// decodeYnorm does. A false return leaves sourceWave untouched.
bool NvWave46::validateWaveSource()
{
    const std::uint8_t index = waveSource.value;
    if (!headNv) {
        std::printf("%s:%d : No Head reference to find waveSource (%d)\n", "NvWave46::validateWaveSource", 4536, index);
        return false;
    }
    const std::uint8_t waves = headNv->header().waveCnt.value;
    if (index >= waves) {
        std::printf("%s:%d : WaveSource Index (%d) out of range.  Only %d waves present\n",
                    "NvWave46::validateWaveSource", 4541, index, waves);
        return false;
    }
    NvWave46* candidate = modelWave(headNv, index);
    // A YNORM naming itself, or two naming each other, would have no root to read.
    if (leadsBackTo(candidate, this)) {
        std::printf("%s - WaveSource Index (%d) leads back to this waveform\n", "NvWave46::validateWaveSource", index);
        return false;
    }
    sourceWave = candidate;
    return true;
}

bool NvWave46::import(const NvCollection* other)
{
    const auto* from = dynamic_cast<const NvWave46*>(other);
    if (!from)
        return false;
    if (from == this)
        return true;
    // The model must be known before setWaveType, which sizes arrays from its header. The
    // waveform's own model, two parents up, comes first; the other's model is the fallback.
    if (!headNv) {
        headNv = parent() ? dynamic_cast<HeadNvram46*>(parent()->parent()) : nullptr;
        if (!headNv)
            headNv = from->headNv;
    }
    setWaveType(from->waveType.value);
    setDriftComensationType(static_cast<int>(from->driftCompType.value), "NvWave46::import");
    setWaveSegCount(
        static_cast<std::uint8_t>(from->sourceWave ? from->getWaveSegCount() : from->waveSeg.elementCount()));
    setNormSegCount(from->sourceWave ? from->getNormSegCount()
                                     : static_cast<std::uint8_t>(from->normSeg.elementCount()));
    sourceWave = nullptr;
    // The source is looked up by index in this waveform's model instead of copying the other's
    // pointer, which could tie it to a waveform of another head. An index that would form a loop
    // leaves it without a source.
    if (from->waveType.value == static_cast<std::uint8_t>(NvWaveType::YNORM) && headNv) {
        NvWave46* candidate = modelWave(headNv, from->waveSource.value);
        if (!leadsBackTo(candidate, this))
            sourceWave = candidate;
    }

    // Items are paired by position, not by name: two of them are called "reserved1" (the header's array and
    // the Y-norm byte), and a lookup by name would hand both the array.
    const auto mine = items();
    const auto theirs = from->items();
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
        mine[i]->import(theirs[i]);
    return importCollections(from);
}

// The region starts at its first segment and ends at its last one before a break. Segments of
// other regions in between are skipped unless their drive equals their connect, which ends the
// search. With regions 7, 0, 0, 7, 0, region 0 spans 1 to 4, or 1 to 2 if segment 3 has equal
// signals. When no segment has the region, beginSeg and endSeg keep their values.
void findRegionSegments(NvNormSegment46& segment, std::uint8_t region, const NvWave46& wave)
{
    const std::uint32_t count = wave.getWaveSegCount();
    std::uint32_t i = 0;
    for (; i < count; ++i)
        if (wave.getWaveSeg(static_cast<std::uint8_t>(i))->normRegion.value == region)
            break;
    if (i == count)
        return;
    segment.beginSeg.value = static_cast<std::uint8_t>(i);
    for (; i < count; ++i) {
        const NvWaveSegment46& s = *wave.getWaveSeg(static_cast<std::uint8_t>(i));
        if (s.normRegion.value == region)
            segment.endSeg.value = static_cast<std::uint8_t>(i);
        else if (s.drive.value == s.connect.value)
            break;
    }
}

} // namespace tolm
