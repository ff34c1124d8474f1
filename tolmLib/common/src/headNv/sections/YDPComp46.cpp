// YDP drift compensation: stored form and listing.
#include "YDPComp46.h"

#include "headNv/items/NvCollectionFactory.h"
#include "headNv/items/NvEnums.h"
#include "headNv/codec/NvFixedPoint.h"
#include "headNv/codec/NvTextOut.h"

#include <cstdio>

namespace tolm {

namespace {

// Reads, writes and prints one YDP drift compensation block. The stored order is the dcPlot, an
// equation count byte, the equations, a 16-bit fixed-point value, the dmPlot, and four match
// targets followed by four sensitivities. decode and encode must keep the same order and pass the
// same plot type to both plots, or the image no longer reads back. Both return the number of bytes
// handled, or 0 on failure.
constexpr int kPlot24 = static_cast<int>(NvDriftComp_t::TIMEatTEMP);

} // namespace

YDPComp46::YDPComp46(NvCollection* parent)
    : NvCollection(parent, "YdpComp", 4), equations(this, "ydpEquations", NvSharedFactory<YDPEquation46>::instance())
{
    // Members attach in declaration order, so the children are dcPlot, the equations and dmPlot, as stored.
}

std::size_t YDPComp46::decode(NvStreamReader& in)
{
    const std::size_t start = in.position();
    if (dcPlot.decode(kPlot24, in) == 0)
        return 0;
    const std::uint8_t count = in.u8();
    if (in.failed())
        return 0;
    eqCount.value = count;
    // The count comes straight from the image, so it is checked before it sizes the byte request
    // and the array below.
    if (count > kMaxEquations) {
        std::printf("%s:%d YDP equation count is out of range. equationCount(%d) Max(%d)\n", "YDPComp46::decode", 3149,
                    count, kMaxEquations);
        return 0;
    }
    if (!in.need(kEquationBytes * count))
        return 0;
    // The array is sized to the stored count first, so each index in the loop has an element to
    // fill.
    equations.allocate(count, false);
    for (std::uint32_t e = 0; e < count; ++e) {
        auto* eq = equations.elementAs<YDPEquation46>(e);
        eq->rowNum.value = in.u8();
        eq->slope.value = in.f32();
        eq->intercept.value = in.f32();
        eq->Reference.value = in.f32();
    }
    // This value is separate from the equations array despite its name. It is stored in 1/256
    // steps: 384 reads as 1.5, and encode multiplies by 256 to get 384 back.
    ydpEquations.value = static_cast<float>(in.u16()) / 256.0f;
    if (dmPlot.decode(kPlot24, in) == 0)
        return 0;
    // The 32 bytes are the eight floats that follow, four targets and four sensitivities.
    if (!in.need(32))
        return 0;
    // The loops below run over the existing elements, so both arrays need their four entries
    // before reading.
    matchTarget.resize(4);
    matchSensitivity.resize(4);
    for (auto& v : matchTarget.values())
        v = in.f32();
    for (auto& v : matchSensitivity.values())
        v = in.f32();
    return in.position() - start;
}

std::size_t YDPComp46::encode(NvStreamWriter& out)
{
    // Checked before anything is written, so a refused block leaves the stream untouched.
    if (eqCount.value > kMaxEquations) {
        std::printf("%s - %d equations, at most %d can be stored\n", "YDPComp46::encode", eqCount.value, kMaxEquations);
        return 0;
    }
    const std::size_t start = out.position();
    if (dcPlot.encode(kPlot24, out) == 0)
        return 0;
    out.u8(eqCount.value);
    // An index past the array reads its first element, as every array read does.
    const auto equation = [&](std::uint32_t e) {
        return equations.elementAs<YDPEquation46>(e < equations.elementCount() ? e : 0);
    };
    // The loop follows eqCount rather than the array size, so the number of records matches the
    // count byte just written. A null element is written as zeros to keep the record length.
    for (std::uint32_t e = 0; e < eqCount.value; ++e) {
        const YDPEquation46* eq = equation(e);
        out.u8(eq ? eq->rowNum.value : 0);
        out.f32(eq ? eq->slope.value : 0.0f);
        out.f32(eq ? eq->intercept.value : 0.0f);
        out.f32(eq ? eq->Reference.value : 0.0f);
    }
    out.u16(nvRound<std::uint16_t>(static_cast<double>(ydpEquations.value) * 256.0));
    if (dmPlot.encode(kPlot24, out) == 0)
        return 0;
    for (std::size_t i = 0; i < 4; ++i)
        out.f32(matchTarget.at(i));
    for (std::size_t i = 0; i < 4; ++i)
        out.f32(matchSensitivity.at(i));
    return out.position() - start;
}

void YDPComp46::printYdp() const
{
    dcPlot.printPlot();
    std::printf("\nYDP Drift Compensation Values\n");
    for (std::uint32_t e = 0; e < eqCount.value; ++e) {
        const auto* eq = equations.elementAs<YDPEquation46>(e);
        // Listing ends at the first missing equation, even if eqCount is higher.
        if (!eq)
            break;
        nvPrintLine("   Equation %d: rowNumber(%3.3f) slope(%3.3f) intercept(%3.3f) reference(%3.3f)\n",
                    static_cast<int>(e), static_cast<double>(eq->rowNum.value), static_cast<double>(eq->slope.value),
                    static_cast<double>(eq->intercept.value), static_cast<double>(eq->Reference.value));
    }
    dmPlot.printPlot();
    // Entries 0 to 3 are the colours C, Y, M and K in that order, for targets and sensitivities
    // alike.
    nvPrintLine("   Match Targets: C(%3.3f) Y(%3.3f) M(%3.3f) K(%3.3f)\n", static_cast<double>(matchTarget.at(0)),
                static_cast<double>(matchTarget.at(1)), static_cast<double>(matchTarget.at(2)),
                static_cast<double>(matchTarget.at(3)));
    nvPrintLine("   Match Sensitivity: C(%3.3f) Y(%3.3f) M(%3.3f) K(%3.3f)\n",
                static_cast<double>(matchSensitivity.at(0)), static_cast<double>(matchSensitivity.at(1)),
                static_cast<double>(matchSensitivity.at(2)), static_cast<double>(matchSensitivity.at(3)));
}

} // namespace tolm
