#pragma once
// Thermistor table of a thermal control channel (control types TH_LOOKUP_43, with three implied points, and
// TH_LOOKUP_46, with stored points), or a standalone table of a family's memory model. Carries the Steinhart-Hart
// coefficients worked out from its points and converts a temperature into the thermistor's resistance.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolm {

class NvThermalRs46 : public NvCollection {
public:
    static constexpr std::uint8_t kMaxPoints = 4;
    static constexpr std::uint8_t kImpliedPoints = 3;
    static constexpr std::uint32_t kImpliedMode = 1; // TH_LOOKUP_43
    static constexpr std::uint32_t kStoredMode = 2;  // TH_LOOKUP_46

    // parent may be null (a standalone table); mode is the control type the table serves.
    NvThermalRs46(NvCollection* parent, std::uint32_t mode);

    // Resizes the table to n zeroed points; more than 4 is refused and changes nothing.
    bool setTablePoints(std::uint8_t n);

    // Reads the block as the mode says (mode 1: implied points, none stored) and recomputes the coefficients.
    // Answers the bytes read, 0 on failure.
    std::size_t decode(NvStreamReader& in);
    // Format 46 stores the points (a fresh mode-1 table first receives its three implied ones), format 45 does
    // not. Answers the bytes written, 0 when the table could not be read back from what would be written.
    std::size_t encode(int format, NvStreamWriter& out);

    // Mode, no points, zero pull-up and offset (the coefficients are kept).
    void clear(std::uint32_t newMode);

    void calcSteinhartHart();
    // Resistance at a temperature in degrees C, from the coefficients.
    float tempToResistance(float tempC) const;

    NvItem<std::uint8_t> tablePoints{this, "tablePoints"};
    NvScalarArr<std::uint16_t> tblTemps{this, "tblTemps"};
    NvScalarArr<float> tblResistance{this, "tblResistance"};
    NvItem<std::uint32_t> pullupResistance{this, "pullupResistance"};
    NvItem<std::int16_t> thermalOffset{this, "thermalOffset"};

    std::uint32_t mode;
    // Ink level sense parameters of a standalone table; memory only, never stored in the image.
    std::array<float, 5> ilsParams{};
    double shA = 0.0;
    double shB = 0.0;
    double shC = 0.0;

private:
    void setImpliedPoints();
};

} // namespace tolm
