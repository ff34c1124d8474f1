#include "heads/CQuarlin.h"

#include "board/CTolm.h"

#include <cstdio>
#include <new>

namespace tolm {

CQuarlin::CQuarlin(CTolm* owner) : CHead(owner)
{
    familyCode = kHeadQuarlin;
    jetCount = 880;
    // The strobe fires one dot clock after the camera trigger on these heads.
    board->cameraStrobe.strobeLatency = 1;
    std::uint32_t latencyMinusOne = 0;
    board->writeRegs(reg::kStrobeLatency, &latencyMinusOne, 1, "CTolm::setStrobeLatency");
}

TolmStatus CQuarlin::readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count)
{
    if (count < 0)
        return tolmFailure;
    std::vector<std::uint32_t> words;
    try {
        words.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (TolmStatus status = board->readHead(address, words.data(), count, "CQuarlin::readHeadNvram")) {
        std::printf("Error return from readHead() %d\n", status);
        return tolmFailure;
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(words[i]);
    return tolmSuccess;
}

TolmStatus CQuarlin::readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count)
{
    return readHeadNvram(buffer, static_cast<std::uint32_t>(offset) + kHcdBaseWord, static_cast<std::int32_t>(count));
}

} // namespace tolm
