// Bringing the boards up and taking them down: tolmInitAllBoards, tolmCloseAllBoards, tolmGetStatus.

#include "board/BitOrderTables.h"
#include "board/CallerCallback.h"
#include "board/CTolmArray.h"
#include "board/DriverAccess.h"
#include "board/ExportFrame.h"
#include "board/TempLog.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "heads/HeadFactory.h"
#include "images/CPrintBar.h"
#include "tolmapi.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace tolm;

namespace {

// A program may end without tolmCloseAllBoards (it returns from main, calls exit, or a library does). The
// registry, the boards' interrupt threads and the driver port live in separate statics whose destruction order
// is not theirs to choose, and the threads would go on calling a driver already freed. So the close runs at exit
// before any of them is destroyed: an atexit function runs before the destructors of every static that was
// complete when it was registered, and it is registered once an initialisation has made them all.
void closeBoardsLeftOpen()
{
    if (TolmDeviceTable::instance().deviceCount.load() == 0 && CTolmArray::getInstance().boardCount == 0)
        return;
    tolmCloseAllBoards();
}

void closeAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(closeBoardsLeftOpen); });
}

// A close from inside one of the caller's callbacks would join the thread it runs on: refused with its message.
bool refusedInCallback(const char* exportName)
{
    if (!CallerCallback::running())
        return false;
    std::printf("%s: error...not allowed from inside a callback of the library\n", exportName);
    return true;
}

// Creates, detects and starts every discovered board. tolmSuccess, or tolmFailure when a device cannot be
// opened (the boards made so far stay in the registry until the next close).
TolmStatus openBoards(std::uint32_t count)
{
    CTolmArray& registry = CTolmArray::getInstance();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (tolmOpenBoard(i) != drv::kSuccess) {
            std::printf("Error initializing board (driver index %u)\n", i);
            return tolmFailure;
        }
        auto board = std::make_unique<CTolm>(i);
        board->InitVersionAndHeadInfo(createHead);
        board->irqRisingUser.store(0);
        board->irqFallingUser.store(0);
        board->startIrqThread();
        registry.addBoard(std::move(board));
    }
    return tolmSuccess;
}

// Loads every head's calibration in chain order. tolmFailure when a number has no board or no head;
// otherwise whether every load succeeded.
TolmStatus loadHeads(std::uint32_t count, bool& incomplete)
{
    TraceLog& trace = TraceLog::instance();
    for (std::uint32_t k = 1; k <= count; ++k) {
        CTolm* board = lookupBoard(static_cast<int>(k));
        CHead* head = headOf(board);
        if (!head)
            return tolmFailure;
        if (head->loadShadowHcdFromHead(false) != tolmSuccess) {
            incomplete = true;
            continue;
        }
        if (trace.isOpen()) {
            HeadMiscInfo info{};
            if (head->getHcdMiscInfo(&info, "tolmInitAllBoards") == tolmSuccess)
                trace.write("\nTolm %u head sn = %.20s", k, info.serial);
            else
                trace.write("\nTolm %u head sn is unknown", k);
        }
    }
    return tolmSuccess;
}

void traceVersions()
{
    TraceLog& trace = TraceLog::instance();
    if (!trace.isOpen())
        return;
    trace.write("\n...");
    u32 major, minor;
    const char *date, *time, *text;
    tolmGetTolmLibVersion(&major, &minor, &date, &time, &text);
    tolmGetDriverVersion(&major, &minor, &date, &time, &text);
}

TolmStatus initAllBoards(u32* numBoards, bool masterPc)
{
    return ExportFrame("tolmInitAllBoards").run([&]() -> TolmStatus {
        if (refusedInCallback("tolmInitAllBoards"))
            return tolmFailure;
        TraceLog& trace = TraceLog::instance();
        const std::string startTime = trace.restartClock();
        buildBitOrderTables();
        trace.reopen(masterPc, startTime);
        if (trace.echoes())
            std::printf("%s(%s)\n", "tolmInitAllBoards", masterPc ? "true" : "false");

        tolmCloseAllBoards();
        restartBoardDevices();
        CPrintBar::destroyAll();
        std::printf("%s\n", startTime.c_str());

        std::uint32_t found = 0;
        TolmStatus discovered = tolmDiscover(&found);
        if (numBoards)
            *numBoards = found;
        trace.write("\n... NumBoards = %u", found);
        if (discovered != tolmSuccess) {
            std::printf("\nError discovering and initializing the tolm\n");
            std::printf("    tolmDiscover returned error code %d\n", discovered);
            trace.flush();
            return discovered;
        }
        std::printf("   %u tolm(s) discovered.\n", found);

        if (openBoards(found) != tolmSuccess) {
            return ExportFrame::exitLine(tolmFailure);
        }
        const int chainResult = CTolmArray::getInstance().mapTolmMasterSlaveOrder(masterPc);

        bool incomplete = false;
        if (loadHeads(found, incomplete) != tolmSuccess) {
            return ExportFrame::exitLine(tolmFailure);
        }
        traceVersions();
        TempLogControl::instance().restart(static_cast<int>(found), startTime);

        // A chain problem has been reported by the mapping; boards that were all numbered and loaded stay usable
        // one by one (several chains, each its own), so only an empty machine takes the mapping's result.
        TolmStatus result = found == 0 ? chainResult : incomplete ? tolmHeadInitNotComplete : tolmSuccess;
        return ExportFrame::exitLine(result);
    });
}

} // namespace

extern "C" TOLM_API TolmStatus tolmInitAllBoards(u32* numBoards, bool masterPc)
{
    const TolmStatus result = initAllBoards(numBoards, masterPc);
    closeAtExit();
    return result;
}

extern "C" TOLM_API TolmStatus tolmCloseAllBoards(void)
{
    ExportFrame frame("tolmCloseAllBoards", ExportFrame::Echo::Yes, "%s", "");
    return frame.run([&]() -> TolmStatus {
        if (refusedInCallback("tolmCloseAllBoards"))
            return tolmFailure;
        TraceLog& trace = TraceLog::instance();
        tolmClearPackedImages(0);
        TempLogControl::instance().stop();

        CTolmArray& registry = CTolmArray::getInstance();
        for (int i = 0; i < registry.boardCount; ++i) {
            if (CTolm* board = registry.boards[static_cast<std::size_t>(i)].get())
                board->requestThreadsStop();
        }
        TolmStatus result = tolmSuccess;
        for (int i = 0; i < registry.boardCount; ++i) {
            // Closing the device aborts the board's pending interrupt notification.
            int code = tolmCloseBoard(static_cast<std::uint32_t>(i));
            result = code ? code - 100 : tolmSuccess;
            if (code) {
                std::printf("Error trying to close board  %d\n", i);
                char line[1024];
                std::snprintf(line, sizeof line, "nBoardIndx %d : tolmCloseBoard() called by %s() returned %s(%d)", i,
                              "tolmCloseAllBoards", tolmStatusName(result), result);
                trace.publishTrail(line);
            }
        }
        for (auto& board : registry.boards) {
            if (board)
                board->joinThreads();
        }
        // Bars refer to the heads about to be freed; with every transfer over, nothing uses them any more.
        CPrintBar::destroyAll();
        for (auto& board : registry.boards)
            board.reset();
        CTolmArray::destroyInstance();
        // Devices of boards that never got an object (an open that failed part-way) are closed too.
        TolmDeviceTable& table = TolmDeviceTable::instance();
        for (std::uint32_t i = 0; i < table.deviceCount.load(); ++i)
            tolmCloseBoard(i);
        table.release();

        return result;
    });
}

extern "C" TOLM_API TolmStatus tolmGetStatus(int tolmNum, u32* status)
{
    return ExportFrame("tolmGetStatus").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board || !status)
            return tolmFailure;
        CHead* head = headOf(board);
        if (head && head->isHcdDecoded())
            *status = 0;
        else if (board->headPresent)
            *status = static_cast<u32>(-1);
        else if (board->boardPresent)
            *status = static_cast<u32>(-2);
        else
            *status = static_cast<u32>(-3);
        return tolmSuccess;
    });
}
