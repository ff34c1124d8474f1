// Print-bar transfer exports: the print-bar set-up from the caller's packed images and enabling printing on every
// board. A single board's transfer (set-up, wait, cancel) is the board floor's.

#include "board/CallerCallback.h"
#include "board/BoardRegisters.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/DotClockAccess.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "heads/CHead.h"
#include "images/CPrintBar.h"
#include "tolmapi.h"

#include <algorithm>
#include <cstdio>

#include <sys/prctl.h>

using namespace tolm;

namespace {
constexpr std::uint32_t kFifoCountMask = 0x3FF;
constexpr std::uint32_t kFifoLimit = 512;
constexpr std::int64_t kFifoPollMs = 15;
constexpr int kFifoPollLimit = 666;

// Readying the boards sleeps through their settle pauses one after the other on the caller's thread, and the last
// board's first image write waits for all of them. The kernel may end a sleep up to the thread's timer slack (50 us
// by default) after its time; while the boards are readied the caller's thread has none, so each pause ends when it
// is due (never sooner), and gets its own slack back afterwards.
class ExactTimers {
public:
    ExactTimers() : saved_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        if (saved_ > 1)
            prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    }
    ~ExactTimers()
    {
        if (saved_ > 1)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
    }
    ExactTimers(const ExactTimers&) = delete;
    ExactTimers& operator=(const ExactTimers&) = delete;

private:
    const int saved_;
};

// Readies and starts every board in chain order; false at the first number without a board.
bool startAllBoards()
{
    const ExactTimers exactTimers;
    const int count = CTolmArray::getInstance().boardCount;
    for (int n = 1; n <= count; ++n) {
        CTolm* board = lookupBoard(n);
        if (!board)
            return false;
        board->resetAndInitFpga(); // a board that fails to ready still gets its start
        board->imageTransfer.start();
    }
    return true;
}

void waitForFifos(std::uint32_t fifoCount)
{
    const std::uint32_t target = std::min(fifoCount, kFifoLimit);
    const int count = CTolmArray::getInstance().boardCount;
    int polls = 0;
    auto readCount = [](int n, std::uint32_t& value) {
        CTolm* board = lookupBoard(n);
        if (board && board->readRegs(reg::kFifoCount, &value, 1, "tolmReadTolm") == tolmSuccess)
            return true;
        std::printf("tolmEnablePrintingWDelay: Error reading fifo status for tolm number %d\n", n);
        return false;
    };
    for (int n = 1; n <= count; ++n) {
        std::uint32_t value = 0;
        if (!readCount(n, value))
            return;
        while ((value & kFifoCountMask) < target) {
            wax::Clock::instance().sleepMs(kFifoPollMs);
            ++polls;
            if (!readCount(n, value))
                return;
            if (polls > kFifoPollLimit) {
                std::printf("tolmEnablePrintingWDelay: 10s timout occured waiting for tolm number %d to reach the "
                            "fifo count of %u\n",
                            n, target);
                return;
            }
        }
    }
}
// The bar a print-bar call names; null, with the message, when there is none.
CPrintBar* barOrMessage(const char* name, int printBarNum)
{
    CPrintBar* bar = CPrintBar::find(printBarNum);
    if (!bar)
        std::printf("%s invalid printBarNum : %d\n", name, printBarNum);
    return bar;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetupPackedImageTransfer(int printBarNum, TolmPackedImageCallback callback,
                                                            void* userData)
{
    static constexpr const char* kName = "tolmSetupPackedImageTransfer";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %p, %p", printBarNum, reinterpret_cast<void*>(callback),
                      userData);
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmSetupPackedImageTransfer"))
            return tolmFailure;
        TraceLog& trace = TraceLog::instance();
        CPrintBar* bar = barOrMessage(kName, printBarNum);
        if (!bar)
            return tolmFailure;
        bar->setPackedImageSource(callback, userData);
        for (int p = bar->minHeadNum; p <= bar->maxHeadNum; ++p) {
            const PrintBarHead* entry = bar->headAt(p);
            if (!entry || !entry->head)
                continue;
            TolmStatus status = entry->head->imagePath().enablePrinting();
            if (status == tolmSuccess)
                continue;
            char line[512];
            std::snprintf(line, sizeof line, "pBar %d : enablePrinting() called by %s() returned %s(%d)", printBarNum,
                          "CPrintBar::setImageCallbackHandler", tolmStatusName(status), status);
            trace.publishTrail(line);
            for (int q = bar->minHeadNum; q < p; ++q) {
                const PrintBarHead* started = bar->headAt(q);
                if (started && started->head)
                    started->head->imagePath().stopPrinting(false);
            }
            if (trace.echoes())
                std::printf("%s return status = %d\n", kName, status);
            return status;
        }
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmSetFreePackedMemoryCallback(int printBarNum, TolmFreePackedMemoryCallback callback,
                                                               void* userData)
{
    static constexpr const char* kName = "tolmSetFreePackedMemoryCallback";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %p, %p", printBarNum, reinterpret_cast<void*>(callback),
                      userData);
    return frame.run([&]() -> TolmStatus {
        CPrintBar* bar = barOrMessage(kName, printBarNum);
        if (!bar)
            return tolmFailure;
        bar->setFreeCallback(callback, userData);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmEnablePrinting(void)
{
    ExportFrame frame("tolmEnablePrinting", ExportFrame::Echo::Yes, "%s", "");
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmEnablePrinting"))
            return tolmFailure;
        if (!startAllBoards())
            return tolmFailure;
        wax::Clock::instance().sleepMs(100);
        wax::Clock::instance().sleepMs(400);
        tolmEnableDotClocks();
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmEnablePrintingWDelay(u32 fifoCount, u32 delayMs)
{
    ExportFrame frame("tolmEnablePrintingWDelay", ExportFrame::Echo::Yes, "%s", "");
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmEnablePrintingWDelay"))
            return tolmFailure;
        if (!startAllBoards())
            return tolmFailure;
        if (fifoCount != 0)
            waitForFifos(fifoCount);
        if (delayMs != 0)
            wax::Clock::instance().sleepMs(delayMs);
        tolmEnableDotClocks();
        return tolmSuccess;
    });
}
