#pragma once
// How far a waveform's drive voltage is raised as the head ages: a plot of up to four intervals, each with its
// start (in 135C-days) and its slope (volts per 135C-day). Stored in the 24-byte form (three points, drift kinds
// TIMEatTEMP and YDP) or in the TIMEatTEMP46 form.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>

namespace tolm {

class DriftCompensationPlot : public NvCollection {
public:
    static constexpr std::uint8_t kMaxPoints = 4;
    static constexpr std::size_t kPlot24Bytes = 24;
    static constexpr std::size_t kReservedBytes = 8;

    DriftCompensationPlot(NvCollection* parent, const char* name);

    // Up to four points; arrays whose count differs are re-created with zeros. Refuses more than four.
    bool setDriftPoints(std::uint8_t n);

    // kind 2 (TIMEatTEMP46) selects that form, any other kind the 24-byte form. Answer bytes, 0 on failure.
    std::size_t decode(int kind, NvStreamReader& in);
    std::size_t encode(int kind, NvStreamWriter& out);

    void printPlot() const;

    NvItem<std::uint8_t> driftPoints{this, "driftPoints"};
    NvItem<float> timeFactor{this, "timeFactor"};
    NvScalarArr<std::uint16_t> timeStart{this, "timeStart", 3};
    NvScalarArr<float> slope{this, "slope", 3};
    NvItem<float> maxDeltaV{this, "maxDeltaV"};
    NvScalarArr<std::uint8_t> reserved{this, "reserved"};

private:
    std::size_t decode24(NvStreamReader& in);
    std::size_t decode46(NvStreamReader& in);
    std::size_t encode24(NvStreamWriter& out) const;
    std::size_t encode46(NvStreamWriter& out);
};

} // namespace tolm
