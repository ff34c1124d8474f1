// Exports of the dot clocks, pages and encoder position.

#include "board/CTolmArray.h"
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
    if (!trace.isOpen() && !trace.echoes())
        return;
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
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    store(*board);
    board->setUpDotClock();
    return tolmSuccess;
}
} // namespace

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

extern "C" TOLM_API TolmStatus tolmSetupAllDotclocks(const DotClockConfig* cfg)
{
    static constexpr const char* kName = "tolmSetupAllDotclocks";
    TraceLog& trace = TraceLog::instance();
    if (!cfg) {
        trace.write("\n%s:%" PRId64 "\n", kName, trace.elapsed());
        trace.exit(tolmNullPtrProvided);
        return tolmNullPtrProvided;
    }
    traceDotClockConfig(kName, *cfg);
    const int boardCount = CTolmArray::getInstance().boardCount;
    for (int k = 1; k <= boardCount; ++k) {
        if (TolmStatus status = tolmSetupDotclockX(k, cfg)) {
            std::printf("Error setting up dot clock for board %d\n", k);
            trace.exit(status);
            return status;
        }
    }
    trace.exit(tolmSuccess);
    return tolmSuccess;
}

extern "C" TOLM_API TolmStatus tolmConfigPage(int tolmNum, float pageActiveOffsetDots, float yOffsetDots,
                                              int pageLengthPixels, int pageChainDriveMode)
{
    TraceLog& trace = TraceLog::instance();
    trace.entry("tolmConfigPage", "%d, %f, %f, %d, %d", tolmNum, static_cast<double>(pageActiveOffsetDots),
                static_cast<double>(yOffsetDots), pageLengthPixels, pageChainDriveMode);
    TolmStatus result = reprogramPage(tolmNum, [&](CTolm& board) {
        board.pageActiveOffsetDots = pageActiveOffsetDots;
        board.yOffsetDots = yOffsetDots;
        board.pageLengthPixels = pageLengthPixels;
        board.pageChainDriveMode = pageChainDriveMode;
    });
    trace.exit(result);
    return result;
}

extern "C" TOLM_API TolmStatus tolmSetPrintStartPos(int tolmNum, float pageActiveOffsetDots)
{
    TraceLog& trace = TraceLog::instance();
    trace.entry("tolmSetPrintStartPos", "%f", static_cast<double>(pageActiveOffsetDots));
    TolmStatus result =
        reprogramPage(tolmNum, [&](CTolm& board) { board.pageActiveOffsetDots = pageActiveOffsetDots; });
    trace.exit(result);
    return result;
}

extern "C" TOLM_API TolmStatus tolmSetYOffset(int tolmNum, float yOffsetDots)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    board->yOffsetDots = yOffsetDots;
    return tolmSuccess;
}

TolmStatus tolmEnableDotClocks()
{
    static constexpr const char* kName = "tolmEnableDotClocks";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%s", "");
    trace.echo(kName, "%s", "");
    const int boardCount = CTolmArray::getInstance().boardCount;
    for (int k = 1; k <= boardCount; ++k) {
        CTolm* board = lookupBoard(k);
        if (!board || !board->headObject()) {
            trace.exit(tolmFailure);
            return tolmFailure;
        }
        board->clearHeadLatchedFaults();
        if (board->enablesOwnDotClock() &&
            board->writeReg(reg::kDotClockEnable, 1, "CTolm::setDotClockEnable") != tolmSuccess)
            std::printf("Error while setting page active bit\n");
    }
    trace.exit(tolmSuccess);
    return tolmSuccess;
}

extern "C" TOLM_API TolmStatus tolmSetEncoderPos(int tolmNum, int counts)
{
    TraceLog& trace = TraceLog::instance();
    trace.entry("tolmSetEncoderPos", "%d, %d", tolmNum, counts);
    CTolm* board = lookupBoard(tolmNum);
    if (!board) {
        trace.exit(tolmFailure);
        return tolmFailure;
    }
    TolmStatus result = board->writeReg(reg::kDotCounter, static_cast<u32>(counts), "CTolm::setEncoderPos");
    if (result != tolmSuccess)
        std::printf("Error while setting encoder position\n");
    tolmEnableDotClocks();
    trace.exit(result);
    return result;
}

extern "C" TOLM_API TolmStatus tolmGetEncoderPos(int tolmNum, u32* counts)
{
    return tracedRegisterRead("tolmGetEncoderPos", tolmNum, counts, reg::kDotCounter, "CTolm::getEncoderPos",
                              "Error while reading encoder position\n");
}
