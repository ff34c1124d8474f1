#pragma once
// Coefficient curve of a thermal control channel (control type TH_COEFF): four single-precision coefficients and
// the curve's minimum and maximum, stored in tenths.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>

namespace tolm {

class NvThermalCurve46 : public NvCollection {
public:
    static constexpr std::size_t kCoefficients = 4;
    static constexpr std::size_t kBlockBytes = 20;

    explicit NvThermalCurve46(NvCollection* parent);

    // The 20-byte curve block (the same in both formats). Answer the bytes read or written, 0 on failure.
    std::size_t decode(NvStreamReader& in);
    std::size_t encode(NvStreamWriter& out) const;

    // Zero coefficients, Min and Max.
    void clear();

    NvScalarArr<float> Coefficient{this, "Coefficient", kCoefficients};
    NvItem<std::uint32_t> Min{this, "Min"};
    NvItem<std::uint32_t> Max{this, "Max"};
};

} // namespace tolm
