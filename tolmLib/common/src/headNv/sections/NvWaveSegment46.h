#pragma once
// One knot of a waveform's drive pulse: the segment ends at "time" (seconds from the pulse start) at "volt".
// Inside a waveform the segments are the numbered elements of its "waveSeg" array.

#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstdint>

namespace tolm {

class NvWaveSegment46 : public NvCollection {
public:
    static constexpr std::uint8_t kNoRegion = 255;

    explicit NvWaveSegment46(NvCollection* parent = nullptr, const char* name = nullptr)
        : NvCollection(parent, name ? name : "WaveSeg", 7)
    {
    }

    NvItem<float> time{this, "time"};
    NvItem<float> volt{this, "volt"};
    NvItem<NvSignal_t> drive{this, "drive"};
    NvItem<NvSignal_t> connect{this, "connect"};
    NvItem<NvScaleable_t> scalable{this, "scalable"};
    // Kept in memory only; the image does not store it.
    NvItem<NvBreak_t> break_notref{this, "break_notref"};
    NvItem<std::uint8_t> normRegion{this, "normRegion"};
};

} // namespace tolm
