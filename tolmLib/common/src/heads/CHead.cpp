#include "heads/CHead.h"

#include "board/CTolm.h"
#include "board/TraceLog.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/HeadOverrides.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

static_assert(sizeof(WaveformKnot) == 36);
static_assert(sizeof(WaveformKnotV1) == 24);
static_assert(sizeof(ThermistorTypeRecord) == 7 * 4);
static_assert(sizeof(InkLevelSenseConfig) == 12 * 4);

namespace tolm {

TolmStatus CHead::loadHcdToHead()
{
    if (HeadOverrides::instance().skipHcdHwUpdate.load())
        return tolmFailure;
    FirstFailure keep;
    loadHcdSteps(keep);
    return keep.status();
}

namespace {
constexpr std::size_t kImageHeaderBytes = 16;
constexpr std::size_t kPageBytes = 16;

// The bytes an image announces (its page count, bytes 1-2), as far as the buffer holds them; at least the first
// page, so that the decoder itself reports a buffer too short for one.
std::span<const std::uint8_t> announcedImage(std::span<const std::uint8_t> image)
{
    if (image.size() < kImageHeaderBytes)
        return image;
    const std::size_t pages = static_cast<std::size_t>((image[1] << 8) | image[2]);
    return image.first(std::min(image.size(), std::max(kImageHeaderBytes, pages * kPageBytes)));
}
// The norm set a store writes: set 1 "jetNorm", any other "jetNorm2". Storing set 2 turns a SINGLE waveform into
// SINGLE_V2; a second set in use is counted. Nothing stored before is lost on the way.
NvNorm_t& normSetForStore(NvWave46& wave, std::uint32_t set)
{
    // Changing the type re-sizes the waveform's norm arrays; the first set is carried over.
    if (set == 2 && wave.waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE)) {
        const std::vector<std::uint8_t> first(wave.jetNorm.values().begin(), wave.jetNorm.values().end());
        wave.setWaveType(static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
        if (wave.jetNorm.count() < first.size())
            wave.jetNorm.resize(static_cast<std::uint32_t>(first.size()));
        for (std::size_t j = 0; j < first.size(); ++j)
            wave.jetNorm.set(j, first[j]);
    }
    NvNorm_t& norms = set == 1 ? wave.jetNorm : wave.jetNorm2;
    // A SINGLE waveform stores no second set; it gets one the size of the first before values land in it.
    if (norms.count() < wave.jetNorm.count()) {
        const std::vector<std::uint8_t> kept(norms.values().begin(), norms.values().end());
        norms.resize(wave.jetNorm.count());
        for (std::size_t j = 0; j < kept.size(); ++j)
            norms.set(j, kept[j]);
    }
    // A second set in use is counted, also on a SINGLE waveform whose body kept no count.
    if (set != 1 && wave.jetNormCount.value < 2)
        wave.jetNormCount.value = 2;
    return norms;
}
} // namespace

HeadOverrides& HeadOverrides::instance()
{
    static HeadOverrides overrides;
    return overrides;
}

CHead::CHead(CTolm* owner) : board(owner)
{
}

CHead::~CHead() = default;

void CHead::getWaveCalFactors(float* vpp, float* vss) const
{
    if (vpp)
        *vpp = waveCalFactorVpp;
    if (vss)
        *vss = waveCalFactorVss;
}

void CHead::setWaveCalFactors(float vpp, float vss)
{
    waveCalFactorVpp = vpp;
    waveCalFactorVss = vss;
}

// A head without a memory model (no family behind it) holds no calibration: no waveforms, the head's own jets.
std::int32_t CHead::calibrationWaveCount() const
{
    return nv ? nv->header().waveCnt.value : 0;
}

std::int32_t CHead::calibrationJetCount() const
{
    return nv ? nv->header().jetCount.value : jetCount;
}

NvWave46* CHead::calibrationWave(std::int32_t waveIndex) const
{
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount())
        return nullptr;
    const auto* waves = dynamic_cast<const NvWaveSection*>(&nv->section(NvSectionSlot::Waves));
    return waves ? waves->wave(static_cast<std::size_t>(waveIndex)) : nullptr;
}

TolmStatus CHead::decodeShadowHcd(std::span<const std::uint8_t> image)
{
    if (image.data() == nullptr)
        return tolmFailure;
    // The decoder corrects pages in place; the caller's bytes stay as they were.
    const std::span<const std::uint8_t> announced = announcedImage(image);
    std::vector<std::uint8_t> scratch(announced.begin(), announced.end());
    // The decoder fills the model as it goes, so a refused image would leave it half replaced: the whole image it
    // held is kept and decoded again. The head is still marked undecoded.
    std::vector<std::uint8_t> previous = shadowImage();
    decoded = nv->Decode(scratch) == kNvDecoded;
    if (!decoded && !previous.empty())
        nv->Decode(previous);
    return decoded ? tolmSuccess : tolmHeadInitNotComplete;
}

std::vector<std::uint8_t> CHead::shadowImage()
{
    if (nv->decodeStatus() != kNvDecoded)
        return {};
    std::vector<std::uint8_t> image(nv->getHcdImageSize(), 0);
    if (image.size() < kNvPageBytes || nv->encodeQuietly(image) != kNvDecoded)
        return {};
    // The image is as long as its pages say, the rest of the buffer is not part of it.
    const std::size_t pages = (std::size_t(image[1]) << 8) | image[2];
    if (pages * kNvPageBytes > image.size())
        return {};
    image.resize(pages * kNvPageBytes);
    return image;
}

TolmStatus CHead::readHeadHcdImage(const std::uint8_t** image, std::uint32_t* size)
{
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (nv->readHcdImage(nvPort, &bytes, &length) != 1)
        return tolmFailure;
    if (image)
        *image = bytes;
    if (size)
        *size = length;
    return tolmSuccess;
}

TolmStatus CHead::encodeShadowHcd(const std::uint8_t** image, std::uint32_t* size)
{
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (nv->writeHcdImage(&bytes, &length) != 1)
        return tolmFailure;
    if (image)
        *image = bytes;
    if (size)
        *size = length;
    return tolmSuccess;
}

TolmStatus CHead::loadShadowHcdFromHead(bool force)
{
    if (HeadOverrides::instance().skipHcdRead.load() && !force)
        return tolmFailure;
    const std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    if (readHeadHcdImage(&image, &size) != tolmSuccess)
        return tolmFailure;
    if (decodeShadowHcd({image, size}) != tolmSuccess)
        return tolmFailure;
    if (TolmStatus status = loadHcdToHead())
        return status;
    return applyHcdWaveCal();
}

TolmStatus CHead::getThermalSetpoint(std::int32_t waveIndex, std::int32_t heater, float* degrees)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    // A waveform the shadow copy does not hold leaves the caller's value as it was.
    const NvWave46* wave = calibrationWave(waveIndex);
    if (wave && degrees)
        *degrees = static_cast<float>(wave->getReadySetpoint(heater)) * 0.0625F;
    return tolmSuccess;
}

TolmStatus CHead::setHeaterSetpoint(std::int32_t waveIndex, std::int32_t heater, float degrees)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    NvWave46* wave = calibrationWave(waveIndex);
    if (!wave)
        return tolmSuccess;
    const int channel = nv->heaterMap(heater);
    if (channel < 0) {
        std::printf("%s:%d - Head Does not support heater(%d:%s)\n", "HeadNvram46::htrIndexToControlChannelIndex", 5534,
                    heater, heaterName(heater));
        return tolmSuccess;
    }
    // Sixteenths of a degree, rounded by adding a half to the single-precision product.
    const double sixteenths = static_cast<double>(degrees * 16.0F) + 0.5;
    const auto stored = static_cast<std::uint16_t>(static_cast<std::int32_t>(sixteenths));
    wave->readySP.set(static_cast<std::size_t>(channel), stored);
    return tolmSuccess;
}

TolmStatus CHead::getWaveformCount(std::uint32_t* count)
{
    if (!decoded) {
        if (count)
            *count = 0;
        return tolmHeadInitNotComplete;
    }
    if (count)
        *count = static_cast<std::uint32_t>(calibrationWaveCount());
    return tolmSuccess;
}

std::int32_t CHead::normValueCount(std::int32_t count) const
{
    return std::min({count, jetCount, calibrationJetCount()});
}

TolmStatus CHead::getNormVals(std::int32_t waveIndex, std::int32_t count, std::uint8_t* list, std::uint32_t set)
{
    if (count != calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    const NvWave46* wave = calibrationWave(waveIndex);
    if (!wave || !list)
        return tolmSuccess;
    for (std::int32_t j = 0; j < normValueCount(count); ++j)
        list[j] = wave->getJetNormValue(static_cast<std::uint32_t>(j), static_cast<int>(set));
    return tolmSuccess;
}

TolmStatus CHead::loadNormVals(std::int32_t waveIndex, std::int32_t count, const std::uint8_t* list, std::uint32_t set)
{
    if (count != calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    NvWave46* wave = calibrationWave(waveIndex);
    if (wave && list) {
        NvNorm_t& norms = normSetForStore(*wave, set);
        for (std::int32_t j = 0; j < normValueCount(count); ++j)
            norms.set(static_cast<std::size_t>(j), list[j]);
    }
    // The reload's result is not the caller's: the stored values changed either way.
    if (isGrayscaleMode() == 1 || waveIndex == activeWaveform)
        loadHcdNormVals(waveIndex);
    return tolmSuccess;
}

TolmStatus CHead::setJetNorm(std::int32_t waveIndex, std::int32_t jet, std::int32_t value, std::uint32_t set)
{
    if (jet < 1 || jet > calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (NvWave46* wave = calibrationWave(waveIndex))
        normSetForStore(*wave, set).set(static_cast<std::size_t>(jet - 1), static_cast<std::uint8_t>(value));
    if (isGrayscaleMode() == 1 || waveIndex == activeWaveform)
        loadHcdNormVals(waveIndex);
    return tolmSuccess;
}

TolmStatus CHead::getMfgCode(std::uint32_t* code)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (code)
        *code = std::bit_cast<std::uint32_t>(nv->header().iniVer.value);
    return tolmSuccess;
}

TolmStatus CHead::getHcdMiscInfo(HeadMiscInfo* info, const char* caller)
{
    if (!decoded) {
        char line[1024];
        std::snprintf(line, sizeof line, "tolm %d : %s(%p) called by %s() returned %s(%d)", board->tolmNum.load(),
                      "CHead::getHcdMiscInfo", static_cast<void*>(info), caller ? caller : "unknown",
                      tolmStatusName(tolmHeadInitNotComplete), tolmHeadInitNotComplete);
        TraceLog::instance().publishTrail(line);
        return tolmHeadInitNotComplete;
    }
    if (info)
        nv->getHcdMiscInfo(info);
    return tolmSuccess;
}

CHead* headOf(const CTolm* board)
{
    return board ? static_cast<CHead*>(board->headObject()) : nullptr;
}

} // namespace tolm
