// Coefficient curve block of a thermal control channel.
#include "NvThermalCurve46.h"

#include "headNv/items/NvSectionCodec.h"

#include <algorithm>

namespace tolm {

namespace {

// Min and Max are stored in tenths, rounded half up.
std::uint16_t storedTenths(std::uint32_t value)
{
    return nvLow16OfTrunc(static_cast<double>(static_cast<float>(value)) / 10.0 + 0.5);
}

} // namespace

NvThermalCurve46::NvThermalCurve46(NvCollection* parent) : NvCollection(parent, "ThermalCurve", 3)
{
}

std::size_t NvThermalCurve46::decode(NvStreamReader& in)
{
    if (!in.need(kBlockBytes))
        return 0;
    nvReadFixed(in, Coefficient, kCoefficients);
    Min.value = std::uint32_t{in.u16()} * 10;
    Max.value = std::uint32_t{in.u16()} * 10;
    return kBlockBytes;
}

std::size_t NvThermalCurve46::encode(NvStreamWriter& out) const
{
    // The block has room for four coefficients whatever an import left in the array.
    nvWriteFixed(out, Coefficient, kCoefficients);
    out.u16(storedTenths(Min.value));
    out.u16(storedTenths(Max.value));
    return kBlockBytes;
}

void NvThermalCurve46::clear()
{
    Min.value = 0;
    Max.value = 0;
    std::fill(Coefficient.values().begin(), Coefficient.values().end(), 0.0f);
}

} // namespace tolm
