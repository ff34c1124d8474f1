// Exports of the frame: trace level and versions.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/DriverAccess.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

#include <cstdio>
#include <cstring>

using namespace tolm;

namespace {
constexpr u32 kLibMajor = 1;
constexpr u32 kLibMinor = 93;
constexpr const char* kLibDate = "Feb  6 2020";
constexpr const char* kLibTime = "14:13:24";
constexpr const char* kLibText = "DLL";

// The driver's version texts, kept for the life of the process; empty until a version was read.
char driverDate[12];
// Room for eight characters such as "00:00:00" and the terminator.
char driverTime[9];
char driverText[64];

// Copies a text field of the driver's answer; a text not terminated inside the field leaves the buffer empty.
void copyTerminated(char* to, std::size_t toSize, const char* from, std::size_t fromSize)
{
    // Searching only the smaller of the two sizes means that text and terminator fit both buffers.
    // With 12 bytes on each side, 11 characters are copied, while 12 without a terminator give an
    // empty text, not a cut one.
    const std::size_t limit = std::min(toSize, fromSize);
    const void* end = std::memchr(from, '\0', limit);
    if (!end) {
        to[0] = '\0';
        return;
    }
    std::memcpy(to, from, static_cast<const char*>(end) - from + 1);
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetTraceLevel(int level)
{
    ExportFrame frame("tolmSetTraceLevel", ExportFrame::Echo::No, "%d", level);
    return frame.run([&]() -> TolmStatus {
        TraceLog& trace = TraceLog::instance();
        // Printed directly, not through the trace echo, so it appears whatever the level is.
        std::printf("%s(%d)\n", "tolmSetTraceLevel", level);
        trace.setLevel(level);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmGetVersionInfo(int tolmNum, u32 out[5])
{
    return ExportFrame("tolmGetVersionInfo").run([&]() -> TolmStatus {
        // The board is looked up before the pointer is checked, so an unknown board with a null
        // out answers tolmFailure.
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        if (!out)
            return tolmNullPtrProvided;
        static constexpr u32 addresses[5] = {reg::kBoardVersion, reg::kBoardBuildDate, reg::kHeadTypeCode,
                                             reg::kHeadVersion, reg::kHeadBuildDate};
        // Read into a local array first, so out is written only when all five reads succeeded and
        // never holds a partial answer.
        u32 values[5] = {};
        for (int i = 0; i < 5; ++i) {
            if (TolmStatus status = board->readRegs(addresses[i], &values[i], 1, "tolmGetVersionInfo"))
                return status;
        }
        // The head build date is passed on only for head type code 0; for any other type the value
        // read is replaced by 0.
        if (values[2] != 0)
            values[4] = 0;
        std::memcpy(out, values, sizeof values);
        return tolmSuccess;
    });
}

// The texts handed out are constants of the library, so the caller must not free or change them.
extern "C" TOLM_API TolmStatus tolmGetTolmLibVersion(u32* major, u32* minor, const char** date, const char** time,
                                                     const char** text)
{
    return ExportFrame("tolmGetTolmLibVersion").run([&]() -> TolmStatus {
        if (!major || !minor || !date || !time || !text)
            return tolmNullPtrProvided;
        *major = kLibMajor;
        *minor = kLibMinor;
        *date = kLibDate;
        *time = kLibTime;
        *text = kLibText;
        TraceLog& trace = TraceLog::instance();
        // Logged after the outputs are filled because the line shows their values; a call refused
        // for a null pointer leaves no trace lines.
        trace.entry("tolmGetTolmLibVersion", "%d, %d, %s, %s, %s", *major, *minor, *date, *time, *text);
        // The frame was built with a name only and writes no exit line, so the body does it.
        return ExportFrame::exitLine(tolmSuccess);
    });
}

// The outputs get fallback values before the driver is asked, so a failed request still leaves
// them defined. The text pointer is the exception: it refers to the process-wide buffer, which
// keeps the text of an earlier successful read. Each later success overwrites what pointers from
// earlier calls show.
extern "C" TOLM_API TolmStatus tolmGetDriverVersion(u32* major, u32* minor, const char** date, const char** time,
                                                    const char** text)
{
    return ExportFrame("tolmGetDriverVersion").run([&]() -> TolmStatus {
        if (!major || !minor || !date || !time || !text)
            return tolmNullPtrProvided;
        *major = 0;
        *minor = 0;
        *date = "Jan  1 2000";
        *time = "00:00:00";
        *text = driverText;

        port::TolmDriverVersionRecord record{};
        u32 bytes = 0, systemError = 0;
        int code = tolmDriverGetVersion(&record, &bytes, &systemError);
        TolmStatus result = tolmSuccess;
        // The byte count is compared here because the request itself does not check it. A short
        // answer without a system error becomes tolmDrvrFail, and its fields are not used.
        if (code != drv::kSuccess || bytes != sizeof record) {
            result = systemError == port::kErrorInvalidUserBuffer ? tolmDrvrInvalidBuffer : tolmDrvrFail;
        } else {
            *major = record.major;
            *minor = record.minor;
            copyTerminated(driverDate, sizeof driverDate, record.date, sizeof record.date);
            copyTerminated(driverTime, sizeof driverTime, record.time, sizeof record.time);
            copyTerminated(driverText, sizeof driverText, record.text, sizeof record.text);
            *date = driverDate;
            *time = driverTime;
            TraceLog::instance().entry("tolmGetDriverVersion", "%d, %d, %s, %s, %s", *major, *minor, *date, *time,
                                       *text);
        }
        TraceLog::instance().exit(result);
        return result;
    });
}
