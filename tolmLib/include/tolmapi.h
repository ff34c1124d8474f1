#pragma once
// tolmapi: the printhead board library's flat C interface. Every function returns a TolmStatus and
// hands its results back through pointer arguments.

#include <stdbool.h>
#include <stdint.h>

#if defined(TOLM_BUILDING_LIBRARY)
#define TOLM_API __attribute__((visibility("default")))
#else
#define TOLM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t TolmStatus;
typedef uint32_t u32;

TOLM_API const char* tolmStatusName(TolmStatus status);

#ifdef __cplusplus
}
#endif
