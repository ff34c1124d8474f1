// The standard section catalog of the head memory model.
#include "NvSectionCatalog.h"

#include "NvAnnex.h"
#include "NvInkInfo46.h"
#include "NvPowerCtrl46.h"
#include "NvPrinterVars.h"
#include "NvTBDStructs.h"
#include "NvThermal46.h"
#include "NvWaveSection.h"

#include <cstdio>

namespace tolm {

// Names each section slot, gives a slot without a codec its refusing decode and encode, and holds
// the standard table of section makers. Both tables are indexed by the NvSectionSlot value, so a
// new or moved slot must change in the enum and in both.
const char* nvSectionName(NvSectionSlot slot)
{
    static constexpr const char* kNames[kNvSectionSlots] = {"InkInfo", "Therm",   "NvPowerCtrl", "PrinterVars",
                                                            "Wave",    "NvAnnex", "tbdStructs"};
    const auto i = static_cast<std::size_t>(slot);
    return i < kNvSectionSlots ? kNames[i] : "unknown";
}

std::size_t NvMissingSection::decode(HeadNvram46&, int, std::span<const std::uint8_t>)
{
    std::printf("%s - section %s has no decoder in this build\n", "HeadNvram46::headReformat", name());
    return 0;
}

std::size_t NvMissingSection::encode(HeadNvram46&, int, NvStreamWriter&)
{
    std::printf("%s - section %s has no encoder in this build\n", "HeadNvram46::headCompact", name());
    return 0;
}

const NvSectionCatalog& standardSectionCatalog()
{
    // Built on the first call and then shared. The makers have one pointer type, so two swapped
    // entries would still compile; their order alone ties each class to its slot.
    static const NvSectionCatalog catalog{{
        nvMakeSection<NvInkInfo46>,
        nvMakeSection<NvThermal46>,
        nvMakeSection<NvPowerCtrl46>,
        nvMakeSection<NvPrinterVars>,
        nvMakeSection<NvWaveSection>,
        nvMakeSection<NvAnnex>,
        nvMakeSection<NvTBDStructs>,
    }};
    return catalog;
}

} // namespace tolm
