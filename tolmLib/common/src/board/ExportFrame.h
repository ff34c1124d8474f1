#pragma once
// The frame every export runs in. It writes the call's trace lines (the entry line into the log and, when asked,
// the echo on standard output, both from one formatting of the arguments; the exit line with the status) and it
// is the C boundary: no exception leaves an export. An allocation failure answers tolmMemoryError, anything else
// tolmFailure, each with a failure-trail line naming the export.
//
//     ExportFrame frame("tolmSetJetMask", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, jet, mask);
//     return frame.run([&]() -> TolmStatus { ... return status; });

#include "board/TraceLog.h"
#include "tolmapi.h"

#include <exception>
#include <new>

namespace tolm {

class ExportFrame {
public:
    enum class Echo { No, Yes };

    // An export that writes no trace lines of its own making (or writes its own): only the boundary.
    explicit ExportFrame(const char* name) : name_(name) {}
    // A traced export: "\n<name>(<args>):<elapsed>" into the log now, "<name>(<args>)" echoed when `echo` and the
    // trace level ask, and " : rtn(<status>)" when the body has answered.
    ExportFrame(const char* name, Echo echo, const char* argFormat, ...) __attribute__((format(printf, 4, 5)));
    ExportFrame(const ExportFrame&) = delete;
    ExportFrame& operator=(const ExportFrame&) = delete;

    template <typename Body>
    TolmStatus run(Body&& body) noexcept
    {
        TolmStatus status;
        try {
            status = body();
        } catch (const std::bad_alloc&) {
            status = failed(tolmMemoryError, "an allocation failed");
        } catch (const std::exception& error) {
            status = failed(tolmFailure, error.what());
        } catch (...) {
            status = failed(tolmFailure, "an unknown exception");
        }
        if (exitLine_)
            TraceLog::instance().exit(status);
        return status;
    }

    // For the few exports whose trace lines follow a pattern of their own (written by the body): the exit line,
    // then the status.
    static TolmStatus exitLine(TolmStatus status)
    {
        TraceLog::instance().exit(status);
        return status;
    }

private:
    TolmStatus failed(TolmStatus status, const char* what) const noexcept;

    const char* name_;
    bool exitLine_ = false;
};

} // namespace tolm
