// Fuzz target: arbitrary bytes as a version-2 waveform exchange record (255 knots of 36 bytes, zero-padded), as a
// remote client can send one. It goes through a Quarlin head's setWaveformV2; a record the head takes must pass
// the waveform check as stored, read back through getWaveformV2 and convert for the wave generator without fault.
// Run with -close_fd_mask=1.
#include "port/BoardDriverPort.h"
#include "board/CTolmArray.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/CQuarlin.h"
#include "heads/QuarlinWaveEncoder.h"
#include "heads/WaveformCheck.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWave = 2; // a SINGLE waveform of the generated head

// One simulated Quarlin board whose head holds the default machine's first calibration image, for the whole run.
tolm::CQuarlin& head()
{
    static tolm::CQuarlin* quarlin = [] {
        tolm::sim::SimDescription description;
        tolm::sim::SimBoardDescription board;
        board.name = "board0";
        board.headTypeCode = 1;
        board.headImageFile = WAX_SOURCE_DIR "/tolmLib/sim/configs/quarlin-0.hcd";
        description.boards.push_back(board);
        tolm::port::installDriverPort(std::make_shared<tolm::sim::SimBoardDriver>(std::move(description)));
        u32 boards = 0;
        tolmInitAllBoards(&boards, true);
        tolm::CTolm* b = tolm::lookupBoard(1);
        auto* h = b ? dynamic_cast<tolm::CQuarlin*>(b->headObject()) : nullptr;
        if (!h || !h->isHcdDecoded())
            std::abort();
        return h;
    }();
    return *quarlin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<WaveformKnot> record(255);
    if (size > 0)
        std::memcpy(record.data(), data, std::min(size, record.size() * sizeof(WaveformKnot)));
    tolm::CQuarlin& h = head();
    if (h.setWaveformV2(kWave, record.data()) != tolmSuccess)
        return 0;
    const tolm::NvWave46& wave = *h.model().sectionAs<tolm::NvWaveSection>(tolm::NvSectionSlot::Waves)->wave(kWave);
    if (wave.getWaveSegCount() > 0 && tolm::checkWaveform(wave) != 1)
        std::abort();
    std::vector<WaveformKnot> back(255);
    if (h.getWaveformV2(kWave, back.data()) != tolmSuccess)
        std::abort();
    for (std::uint32_t k = 0; k < wave.getWaveSegCount(); ++k)
        if (back[k].volts != record[k].volts && !(back[k].volts != back[k].volts))
            std::abort();
    std::vector<std::uint32_t> table(tolm::CHead::kWaveBufWords);
    std::int32_t words = 0;
    h.convert_wave(wave, table.data(), &words);
    return 0;
}
