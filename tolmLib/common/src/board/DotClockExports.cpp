// Exports of the dot clocks, pages and encoder position.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/DotClockAccess.h"
#include "board/TraceLog.h"
#include "board/TracedRegisterRead.h"
#include "tolmapi.h"

#include <cinttypes>
#include <cstdio>

using namespace tolm;

namespace {
const char* truth(std::uint8_t flag)
{
    return flag ? "true" : "false";
}

// The record, one field a line; the log leaves the last line open for the exit line.
void traceDotClockConfig(const char* name, const DotClockConfig& cfg)
{
    TraceLog& trace = TraceLog::instance();
    // Skips the formatting when there is neither an open log nor an echo to receive it.
    if (!trace.isOpen() && !trace.echoes())
        return;
    // snprintf cuts the text at this size, so a new field needs a look at whether the whole record
    // still fits.
    char fields[512];
    std::snprintf(fields, sizeof fields,
                  "     type: %d\n"
                  "     fAutofireFreqHz: %f\n"
                  "     bAutoFireFromMasterTolm: %s\n"
                  "     fEncoderResolution: %f\n"
                  "     uPrintResDpi: %d\n"
                  "     bEnablePageStart: %s\n"
                  "     bEnablePageStop: %s\n"
                  "     bWaveAmpPresent: %s\n"
                  "     bHeadReadyOverride: %s",
                  cfg.type, static_cast<double>(cfg.fAutofireFreqHz), truth(cfg.bAutoFireFromMasterTolm),
                  static_cast<double>(cfg.fEncoderResolution), static_cast<int>(cfg.uPrintResDpi),
                  truth(cfg.bEnablePageStart), truth(cfg.bEnablePageStop), truth(cfg.bWaveAmpPresent),
                  truth(cfg.bHeadReadyOverride));
    trace.write("\n%s:%" PRId64 "\n%s", name, trace.elapsed(), fields);
    if (trace.echoes())
        std::printf("%s\n%s\n", name, fields);
}

// The page set-up changed: store it and reprogram. The status is success whatever the programming gave;
// its own messages report a failure.
template <class Store>
TolmStatus reprogramPage(int tolmNum, Store&& store)
{
    // The store callback runs only for a board that exists, and before setUpDotClock(), so that
    // the programming finds the new values already in the board.
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    store(*board);
    board->setUpDotClock();
    return tolmSuccess;
}
} // namespace

// The board is looked up before the record is checked, so an unknown board number gives
// tolmFailure even when cfg is null.
TolmStatus tolmSetupDotclockX(int tolmNum, const DotClockConfig* cfg)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    if (!cfg)
        return tolmNullPtrProvided;
    board->storeDotClockConfig(*cfg);
    return tolmSuccess;
}

// Gives the same record to every board, numbered from 1, and stops at the first that fails; boards
// before it keep the new record. Each return passes through exitLine(), which completes the log
// line that the trace leaves open.
extern "C" TOLM_API TolmStatus tolmSetupAllDotclocks(const DotClockConfig* cfg)
{
    static constexpr const char* kName = "tolmSetupAllDotclocks";
    return ExportFrame("tolmSetupAllDotclocks").run([&]() -> TolmStatus {
        TraceLog& trace = TraceLog::instance();
        // Handled before the trace, because traceDotClockConfig() takes the record by reference
        // and reads its fields.
        if (!cfg) {
            trace.write("\n%s:%" PRId64 "\n", kName, trace.elapsed());
            return ExportFrame::exitLine(tolmNullPtrProvided);
        }
        traceDotClockConfig(kName, *cfg);
        const int boardCount = CTolmArray::getInstance().boardCount;
        for (int k = 1; k <= boardCount; ++k) {
            if (TolmStatus status = tolmSetupDotclockX(k, cfg)) {
                std::printf("Error setting up dot clock for board %d\n", k);
                return ExportFrame::exitLine(status);
            }
        }
        return ExportFrame::exitLine(tolmSuccess);
    });
}

// Stores all four page values and then reprograms once, so the dot clock is never set up from a
// mix of old and new values. Success means only that the board was found.
extern "C" TOLM_API TolmStatus tolmConfigPage(int tolmNum, float pageActiveOffsetDots, float yOffsetDots,
                                              int pageLengthPixels, int pageChainDriveMode)
{
    ExportFrame frame("tolmConfigPage", ExportFrame::Echo::No, "%d, %f, %f, %d, %d", tolmNum,
                      static_cast<double>(pageActiveOffsetDots), static_cast<double>(yOffsetDots), pageLengthPixels,
                      pageChainDriveMode);
    return frame.run([&]() -> TolmStatus {
        TolmStatus result = reprogramPage(tolmNum, [&](CTolm& board) {
            board.pageActiveOffsetDots = pageActiveOffsetDots;
            board.yOffsetDots = yOffsetDots;
            board.pageLengthPixels = pageLengthPixels;
            board.pageChainDriveMode = pageChainDriveMode;
        });
        return result;
    });
}

// Changes one value of the page set-up and reprograms with the others as they were last stored.
extern "C" TOLM_API TolmStatus tolmSetPrintStartPos(int tolmNum, float pageActiveOffsetDots)
{
    ExportFrame frame("tolmSetPrintStartPos", ExportFrame::Echo::No, "%f", static_cast<double>(pageActiveOffsetDots));
    return frame.run([&]() -> TolmStatus {
        TolmStatus result = reprogramPage(tolmNum,
                                          [&](CTolm& board) { board.pageActiveOffsetDots = pageActiveOffsetDots; });
        return result;
    });
}

// Unlike the two exports above, this only stores the value. It does not call setUpDotClock(), so
// no register is written here.
extern "C" TOLM_API TolmStatus tolmSetYOffset(int tolmNum, float yOffsetDots)
{
    return ExportFrame("tolmSetYOffset").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        board->yOffsetDots = yOffsetDots;
        return tolmSuccess;
    });
}

// Goes through the boards in order and returns tolmFailure at the first one that is absent or has
// no head object, leaving later boards untouched while earlier ones stay enabled. A failed enable
// write is only printed, and the loop goes on.
TolmStatus tolmEnableDotClocks()
{
    ExportFrame frame("tolmEnableDotClocks", ExportFrame::Echo::Yes, "%s", "");
    return frame.run([&]() -> TolmStatus {
        const int boardCount = CTolmArray::getInstance().boardCount;
        for (int k = 1; k <= boardCount; ++k) {
            CTolm* board = lookupBoard(k);
            if (!board || !board->headObject())
                return tolmFailure;
            // Done for every board reached, also for those whose dot clock is not switched on
            // here.
            board->clearHeadLatchedFaults();
            // The && order matters: the register is written only on a board that enables its own
            // dot clock, and the message appears only when that write fails.
            if (board->enablesOwnDotClock() &&
                board->writeReg(reg::kDotClockEnable, 1, "CTolm::setDotClockEnable") != tolmSuccess)
                std::printf("Error while setting page active bit\n");
        }
        return tolmSuccess;
    });
}

// Writes the counter of one board, then switches on the dot clocks of all boards that generate
// their own. The cast keeps the bit pattern of a negative count: -1 is written as 0xFFFFFFFF.
extern "C" TOLM_API TolmStatus tolmSetEncoderPos(int tolmNum, int counts)
{
    ExportFrame frame("tolmSetEncoderPos", ExportFrame::Echo::No, "%d, %d", tolmNum, counts);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board) {
            return tolmFailure;
        }
        TolmStatus result = board->writeReg(reg::kDotCounter, static_cast<u32>(counts), "CTolm::setEncoderPos");
        if (result != tolmSuccess)
            std::printf("Error while setting encoder position\n");
        // Runs even when the counter write failed. Its status is not passed on, so the caller sees
        // only the outcome of the counter write.
        tolmEnableDotClocks();
        return result;
    });
}

// Reads the same register that tolmSetEncoderPos() writes, but hands it out as an unsigned word,
// so a caller that uses negative positions must convert it back to signed.
extern "C" TOLM_API TolmStatus tolmGetEncoderPos(int tolmNum, u32* counts)
{
    return ExportFrame("tolmGetEncoderPos").run([&]() -> TolmStatus {
        return tracedRegisterRead("tolmGetEncoderPos", tolmNum, counts, reg::kDotCounter, "CTolm::getEncoderPos",
                                  "Error while reading encoder position\n");
    });
}
