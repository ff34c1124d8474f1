// Thermistor table block and the thermistor arithmetic.
#include "NvThermalRs46.h"

#include "headNv/items/NvSectionCodec.h"

#include <cmath>
#include <cstdio>

namespace tolm {

namespace {

constexpr double kZeroCelsius = 273.15;
// Table temperatures are in sixteenths of a degree, the 0.0625 scale used by calcSteinhartHart:
// 1600 * 0.0625 = 100.
constexpr std::uint16_t kImpliedTemps[NvThermalRs46::kImpliedPoints] = {0, 1600, 3200}; // 0, 100, 200 degrees C

} // namespace

NvThermalRs46::NvThermalRs46(NvCollection* parent, std::uint32_t tableMode)
    : NvCollection(parent, "NvThermalRs", 5), mode(tableMode)
{
}

// Keeps the count and both arrays in step, the agreement encode checks before it stores a table.
// The limit is tested first, so a refused n leaves the arrays as they were.
bool NvThermalRs46::setTablePoints(std::uint8_t n)
{
    if (n > kMaxPoints) {
        std::printf("%s : unreasonable %s count value %d)\n", "NvThermalRs46::setTablePoints", "th::tablePoints", n);
        return false;
    }
    tablePoints.value = n;
    tblTemps.resize(n);
    tblResistance.resize(n);
    return true;
}

void NvThermalRs46::setImpliedPoints()
{
    setTablePoints(kImpliedPoints);
    for (std::size_t i = 0; i < kImpliedPoints; ++i)
        tblTemps.set(i, kImpliedTemps[i]);
}

std::size_t NvThermalRs46::decode(NvStreamReader& in)
{
    const std::size_t start = in.position();
    if (mode == kImpliedMode) {
        setImpliedPoints();
    } else {
        // The count byte sizes both arrays, so it goes through setTablePoints before any point is
        // read; a count of 5 ends the decode here.
        tablePoints.value = in.u8();
        if (in.failed() || !setTablePoints(tablePoints.value))
            return 0;
        nvReadAll(in, tblTemps);
    }
    nvReadAll(in, tblResistance);
    pullupResistance.value = in.u32();
    thermalOffset.value = in.i16();
    if (in.failed())
        return 0;
    // Runs only after a complete read. A failed decode keeps the earlier coefficients although the
    // table fields may already have changed.
    calcSteinhartHart();
    return in.position() - start;
}

std::size_t NvThermalRs46::encode(int format, NvStreamWriter& out)
{
    if (format == 45) {
        // Format 45 stores no points: the decoder always reads the three implied ones.
        if (tblResistance.count() != kImpliedPoints) {
            std::printf("%s - a table of %d resistances cannot be stored without its points (%d implied)\n",
                        "NvThermalRs46::encode", static_cast<int>(tblResistance.count()), kImpliedPoints);
            return 0;
        }
    } else {
        // Filling a still empty implied table also sets its count to 3, so it passes the agreement
        // check below and is stored with explicit points.
        if (tablePoints.value == 0 && mode == kImpliedMode)
            setImpliedPoints();
        // The count byte tells the decoder how many values follow.
        if (tablePoints.value > kMaxPoints || tblTemps.count() != tablePoints.value ||
            tblResistance.count() != tablePoints.value) {
            std::printf("%s - tablePoints (%d) does not match tblTemps (%d) and tblResistance (%d), at most %d\n",
                        "NvThermalRs46::encode", tablePoints.value, static_cast<int>(tblTemps.count()),
                        static_cast<int>(tblResistance.count()), kMaxPoints);
            return 0;
        }
    }
    const std::size_t start = out.position();
    if (format != 45) {
        out.u8(tablePoints.value);
        nvWriteAll(out, tblTemps);
    }
    nvWriteAll(out, tblResistance);
    out.u32(pullupResistance.value);
    out.i16(thermalOffset.value);
    return out.position() - start;
}

void NvThermalRs46::clear(std::uint32_t newMode)
{
    mode = newMode;
    tablePoints.value = 0;
    tblTemps.resize(0);
    tblResistance.resize(0);
    pullupResistance.value = 0;
    thermalOffset.value = 0;
}

// Fits 1/T = A + B ln R + C (ln R)^3, with T in kelvin, through the first three points; a fourth
// point has no influence. Run it again after editing the table, because tempToResistance reads
// only the results.
void NvThermalRs46::calcSteinhartHart()
{
    // Points 1 to 3; a table of fewer points repeats its first one (and an empty table reads zeros), which gives
    // infinite or not-a-number coefficients rather than a read outside the arrays.
    double y[3];
    double l[3];
    for (std::size_t k = 0; k < 3; ++k) {
        y[k] = 1.0 / (tblTemps.at(k) * 0.0625 + kZeroCelsius);
        l[k] = std::log(static_cast<double>(tblResistance.at(k)));
    }
    // Subtracting neighbouring equations removes A and leaves two equations in B and C, solved by
    // determinants. If two of the three resistances are equal, den is zero.
    const double d1 = l[0] * l[0] * l[0] - l[1] * l[1] * l[1];
    const double d2 = l[1] * l[1] * l[1] - l[2] * l[2] * l[2];
    const double den = d2 * (l[0] - l[1]) - d1 * (l[1] - l[2]);
    shC = ((l[0] - l[1]) * (y[1] - y[2]) - (l[1] - l[2]) * (y[0] - y[1])) / den;
    shB = (d2 * (y[0] - y[1]) - d1 * (y[1] - y[2])) / den;
    shA = y[0] - shB * l[0] - shC * l[0] * l[0] * l[0];
}

// Solves the same cubic for ln R by Cardano's formula and takes the exponential. It divides by
// shC, so the coefficients must have been worked out first: with the initial zeros the result is
// not a number.
float NvThermalRs46::tempToResistance(float tempC) const
{
    const double y = 1.0 / (static_cast<double>(tempC) + kZeroCelsius);
    const double x = (shA - y) / shC;
    const double b = shB / (3.0 * shC);
    const double s = std::sqrt(b * b * b + x * x * 0.25);
    return static_cast<float>(std::exp(std::pow(s - x / 2.0, 1.0 / 3.0) - std::pow(s + x / 2.0, 1.0 / 3.0)));
}

} // namespace tolm
