#pragma once
// Exports that hand back one register value show it inside their own trace line:
// "\n<name>(<tolmNum>, <pointer>" before the read, "{<value>}):<elapsed>" after it, then the exit line.

#include "tolmapi.h"

namespace tolm {

// Reads `address` of board `tolmNum` into `out`; `failureMessage` (may be null) is printed when the read fails.
TolmStatus tracedRegisterRead(const char* exportName, int tolmNum, u32* out, u32 address, const char* caller,
                              const char* failureMessage);

} // namespace tolm
