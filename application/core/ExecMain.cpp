#include "core/ExecMain.h"

// Start-up is filled in by the application core; for now it starts and ends cleanly.
extern "C" MERROW_API int execMain(int /*argc*/, char** /*argv*/)
{
    return 0;
}
