#pragma once
// The one entry of libmerrow: the host program hands it the process arguments.

#if defined(MERROW_BUILDING_LIBRARY)
#define MERROW_API __attribute__((visibility("default")))
#else
#define MERROW_API
#endif

extern "C" MERROW_API int execMain(int argc, char** argv);
