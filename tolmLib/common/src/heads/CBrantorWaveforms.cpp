// Brantor waveform loading: one formatted list split between the head's waveform memory (control bits) and
// the board's wave generator (drive levels).

#include "board/CTolm.h"
#include "headNv/models/CHeadNv.h"
#include "heads/BoardFiring.h"
#include "heads/BrantorHeadMap.h"
#include "heads/BrantorWaveFormat.h"
#include "heads/CBrantor.h"
#include "heads/ProvisionMask.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

namespace {
constexpr const char* kLoadCaller = "CBrantor::loadHcdWaveformData";
} // namespace

std::uint8_t CBrantor::featureVersion() const
{
    return nv->printerVarByte(CHeadNv::FeatureVersion);
}

// Converts one waveform into out, which must have room for waveGenWords + 1 words. A nonzero
// answer leaves count and tooLong as they were; tooLong may be null, and a list that was cut short
// still answers 0, so the caller has to check the flag.
int CBrantor::formatWaveformForHW(const NvWave46* wave, std::uint32_t* out, std::int32_t* count, bool* tooLong)
{
    if (!wave || !out || !count)
        return tolmFailure;
    const BrantorFormatting how{waveCalFactorVpp, waveCalFactorVss, waveGenWords, featureVersion() < 3};
    const BrantorFormatted made = formatBrantorWave(waveShapeOf(*wave), how,
                                                    {out, static_cast<std::size_t>(waveGenWords) + 1});
    if (made.status != 0)
        return made.status;
    *count = made.count;
    if (tooLong)
        *tooLong = made.tooLong;
    return 0;
}

TolmStatus CBrantor::loadHcdWaveformData(std::int32_t waveIndex)
{
    // A provisioned skip answers success even for an undecoded head, and leaves tables and firing
    // untouched.
    if (provisionSkips(SKIP_WAVEFORM_LOAD, kLoadCaller))
        return tolmSuccess;
    if (!decoded)
        return tolmFailure;
    board->disableWaveFire();
    std::fill(waveRam.begin(), waveRam.end(), 0u);
    std::fill(waveGen.begin(), waveGen.end(), 0u);
    float vref = 0;
    // This status is the answer only when waveIndex lies outside the stored waveforms; otherwise
    // each branch below replaces it.
    TolmStatus result = getWaveformVref(waveIndex, &vref);
    if (waveIndex >= 0 && waveIndex < calibrationWaveCount()) {
        std::int32_t total = 0;
        bool tooLong = false;
        if (!isGrayscaleMode()) {
            result = formatWaveformForHW(calibrationWave(waveIndex), waveBuf.data(), &total, &tooLong);
        } else if (calibrationWaveCount() >= 2) {
            // Grey-scale heads fire both drop sizes from one list: waveform 0, then waveform 1 right behind it.
            std::int32_t first = 0, second = 0;
            bool secondTooLong = false;
            result = formatWaveformForHW(calibrationWave(0), waveBuf.data(), &first, &tooLong);
            // The second conversion may write waveGenWords + 1 words starting at first. If
            // waveGenWords were 4096, the 8192-word buffer would take it up to first = 4095.
            tooLong = tooLong || static_cast<std::size_t>(first + waveGenWords) + 1 > waveBuf.size();
            if (result == 0 && !tooLong)
                result = formatWaveformForHW(calibrationWave(1), waveBuf.data() + first, &second, &secondTooLong);
            total = first + second;
            tooLong = tooLong || secondTooLong;
        } else {
            result = tolmFailure;
        }
        // A pulse cut short by the table would fire a different waveform than the one stored: refused whole.
        if (result == 0 && (tooLong || total > waveGenWords))
            result = tolmFailure;
        // On failure neither table is sent; both stay zeroed in memory.
        if (result != 0) {
            std::printf("Error converting waveform information to binary form.\n");
            result = tolmFailure;
        } else {
            const auto words = static_cast<std::size_t>(total);
            // Two list entries share one head word: bits 16-24 of the even entry land in bits 0-8,
            // those of the odd entry in bits 9-17. Entries 0x00050000 and 0x00030000 give 5 | 3 <<
            // 9 = 0x605.
            for (std::size_t j = 0; j < words && j / 2 < waveRam.size(); j += 2)
                waveRam[j / 2] = ((waveBuf[j] >> 16) & 0x1FF) | ((waveBuf[j + 1] >> 16) & 0x1FF) << 9;
            for (std::size_t j = 0; j < words && j < waveGen.size(); ++j)
                waveGen[j] = waveBuf[j] & 0xFFFF;
            // The full table goes out, so zeros replace whatever a longer earlier waveform left
            // behind the new list.
            board->writeHead(bhead::kWaveformMemory, waveRam.data(), static_cast<std::uint32_t>(waveRam.size()),
                             kLoadCaller);
            result = board->writeRegs(reg::kWaveTable, waveGen.data(), waveGenBytes / 4, kLoadCaller);
            if (result != tolmSuccess)
                std::printf("Error writing the Vss-Vpp values to the TOLM: tolmNum %d:%d\n", board->tolmNum.load(),
                            result);
        }
    }
    // Every path after disableWaveFire must come through here, failed conversions included; do not
    // return early in between.
    restoreWaveFire(*board);
    return result;
}

} // namespace tolm
