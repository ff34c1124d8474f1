#pragma once
// Board accesses that the console reaches but the library does not export.

#include "tolmapi.h"

TolmStatus tolmWriteHead16(int tolmNum, u32 wordAddress, const void* data, u32 count);
