// Exports of autofire and the camera/strobe timing.

#include "board/CTolmArray.h"
#include "board/TraceLog.h"
#include "board/TracedRegisterRead.h"
#include "tolmapi.h"

#include <algorithm>

using namespace tolm;

namespace {
// A board whose head holds `count` jets, or null.
CTolm* boardWithJets(int tolmNum, int count)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board || !board->headObject() || count < 0 || static_cast<std::size_t>(count) != board->jetPatterns.size())
        return nullptr;
    return board;
}

// Traced exports end alike: exit line, then the status.
TolmStatus traced(TolmStatus status)
{
    TraceLog::instance().exit(status);
    return status;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetAutofirePattern(int tolmNum, u32 low32, u32 high32, int patternNum)
{
    static constexpr const char* kName = "tolmSetAutofirePattern";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%d, 0x%x, 0x%x, %d", tolmNum, low32, high32, patternNum);
    trace.echo(kName, "%d, 0x%x, 0x%x, %d", tolmNum, low32, high32, patternNum);
    CTolm* board = lookupBoard(tolmNum);
    if (!board || (patternNum != 1 && patternNum != 2))
        return traced(tolmFailure);
    std::uint32_t* pattern = patternNum == 1 ? board->autofirePattern1 : board->autofirePattern2;
    pattern[0] = low32;
    pattern[1] = high32;
    return traced(board->resetAutofirePattern(false));
}

extern "C" TOLM_API TolmStatus tolmGetAutofireMask(int tolmNum, int count, int* out)
{
    static constexpr const char* kName = "tolmGetAutofireMask";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%d, %d, %p", tolmNum, count, static_cast<void*>(out));
    trace.echo(kName, "%d, %d, %p", tolmNum, count, static_cast<void*>(out));
    CTolm* board = boardWithJets(tolmNum, count);
    if (!board)
        return traced(tolmFailure);
    if (!out)
        return traced(tolmNullPtrProvided);
    std::copy(board->jetPatterns.begin(), board->jetPatterns.end(), out);
    return traced(tolmSuccess);
}

extern "C" TOLM_API TolmStatus tolmLoadAutofireMask(int tolmNum, int count, const int* patterns)
{
    static constexpr const char* kName = "tolmLoadAutofireMask";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%d, %d, %p", tolmNum, count, static_cast<const void*>(patterns));
    trace.echo(kName, "%d, %d, %p", tolmNum, count, static_cast<const void*>(patterns));
    CTolm* board = boardWithJets(tolmNum, count);
    if (!board)
        return traced(tolmFailure);
    if (!patterns)
        return traced(tolmNullPtrProvided);
    std::copy(patterns, patterns + count, board->jetPatterns.begin());
    return traced(board->resetAutofirePattern(false));
}

extern "C" TOLM_API TolmStatus tolmSetAutofireMask(int tolmNum, int jetNum, int patternNum)
{
    static constexpr const char* kName = "tolmSetAutofireMask";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%d, %d, %d", tolmNum, jetNum, patternNum);
    trace.echo(kName, "%d, %d, %d", tolmNum, jetNum, patternNum);
    CTolm* board = lookupBoard(tolmNum);
    if (!board || jetNum < 1 || static_cast<std::size_t>(jetNum) > board->jetPatterns.size())
        return traced(tolmFailure);
    board->jetPatterns[static_cast<std::size_t>(jetNum) - 1] = patternNum;
    return traced(board->resetAutofirePattern(false));
}

extern "C" TOLM_API TolmStatus tolmAutofireStart(int tolmNum, float freqHz, int patternOffCount, int patternOnCount,
                                                 u32 fireCount)
{
    static constexpr const char* kName = "tolmAutofireStart";
    TraceLog& trace = TraceLog::instance();
    trace.entry(kName, "%d, %f, %d, %d, %d", tolmNum, static_cast<double>(freqHz), patternOffCount, patternOnCount,
                static_cast<int>(fireCount));
    trace.echo(kName, "%d, %f, %d, %d, %d", tolmNum, static_cast<double>(freqHz), patternOffCount, patternOnCount,
               static_cast<int>(fireCount));
    CTolm* board = lookupBoard(tolmNum);
    if (!board || !board->headObject())
        return traced(tolmFailure);
    board->clearHeadLatchedFaults();
    return traced(board->autofireStart(freqHz, patternOffCount, patternOnCount, fireCount));
}

extern "C" TOLM_API TolmStatus tolmAutofireStop(int tolmNum)
{
    TraceLog::instance().entry("tolmAutofireStop", "%d", tolmNum);
    CTolm* board = lookupBoard(tolmNum);
    return traced(board ? board->autofireStop() : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetAutofireFreq(int tolmNum, float freqHz)
{
    TraceLog::instance().entry("tolmSetAutofireFreq", "%d, %f", tolmNum, static_cast<double>(freqHz));
    CTolm* board = lookupBoard(tolmNum);
    return traced(board ? board->setAutofireFreq(freqHz) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmGetAutofireCount(int tolmNum, u32* count)
{
    return tracedRegisterRead("tolmGetAutofireCount", tolmNum, count, reg::kAutofireCount, "CTolm::getAutofireCount",
                              nullptr);
}

extern "C" TOLM_API TolmStatus tolmSetCameraStrobeConfig(int tolmNum, const CameraStrobeConfig* cfg)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    if (!cfg)
        return tolmNullPtrProvided;
    return board->setCameraStrobeConfig(*cfg);
}

extern "C" TOLM_API TolmStatus tolmGetCameraStrobeConfig(int tolmNum, CameraStrobeConfig* out)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    if (!out)
        return tolmNullPtrProvided;
    *out = board->cameraStrobe;
    return tolmSuccess;
}

extern "C" TOLM_API TolmStatus tolmSetStrobeFreeRun(int tolmNum, int on)
{
    CTolm* board = lookupBoard(tolmNum);
    return board ? board->setStrobeFreeRun(on != 0) : tolmFailure;
}
