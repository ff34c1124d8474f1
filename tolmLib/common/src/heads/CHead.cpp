#include "heads/CHead.h"

#include "board/CTolm.h"
#include "board/TraceLog.h"
#include "heads/HeadOverrides.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

static_assert(sizeof(WaveformKnot) == 36);
static_assert(sizeof(WaveformKnotV1) == 24);
static_assert(sizeof(ThermistorTypeRecord) == 7 * 4);
static_assert(sizeof(InkLevelSenseConfig) == 12 * 4);

namespace tolm {

namespace {
constexpr std::uint32_t kImageHeaderBytes = 16;
constexpr std::uint32_t kPageBytes = 16;
constexpr int kFirstFormat = 45;
constexpr int kLastFormat = 46;

struct ImageHeader {
    int format = 0;
    std::uint32_t pageCount = 0;
};

ImageHeader readHeader(const std::uint8_t* bytes)
{
    return {bytes[0], static_cast<std::uint32_t>((bytes[1] << 8) | bytes[2])};
}
} // namespace

void CHead::fillStandardGeometry(HeadMiscInfo& info) const
{
    // The jet layout of each family as the machine's heads carry it (two jet rows), until the calibration
    // model reports the stored one.
    info.rowSpacingCount = 1;
    info.slotsPerGroup = 4;
    info.rowCount = 2;
    info.bitsPerPixel = 1;
    if (familyCode == kHeadBrantor) {
        info.rowDpi = 600;
        info.jetsPerRow = 2828;
        info.miscValue = 2;
        const std::int32_t rows[4] = {1, 0, 1, 0}, offsets[4] = {0, 0, 1, 1};
        std::copy(rows, rows + 4, info.slotRow);
        std::copy(offsets, offsets + 4, info.slotJetOffset);
        return;
    }
    info.usesJetCorrections = 1;
    info.rowDpi = familyCode == kHeadVelden ? 75 : 150;
    info.jetsPerRow = jetCount / 2;
    info.miscValue = 3;
    const std::int32_t rows[4] = {0, 0, 1, 1}, offsets[4] = {0, 1, 0, 1};
    std::copy(rows, rows + 4, info.slotRow);
    std::copy(offsets, offsets + 4, info.slotJetOffset);
}

HeadOverrides& HeadOverrides::instance()
{
    static HeadOverrides overrides;
    return overrides;
}

CHead::CHead(CTolm* owner) : board(owner) {}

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

bool CHead::readStoredImage(std::vector<std::uint8_t>& image)
{
    image.clear();
    std::uint8_t headerBytes[kImageHeaderBytes] = {};
    if (TolmStatus status = readHeadHcd(headerBytes, 0, kImageHeaderBytes)) {
        std::printf("error...............readHeadHcd returns error: %d\n", status);
        return false;
    }
    const ImageHeader header = readHeader(headerBytes);
    std::printf("...................HcdImage format %d pageCnt %u\n", header.format, header.pageCount);
    if (header.format < kFirstFormat || header.format > kLastFormat) {
        std::printf("error...........invalid hcdImage format: %d", header.format);
        return false;
    }
    if (header.pageCount == 0) {
        std::printf("error...........invalid hcdImage pageCnt: %u", header.pageCount);
        return false;
    }
    try {
        image.resize(static_cast<std::size_t>(header.pageCount) * kPageBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (readHeadHcd(image.data(), 0, static_cast<std::uint32_t>(image.size())) != tolmSuccess) {
        image.clear();
        return false;
    }
    return true;
}

std::int32_t CHead::calibrationWaveCount() const
{
    return decoded ? -1 : 0;
}

std::int32_t CHead::calibrationJetCount() const
{
    return jetCount;
}

bool CHead::calibrationWaveShape(std::int32_t, WaveShape&) const
{
    return false;
}

std::int8_t CHead::calibrationNormValue(std::int32_t, std::int32_t) const
{
    return 0;
}

TolmStatus CHead::decodeShadowHcd(std::span<const std::uint8_t> image)
{
    if (image.data() == nullptr)
        return tolmFailure;
    // An image names its own length; a buffer shorter than that (a cut or hostile file) is refused before
    // anything reads its pages.
    bool complete = image.size() >= kImageHeaderBytes;
    ImageHeader header;
    if (complete) {
        header = readHeader(image.data());
        complete = header.format >= kFirstFormat && header.format <= kLastFormat && header.pageCount > 0 &&
                   static_cast<std::size_t>(header.pageCount) * kPageBytes <= image.size();
    }
    if (!complete) {
        decoded = false;
        return tolmHeadInitNotComplete;
    }
    shadowImage.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(header.pageCount * kPageBytes));
    decoded = true;
    return tolmSuccess;
}

TolmStatus CHead::readHeadHcdImage(const std::uint8_t** image, std::uint32_t* size)
{
    if (!readStoredImage(transferImage))
        return tolmFailure;
    if (image)
        *image = transferImage.data();
    if (size)
        *size = static_cast<std::uint32_t>(transferImage.size());
    return tolmSuccess;
}

TolmStatus CHead::encodeShadowHcd(const std::uint8_t** image, std::uint32_t* size)
{
    if (shadowImage.empty())
        return tolmFailure;
    transferImage = shadowImage;
    if (image)
        *image = transferImage.data();
    if (size)
        *size = static_cast<std::uint32_t>(transferImage.size());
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

TolmStatus CHead::showHeadHcd(const char* section)
{
    std::printf("showHeadHcd: %s\n", section ? section : "");
    std::fflush(stdout);
    return tolmSuccess;
}

TolmStatus CHead::getThermalSetpoint(std::int32_t waveIndex, std::int32_t, float*)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    // A waveform the shadow copy does not hold leaves the caller's value as it was.
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount())
        return tolmSuccess;
    return tolmSuccess;
}

TolmStatus CHead::setHeaterSetpoint(std::int32_t waveIndex, std::int32_t, float)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount())
        return tolmSuccess;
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
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->jetCount = jetCount;
        fillStandardGeometry(*info);
    }
    return tolmSuccess;
}

} // namespace tolm
