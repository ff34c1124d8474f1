#pragma once
// YDP drift compensation of a waveform: two drift plots, up to 16 per-row equations and the colour match values.

#include "DriftCompensationPlot.h"
#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/NvCollectionArray.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>

namespace tolm {

class YDPEquation46 : public NvCollection {
public:
    YDPEquation46(NvCollection* parent, const char* name) : NvCollection(parent, name, 4) {}

    NvItem<std::uint8_t> rowNum{this, "rowNum"};
    NvItem<float> slope{this, "slope"};
    NvItem<float> intercept{this, "intercept"};
    NvItem<float> Reference{this, "Reference"};
};

class YDPComp46 : public NvCollection {
public:
    static constexpr std::uint8_t kMaxEquations = 16;
    static constexpr std::size_t kFixedBytes = 83;
    static constexpr std::size_t kEquationBytes = 13;

    explicit YDPComp46(NvCollection* parent);

    // Answer the bytes consumed or written, 0 on failure.
    std::size_t decode(NvStreamReader& in);
    std::size_t encode(NvStreamWriter& out);

    // The YDP part of the waveform report.
    void printYdp() const;

    NvItem<std::uint8_t> eqCount{this, "eqCount"};
    NvItem<float> ydpEquations{this, "ydpEquations"};
    NvScalarArr<float> matchTarget{this, "matchTarget", 4};
    NvScalarArr<float> matchSensitivity{this, "matchSensitivity", 4};

    DriftCompensationPlot dcPlot{this, "dcPlot"};
    NvCollectionArray equations;
    DriftCompensationPlot dmPlot{this, "dmPlot"};
};

} // namespace tolm
