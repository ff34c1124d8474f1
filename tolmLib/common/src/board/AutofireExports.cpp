// Exports of autofire and the camera/strobe timing.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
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
    // The count must equal jetPatterns.size() exactly, so the copies in tolmGetAutofireMask and
    // tolmLoadAutofireMask can run over the whole table without a bound of their own. A board
    // without a head is refused whatever the count.
    if (!board || !board->headObject() || count < 0 || static_cast<std::size_t>(count) != board->jetPatterns.size())
        return nullptr;
    return board;
}

} // namespace

extern "C" TOLM_API TolmStatus tolmSetAutofirePattern(int tolmNum, u32 low32, u32 high32, int patternNum)
{
    static constexpr const char* kName = "tolmSetAutofirePattern";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, 0x%x, 0x%x, %d", tolmNum, low32, high32, patternNum);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        // The number is checked first because the choice below takes everything but 1 as pattern
        // 2.
        if (!board || (patternNum != 1 && patternNum != 2))
            return tolmFailure;
        std::uint32_t* pattern = patternNum == 1 ? board->autofirePattern1 : board->autofirePattern2;
        // The board object's copy changes before the reset is asked for, and the reset's status
        // becomes the result of the export. The low word goes to element 0, the high word to
        // element 1.
        pattern[0] = low32;
        pattern[1] = high32;
        return board->resetAutofirePattern(false);
    });
}

extern "C" TOLM_API TolmStatus tolmGetAutofireMask(int tolmNum, int count, int* out)
{
    static constexpr const char* kName = "tolmGetAutofireMask";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, count, static_cast<void*>(out));
    return frame.run([&]() -> TolmStatus {
        // Board and count are judged before the pointer: a wrong count together with a null `out`
        // gives tolmFailure, not tolmNullPtrProvided.
        CTolm* board = boardWithJets(tolmNum, count);
        if (!board)
            return tolmFailure;
        if (!out)
            return tolmNullPtrProvided;
        // The answer comes from the table in the board object; no register is read here.
        std::copy(board->jetPatterns.begin(), board->jetPatterns.end(), out);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmLoadAutofireMask(int tolmNum, int count, const int* patterns)
{
    static constexpr const char* kName = "tolmLoadAutofireMask";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, count, static_cast<const void*>(patterns));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = boardWithJets(tolmNum, count);
        if (!board)
            return tolmFailure;
        if (!patterns)
            return tolmNullPtrProvided;
        // Replaces the whole table in one go, with a single reset after it. patterns[0] belongs to
        // jet 1, the same numbering as in tolmSetAutofireMask.
        std::copy(patterns, patterns + count, board->jetPatterns.begin());
        return board->resetAutofirePattern(false);
    });
}

extern "C" TOLM_API TolmStatus tolmSetAutofireMask(int tolmNum, int jetNum, int patternNum)
{
    static constexpr const char* kName = "tolmSetAutofireMask";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, jetNum, patternNum);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        // Jets count from 1: with 128 entries, 1 to 128 are accepted and jet 128 lands in entry
        // 127. No separate test for a head is made, but an empty table refuses every jet number,
        // since even 1 exceeds its size.
        if (!board || jetNum < 1 || static_cast<std::size_t>(jetNum) > board->jetPatterns.size())
            return tolmFailure;
        board->jetPatterns[static_cast<std::size_t>(jetNum) - 1] = patternNum;
        return board->resetAutofirePattern(false);
    });
}

extern "C" TOLM_API TolmStatus tolmAutofireStart(int tolmNum, float freqHz, int patternOffCount, int patternOnCount,
                                                 u32 fireCount)
{
    static constexpr const char* kName = "tolmAutofireStart";
    // The cast to int serves the trace format alone, so a fireCount above 2147483647 shows there
    // as negative while autofireStart still gets the unsigned value.
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %f, %d, %d, %d", tolmNum, static_cast<double>(freqHz),
                      patternOffCount, patternOnCount, static_cast<int>(fireCount));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board || !board->headObject())
            return tolmFailure;
        // Faults latched earlier are cleared before firing begins. No result is looked at here, so
        // the start goes ahead either way.
        board->clearHeadLatchedFaults();
        return board->autofireStart(freqHz, patternOffCount, patternOnCount, fireCount);
    });
}

extern "C" TOLM_API TolmStatus tolmAutofireStop(int tolmNum)
{
    ExportFrame frame("tolmAutofireStop", ExportFrame::Echo::No, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        // Unlike the start, stopping asks only for a board, not for a head on it.
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->autofireStop() : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetAutofireFreq(int tolmNum, float freqHz)
{
    ExportFrame frame("tolmSetAutofireFreq", ExportFrame::Echo::No, "%d, %f", tolmNum, static_cast<double>(freqHz));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->setAutofireFreq(freqHz) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmGetAutofireCount(int tolmNum, u32* count)
{
    return ExportFrame("tolmGetAutofireCount").run([&]() -> TolmStatus {
        // Neither the board number nor the pointer is checked here; both go on as they came, and
        // the status of tracedRegisterRead is the result.
        return tracedRegisterRead("tolmGetAutofireCount", tolmNum, count, reg::kAutofireCount,
                                  "CTolm::getAutofireCount", nullptr);
    });
}

extern "C" TOLM_API TolmStatus tolmSetCameraStrobeConfig(int tolmNum, const CameraStrobeConfig* cfg)
{
    return ExportFrame("tolmSetCameraStrobeConfig").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // An unknown board is reported ahead of a null configuration, the order the other exports
        // with a pointer keep too.
        if (!cfg)
            return tolmNullPtrProvided;
        return board->setCameraStrobeConfig(*cfg);
    });
}

// Copies out the whole configuration kept in the board object, without reading the timing
// registers back.
extern "C" TOLM_API TolmStatus tolmGetCameraStrobeConfig(int tolmNum, CameraStrobeConfig* out)
{
    return ExportFrame("tolmGetCameraStrobeConfig").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        if (!out)
            return tolmNullPtrProvided;
        *out = board->cameraStrobe;
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmSetStrobeFreeRun(int tolmNum, int on)
{
    return ExportFrame("tolmSetStrobeFreeRun").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        // Any nonzero value, negative ones included, switches free run on.
        return board ? board->setStrobeFreeRun(on != 0) : tolmFailure;
    });
}
