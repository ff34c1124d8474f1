#pragma once
// The head's miscellaneous information record; the caller-facing layout is the public one.

#include "tolmapi.h"

namespace tolm {

using HeadMiscInfo = ::HeadMiscInfo;

} // namespace tolm
