#include "heads/CHead.h"

#include "board/CTolm.h"
#include "board/TraceLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolm {

namespace {
constexpr std::uint32_t kImageHeaderBytes = 16;
constexpr std::uint32_t kPageBytes = 16;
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

CHead::CHead(CTolm* owner) : board(owner) {}

CHead::~CHead() = default;

bool CHead::readHcdImage()
{
    shadowImage.clear();
    std::uint8_t header[kImageHeaderBytes] = {};
    if (TolmStatus status = readHeadHcd(header, 0, kImageHeaderBytes)) {
        std::printf("error...............readHeadHcd returns error: %d\n", status);
        return false;
    }
    const int format = header[0];
    const int pageCount = (header[1] << 8) | header[2];
    std::printf("...................HcdImage format %d pageCnt %d\n", format, pageCount);
    if (format != 45 && format != 46) {
        std::printf("error...........invalid hcdImage format: %d", format);
        return false;
    }
    if (pageCount == 0) {
        std::printf("error...........invalid hcdImage pageCnt: %d", pageCount);
        return false;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(pageCount) * kPageBytes);
    if (readHeadHcd(image.data(), 0, static_cast<std::uint32_t>(image.size())) != tolmSuccess)
        return false;
    shadowImage = std::move(image);
    return true;
}

TolmStatus CHead::loadShadowHcdFromHead(bool /*force*/)
{
    // Until the calibration codec decodes the image, a complete image with a valid header stands for a
    // decoded one; anything else leaves the head undecoded.
    decoded = readHcdImage();
    return decoded ? tolmSuccess : tolmFailure;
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
