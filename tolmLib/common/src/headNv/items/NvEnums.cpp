// Text tables of the head memory enumerations.
#include "NvEnums.h"

namespace tolm {

namespace {
// Each text sits at the position of its enumerator's value, so the entries here must keep the
// order of the enumerations in the header. A new enumerator needs its text at the same place.
constexpr const char* kSignal[] = {"VPP", "VSS"};
constexpr const char* kBreak[] = {"NOREF", "BREAK"};
constexpr const char* kScaleable[] = {"NOSCALE", "SCALE"};
constexpr const char* kDriftComp[] = {"TIMEatTEMP", "YDP", "TIMEatTEMP46"};
constexpr const char* kThermalControl[] = {"TH_COEFF", "TH_LOOKUP_43", "TH_LOOKUP_46"};
constexpr const char* kHeadBoard[] = {"ORLA", "BRIX", "KANTOR", "PRENTA", "VOSK"};
// Position equals ink value: 0 is KORVEL, 4 is NON_CONDUCTIVE and 10 is VORSHAN; 11 and above find
// no entry.
constexpr const char* kInk[] = {"KORVEL", "MESTIN",  "GRAYSCALE_MESTIN", "KORVEL_2_MESTIN", "NON_CONDUCTIVE", "PALDRIN",
                                "TOVARK", "SELBRIN", "DRAVEN",           "QUELLOR",         "VORSHAN"};
} // namespace

const NvEnumTable& NvEnumTraits<NvSignal_t>::table()
{
    // Built on the first call and kept for the whole process. The span refers to the constant
    // array above, so no text is copied. The format's width is a minimum, so a 7-letter "UNKNOWN"
    // is still printed whole under "%3s".
    static const NvEnumTable t{kSignal, "%3s"};
    return t;
}
const NvEnumTable& NvEnumTraits<NvBreak_t>::table()
{
    static const NvEnumTable t{kBreak, "%9s"};
    return t;
}
const NvEnumTable& NvEnumTraits<NvScaleable_t>::table()
{
    static const NvEnumTable t{kScaleable, "%8s"};
    return t;
}
const NvEnumTable& NvEnumTraits<NvDriftComp_t>::table()
{
    static const NvEnumTable t{kDriftComp, "%10s"};
    return t;
}
const NvEnumTable& NvEnumTraits<THERMAL_CONTROL_TYPES>::table()
{
    static const NvEnumTable t{kThermalControl, "%12s"};
    return t;
}
const NvEnumTable& NvEnumTraits<NvHeadBoard_t>::table()
{
    static const NvEnumTable t{kHeadBoard, "%7s"};
    return t;
}
const NvEnumTable& NvEnumTraits<NvInk_t>::table()
{
    static const NvEnumTable t{kInk, "%16s"};
    return t;
}

// Takes the raw number, so a stored value needs no cast to the enumeration first: 4 gives "VOSK",
// and 5 or -1 gives "UNKNOWN".
const char* headBoardName(std::int32_t value)
{
    return NvEnumTraits<NvHeadBoard_t>::table().textOf(value);
}
const char* inkTypeName(std::int32_t value)
{
    return NvEnumTraits<NvInk_t>::table().textOf(value);
}
const char* thermalControlTypeName(std::int32_t value)
{
    return NvEnumTraits<THERMAL_CONTROL_TYPES>::table().textOf(value);
}
const char* driftCompTypeName(std::int32_t value)
{
    return NvEnumTraits<NvDriftComp_t>::table().textOf(value);
}

} // namespace tolm
