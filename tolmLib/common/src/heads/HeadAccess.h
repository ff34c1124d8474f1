#pragma once
// Head entries that the console reaches but the library does not export.

#include "tolmapi.h"

// Copies the console's three skip settings into the library's override flags; the last two arguments are
// only traced.
TolmStatus tolmSetOverrides(bool skipWaveCal, bool skipHcdRead, bool skipHcdHwUpdate, bool spare1, bool spare2);
TolmStatus tolmLoadPatternRamVals(int tolmNum, int32_t count, const u32* values);
// The jet-mask entries behind tolmLoadJetMaskList and tolmSetJetMask; clear starts from no masked jets instead of
// the head's reference mask.
TolmStatus tolmLoadJetMaskListEx(int tolmNum, int32_t count, const int32_t* list, bool clear);
TolmStatus tolmSetJetMaskEx(int tolmNum, int32_t jet, int32_t mask);
