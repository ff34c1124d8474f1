// Names of the status codes, as callers print them.

#include "tolmapi.h"

#include <cstdio>

namespace {

// Returns a string literal, valid for the life of the program, or null for a code that is not
// listed. The null is how the exported function tells that it must build a text itself.
const char* knownStatusName(TolmStatus status)
{
    switch (status) {
    case tolmSuccess: return "tolmSuccess";
    case tolmFailure: return "tolmFailure";
    case tolmNoBoardsFound: return "tolmNoBoardsFound";
    case tolmBoardNotAvailable: return "tolmBoardNotAvailable";
    case tolmHeadInitNotComplete: return "tolmHeadInitNotComplete";
    case tolmMemoryError: return "tolmMemoryError";
    case tolmDriverMemoryError: return "tolmDriverMemoryError";
    case tolmWaveampFaultError: return "tolmWaveampFaultError";
    case tolmNotApplicable: return "tolmNotApplicable";
    case tolmWaveformClipped: return "tolmWaveformClipped";
    case tolmWaveCalFailure: return "tolmWaveCalFailure";
    case tolmBiasVoltageShort: return "tolmBiasVoltageShort";
    case tolmDataNotAvailable: return "tolmDataNotAvailable";
    case tolmMotorStallDetected: return "tolmMotorStallDetected";
    case tolmMotorShortDetected: return "tolmMotorShortDetected";
    case tolmMotorOpenDetected: return "tolmMotorOpenDetected";
    case tolmFileAlreadyExists: return "tolmFileAlreadyExists";
    case tolmWaitTimeout: return "tolmWaitTimeout";
    case tolmNullPtrProvided: return "tolmNullPtrProvided";
    case tolmDrvrSuccess: return "tolmDrvrSuccess";
    case tolmDrvrFail: return "tolmDrvrFail";
    case tolmDrvrBadDeviceInstance: return "tolmDrvrBadDeviceInstance";
    case tolmDrvrBadBufferPointer: return "tolmDrvrBadBufferPointer";
    case tolmDrvrBadDeviceHandle: return "tolmDrvrBadDeviceHandle";
    case tolmDrvrInvalidBuffer: return "tolmDrvrInvalidBuffer";
    case tolmDrvrInsufficientMemory: return "tolmDrvrInsufficientMemory";
    case tolmDrvrDeviceInfoError: return "tolmDrvrDeviceInfoError";
    case tolmDrvrDeviceNotFound: return "tolmDrvrDeviceNotFound";
    case tolmDrvrDeviceInUse: return "tolmDrvrDeviceInUse";
    case tolmDrvrInsufficientBuffer: return "tolmDrvrInsufficientBuffer";
    case tolmDrvrOperationAborted: return "tolmDrvrOperationAborted";
    case tolmDrvrReadTimeout: return "tolmDrvrReadTimeout";
    // A code added to the API without a case here ends up in this branch and is printed as a
    // number.
    default: return nullptr;
    }
}

} // namespace

// Never returns null. The text for an unknown code lies in the calling thread's buffer, so it
// holds only until that thread asks for another unknown code or ends; copy it to keep it longer.
extern "C" TOLM_API const char* tolmStatusName(TolmStatus status)
{
    if (const char* name = knownStatusName(status))
        return name;
    // One buffer per thread: the interrupt and temperature-log threads name statuses in their failure trails
    // while the caller's thread may be doing the same.
    thread_local char unknownName[30];
    // The prefix takes 18 characters and the longest 32-bit value, -2147483648, takes 11; with the
    // terminating zero that fills the 30 bytes exactly. A longer prefix would cut digits off.
    std::snprintf(unknownName, sizeof unknownName, "tolmUnknownError: %d", status);
    return unknownName;
}
