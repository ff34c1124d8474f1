// placeholder until the API frame lands
#include "tolmapi.h"
extern "C" TOLM_API const char* tolmStatusName(TolmStatus) { return "tolmSuccess"; }
