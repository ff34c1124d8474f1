/*
 * Ties each head memory enumeration to a table of texts and a default print format. Generic code
 * asks NvEnumTraits for the table of its type and gets the text with textOf, while the name
 * functions at the end do the same for a plain integer. The enumerators count up from 0 and serve
 * directly as table positions, so the order here and in the text arrays must stay the same.
 */
#pragma once
// Enumerations held by head memory items, with their text tables. A value outside its table prints "UNKNOWN".

#include <cstdint>
#include <span>

namespace tolm {

enum class NvSignal_t : std::int32_t { VPP, VSS };
enum class NvBreak_t : std::int32_t { NOREF, BREAK };
enum class NvScaleable_t : std::int32_t { NOSCALE, SCALE };
enum class NvDriftComp_t : std::int32_t { TIMEatTEMP, YDP, TIMEatTEMP46 };
enum class THERMAL_CONTROL_TYPES : std::int32_t { TH_COEFF, TH_LOOKUP_43, TH_LOOKUP_46 };
enum class NvHeadBoard_t : std::int32_t { ORLA, BRIX, KANTOR, PRENTA, VOSK };
enum class NvInk_t : std::int32_t {
    KORVEL,
    MESTIN,
    GRAYSCALE_MESTIN,
    KORVEL_2_MESTIN,
    NON_CONDUCTIVE,
    PALDRIN,
    TOVARK,
    SELBRIN,
    DRAVEN,
    QUELLOR,
    VORSHAN
};

struct NvEnumTable {
    std::span<const char* const> texts;
    const char* defaultFormat; // pads the text to the table's width

    // Checks the range on both sides before indexing, so a number decoded from a damaged image
    // still yields a printable text. The result is a pointer to constant text that the caller must
    // not free.
    const char* textOf(std::int32_t value) const
    {
        return value >= 0 && static_cast<std::size_t>(value) < texts.size() ? texts[static_cast<std::size_t>(value)]
                                                                            : "UNKNOWN";
    }
};

// NvEnumTraits<E>::table() gives the text table of enumeration E.
template <typename E>
struct NvEnumTraits;
template <>
struct NvEnumTraits<NvSignal_t> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<NvBreak_t> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<NvScaleable_t> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<NvDriftComp_t> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<THERMAL_CONTROL_TYPES> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<NvHeadBoard_t> {
    static const NvEnumTable& table();
};
template <>
struct NvEnumTraits<NvInk_t> {
    static const NvEnumTable& table();
};

// Holds only for types with a specialization above. The general template is declared without a
// body, so for float or an integer the expression is invalid and the concept is simply false,
// which lets nvFormatValue pick its numeric branches.
template <typename E>
concept NvEnumeration = requires
{
    NvEnumTraits<E>::table();
};

const char* headBoardName(std::int32_t value);
const char* inkTypeName(std::int32_t value);
const char* thermalControlTypeName(std::int32_t value);
const char* driftCompTypeName(std::int32_t value);

} // namespace tolm
