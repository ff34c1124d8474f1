// The waveform section of the head memory image.
#include "NvWaveSection.h"

#include "HeadNvram46.h"
#include "headNv/items/NvCollectionFactory.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

// Owns the array of waveforms and moves it between the model and the stored image. sizeFromCounts
// must run first with the header counts filled in, because it makes the elements that decode and
// encode look up by index. Both then walk the waveforms in index order with no gaps between them,
// and stop with 0 at the first one that is missing or fails. The report methods skip missing
// waveforms instead.
NvWaveSection::NvWaveSection(NvCollection* root)
    : NvSectionOf<NvCollectionArray>(root, "Wave", NvSharedFactory<NvWave46>::instance())
{
}

std::size_t NvWaveSection::decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream)
{
    std::size_t position = 0;
    const int waves = model.header().waveCnt.value;
    for (int i = 0; i < waves; ++i) {
        NvWave46* w = wave(static_cast<std::size_t>(i));
        if (!w) {
            std::printf("%s - waveform %d of %d was never made\n", "HeadNvram46::headReformat", i, waves);
            return 0;
        }
        // Each waveform reports how many bytes it used, and that sets where the next one starts:
        // sizes 120 and 80 put the second at offset 120 and return 200. A wrong size would shift
        // every later waveform.
        const std::size_t size = w->decode(&model, format, stream.subspan(position));
        if (size == 0)
            return 0;
        position += size;
        if (headNvVerbose()) {
            std::printf("\nWave Data for waveform %d (index=%d):\n", i + 1, i);
            w->printWave(model);
        }
    }
    return position;
}

std::size_t NvWaveSection::encode(HeadNvram46& model, int format, NvStreamWriter& out)
{
    const std::size_t start = out.position();
    const NvHdrInfo46& header = model.header();
    for (int i = 0; i < header.waveCnt.value; ++i) {
        NvWave46* w = wave(static_cast<std::size_t>(i));
        if (!w) {
            std::printf("%s - waveform %d of %d is missing\n", "HeadNvram46::headCompact", i, header.waveCnt.value);
            return 0;
        }
        // A failure returns 0 without rewinding out, so what earlier waveforms wrote stays in the
        // stream.
        if (w->encode(format, out) == 0)
            return 0;
    }
    return out.position() - start;
}

void NvWaveSection::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    // Other stages are ignored, since the arrays below need the row, jet and waveform counts from
    // the header.
    if (stage != NvSizingStage::CountVariables)
        return;
    const NvHdrInfo46& header = model.header();
    allocate(header.waveCnt.value, false);
    for (std::size_t i = 0; i < elementCount(); ++i) {
        NvWave46& w = *wave(i);
        // Each new waveform is tied to the model and its per-row and per-jet arrays are sized
        // here, before any decoding.
        w.setModel(&model);
        w.row_info.resize(header.rowCount.value);
        w.row_delay.resize(header.rowCount.value);
        w.jet_delay.resize(header.jetCount.value);
    }
}

void NvWaveSection::printReport(const HeadNvram46& model) const
{
    for (int i = 0; i < model.header().waveCnt.value; ++i) {
        std::printf("\nWave Data for waveform %d (index=%d):\n", i + 1, i);
        if (const NvWave46* w = wave(static_cast<std::size_t>(i)))
            w->printWave(model);
    }
}

void NvWaveSection::printReserved(const HeadNvram46& model) const
{
    // The printed number is the waveform index, so a missing waveform leaves a gap in the
    // numbering.
    for (int i = 0; i < model.header().waveCnt.value; ++i)
        if (const NvWave46* w = wave(static_cast<std::size_t>(i))) {
            std::printf("waveReserved[%d]: ", i);
            w->reserved1.print(0, 0);
        }
}

} // namespace tolm
