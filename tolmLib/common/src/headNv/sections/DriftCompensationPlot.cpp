// Drift compensation plots: sizes, stored forms and listing.
#include "DriftCompensationPlot.h"

#include "headNv/items/NvEnums.h"
#include "headNv/codec/NvFixedPoint.h"
#include "headNv/codec/NvTextOut.h"

#include <cstdio>

namespace tolm {

namespace {

constexpr int kTimeAtTemp46 = static_cast<int>(NvDriftComp_t::TIMEatTEMP46);
constexpr const char* kEncode = "DriftCompensationPlot::encode";

} // namespace

DriftCompensationPlot::DriftCompensationPlot(NvCollection* parent, const char* name) : NvCollection(parent, name, 6)
{
}

bool DriftCompensationPlot::setDriftPoints(std::uint8_t n)
{
    if (n > kMaxPoints) {
        std::printf("%s : unreasonable %s count value %d)\n", "DriftCompensationPlot::setDriftPoints", "driftPoint", n);
        return false;
    }
    // Setting the count the plot already has keeps its values, and a refused count has changed
    // nothing by this point.
    driftPoints.value = n;
    if (timeStart.count() != n)
        timeStart.resize(n);
    if (slope.count() != n)
        slope.resize(n);
    if (n == 0) {
        timeFactor.value = 0;
        maxDeltaV.value = 0;
    }
    return true;
}

std::size_t DriftCompensationPlot::decode(int kind, NvStreamReader& in)
{
    return kind == kTimeAtTemp46 ? decode46(in) : decode24(in);
}

std::size_t DriftCompensationPlot::encode(int kind, NvStreamWriter& out)
{
    return kind == kTimeAtTemp46 ? encode46(out) : encode24(out);
}

std::size_t DriftCompensationPlot::decode24(NvStreamReader& in)
{
    // Time factor 4 bytes, three starts of 2, three slopes of 4 and the voltage limit of 2 make
    // 24, checked together so a short stream leaves the plot unchanged.
    if (!in.need(kPlot24Bytes))
        return 0;
    setDriftPoints(3);
    timeFactor.value = in.f32();
    for (auto& t : timeStart.values())
        t = in.u16();
    for (auto& s : slope.values())
        s = in.f32();
    // Stored in steps of 1/256 volt: 384 reads as 1.5.
    maxDeltaV.value = static_cast<float>(in.u16()) / 256.0f;
    return kPlot24Bytes;
}

std::size_t DriftCompensationPlot::encode24(NvStreamWriter& out) const
{
    // The 24-byte form has no count of its own: the decoder always reads three points.
    if (timeStart.count() != 3 || slope.count() != 3) {
        std::printf("%s - %s holds %d start and %d slope values; its form stores exactly 3\n", kEncode, nvName(name()),
                    static_cast<int>(timeStart.count()), static_cast<int>(slope.count()));
        return 0;
    }
    out.f32(timeFactor.value);
    for (const auto t : timeStart.values())
        out.u16(t);
    for (const auto s : slope.values())
        out.f32(s);
    out.u16(nvRound<std::uint16_t>(static_cast<double>(maxDeltaV.value) * 256.0));
    return kPlot24Bytes;
}

std::size_t DriftCompensationPlot::decode46(NvStreamReader& in)
{
    const std::uint8_t n = in.u8();
    if (in.failed())
        return 0;
    // A refused count such as 9 stays in driftPoints; encode46 then turns the plot down through
    // its own limit check.
    driftPoints.value = n;
    if (!setDriftPoints(n))
        return 0;
    // Two 16-bit values per point, then time factor, voltage limit and 8 reserved bytes: 3 points
    // need 24 bytes here, 25 with the count byte already read.
    if (!in.need(4u * n + 12u))
        return 0;
    for (auto& t : timeStart.values())
        t = in.u16();
    // Slopes are fractions of 65535 here, so this form spans 0 to 1, where the 24-byte form stores
    // a float.
    for (auto& s : slope.values())
        s = static_cast<float>(in.u16()) / 65535.0f;
    // Read even for 0 points, replacing the zero setDriftPoints put in.
    timeFactor.value = static_cast<float>(in.u16()) / 65535.0f;
    maxDeltaV.value = static_cast<float>(in.u16()) / 256.0f;
    reserved.resize(kReservedBytes);
    in.copy(reserved.values());
    return 4u * n + 13u;
}

std::size_t DriftCompensationPlot::encode46(NvStreamWriter& out)
{
    const std::uint8_t n = driftPoints.value;
    // The decoder reads as many start values as the point count says; a plot that disagrees cannot be stored.
    if (n > kMaxPoints || timeStart.count() != n) {
        std::printf("%s - %s holds %d start values for %d points (at most %d)\n", kEncode, nvName(name()),
                    static_cast<int>(timeStart.count()), n, kMaxPoints);
        return 0;
    }
    // A plot that did not come from this form may have none yet, which is why this encoder, unlike
    // encode24, can change the plot.
    if (reserved.count() == 0)
        reserved.resize(kReservedBytes);
    const std::size_t start = out.position();
    out.u8(n);
    for (const auto t : timeStart.values())
        out.u16(t);
    // The order of the values from here on must match decode46, which has no markers to find them
    // by.
    for (std::uint8_t i = 0; i < n; ++i)
        out.u16(nvRound<std::uint16_t>(static_cast<double>(slope.at(i)) * 65535.0));
    out.u16(nvRound<std::uint16_t>(static_cast<double>(timeFactor.value) * 65535.0));
    out.u16(nvRound<std::uint16_t>(static_cast<double>(maxDeltaV.value) * 256.0));
    // Writes exactly 8 bytes: a shorter array is padded with zeros and a longer one is cut,
    // because decode46 takes a fixed number.
    for (std::size_t i = 0; i < kReservedBytes; ++i)
        out.u8(i < reserved.count() ? reserved.values()[i] : 0);
    // This is 4n + 13 as in decode46, so 0 points still give 13 bytes rather than the 0 that means
    // failure.
    return out.position() - start;
}

void DriftCompensationPlot::printPlot() const
{
    nvPrintLine("%s Drift Compensation Values\n", nvName(name()));
    nvPrintLine("   Time Factor (135C-days/day)= %.5f\n", static_cast<double>(timeFactor.value));
    std::printf("   Slopes (Volts/135C-day):  ");
    for (int i = 0; i < driftPoints.value; ++i)
        nvPrintLine("M[%d] = %.8f  ", i, static_cast<double>(slope.at(static_cast<std::size_t>(i))));
    std::printf("\n");
    std::printf("   Time Starts (135C-days):  ");
    for (int i = 0; i < driftPoints.value; ++i)
        nvPrintLine("t[%d] = %d  ", i, timeStart.at(static_cast<std::size_t>(i)));
    nvPrintLine("\n   Max Voltage Delta allowed = %.5f\n   plot ", static_cast<double>(maxDeltaV.value));
    reserved.print(0, 1);
    std::printf("\n");
}

} // namespace tolm
