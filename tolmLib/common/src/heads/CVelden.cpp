#include "heads/CVelden.h"

#include "board/CTolm.h"
#include "headNv/models/CVeldenNv.h"

namespace tolm {

CVelden::CVelden(CTolm* owner) : CQuarlin(owner)
{
    familyCode = kHeadVelden;
    jetCount = 1236;
    decoded = false;
    waveGenWords = 2048;
    waveRamWords = 1024;
    waveGenBytes = 8192;
    // Fresh, cleared tables: the first test pulse sends every word of them.
    waveRam.assign(static_cast<std::size_t>(waveRamWords), 0);
    waveGen.assign(static_cast<std::size_t>(waveGenWords), 0);
    nv = std::make_unique<CVeldenNv>();
    minWaveClocks = 261;
    waveBufCapacity = 8192;
    // The Velden head sets the strobe latency again, as the Quarlin part of it did.
    board->cameraStrobe.strobeLatency = 1;
    const std::uint32_t latencyMinusOne = 0;
    board->writeRegs(0x20058, &latencyMinusOne, 1, "CTolm::setStrobeLatency");
}

} // namespace tolm
