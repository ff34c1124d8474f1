#include "heads/CBrantor.h"

#include "board/CTolm.h"
#include "headNv/models/CBrantorNv.h"

#include <cstdio>
#include <new>

namespace tolm {

CBrantor::CBrantor(CTolm* owner) : CHead(owner)
{
    familyCode = kHeadBrantor;
    jetCount = 5544;
    grayscaleFlag = 1;
    minWaveClocks = 465;
    waveBufCapacity = 4096;
    nv = std::make_unique<CBrantorNv>();
    board->readRegs(reg::kHeadVersion, &headFpgaVersion_, 1, "CBrantor::CBrantor");
}

TolmStatus CBrantor::readHeadNvram(std::uint8_t* buffer, std::uint32_t offset, std::int32_t count)
{
    if (count < 0 || (count > 0 && !buffer))
        return tolmFailure;
    std::vector<std::uint32_t> words;
    try {
        words.resize((static_cast<std::size_t>(count) + 1) / 2);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (TolmStatus status = board->readHead16(kFlashWindow + offset, words.data(),
                                              static_cast<std::int32_t>(words.size()), "CBrantor::readHeadNvram")) {
        std::printf("Error return from readHead16() %d\n", status);
        return tolmFailure;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t word = words[static_cast<std::size_t>(i / 2)];
        buffer[i] = static_cast<std::uint8_t>(i % 2 == 0 ? word >> 8 : word);
    }
    return tolmSuccess;
}

TolmStatus CBrantor::readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count)
{
    std::uint32_t version = 0;
    if (TolmStatus status = board->readRegs(reg::kHeadVersion, &version, 1, "CBrantor::readHeadHcd"))
        return status;
    // Head FPGA 4.0 moved the calibration image up in the flash.
    const std::uint32_t base = (version >> 16) < 4 ? 0x60000 : 0xC0000;
    return readHeadNvram(buffer, base + static_cast<std::uint32_t>(offset) / 2, static_cast<std::int32_t>(count));
}

} // namespace tolm
