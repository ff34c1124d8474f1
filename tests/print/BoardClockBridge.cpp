#include "BoardClockBridge.h"

#include "boards/BoardApi.h"
#include "clock/Clock.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Real time the library is given per look at a transfer; only how soon its end is seen depends on it.
constexpr int kSliceMs = 2;
// A net against a board that never takes its data: far beyond any transfer thread's delay.
constexpr auto kFirstBytesNet = std::chrono::seconds(120);

// Set while the bridge goes: a job still in a pass then waits as the library alone would (the test's clock may
// already stand still for good).
std::atomic<bool> g_leaving{false};
std::mutex g_mutex;
std::vector<BoardClockBridge::Board> g_boards;      // with g_mutex
std::vector<std::int64_t> g_sizesAtSetUp;           // with g_mutex

std::int64_t captureSize(const QString& path)
{
    return QFileInfo(path).size();
}

TolmStatus setUp(int printBarNum, TolmPackedImageCallback callback, void* userData)
{
    {
        std::lock_guard lock(g_mutex);
        g_sizesAtSetUp.clear();
        for (const BoardClockBridge::Board& board : g_boards)
            g_sizesAtSetUp.push_back(captureSize(board.capturePath));
    }
    return libraryBoardApi().setupPackedImageTransfer(printBarNum, callback, userData);
}

TolmStatus enable(u32 fifoCount, u32 delayMs)
{
    const TolmStatus status = libraryBoardApi().enablePrintingWDelay(fifoCount, delayMs);
    if (status != tolmSuccess)
        return status;
    std::vector<BoardClockBridge::Board> boards;
    std::vector<std::int64_t> sizes;
    {
        std::lock_guard lock(g_mutex);
        boards = g_boards;
        sizes = g_sizesAtSetUp;
    }
    const auto net = std::chrono::steady_clock::now() + kFirstBytesNet;
    for (std::size_t b = 0; b < boards.size() && b < sizes.size(); ++b) {
        while (captureSize(boards[b].capturePath) - sizes[b] < boards[b].firstBytes) {
            if (g_leaving)
                return status;
            if (std::chrono::steady_clock::now() >= net) {
                std::fprintf(stderr, "board %zu did not take the first %lld bytes of its pass\n", b + 1,
                             static_cast<long long>(boards[b].firstBytes));
                return status;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return status;
}

TolmStatus waitForTransfer(int tolmNum, int timeoutMs)
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (g_leaving)
            return libraryBoardApi().waitForImageTransferCompleteWto(tolmNum, timeoutMs);
        const TolmStatus status = libraryBoardApi().waitForImageTransferCompleteWto(tolmNum, kSliceMs);
        if (status != tolmWaitTimeout)
            return status;
        // The library's own reading: below 1 ms there is no limit.
        if (timeoutMs >= 1 && clock.now() >= end)
            return tolmWaitTimeout;
    }
}

} // namespace

BoardClockBridge::BoardClockBridge(std::vector<Board> boards)
{
    g_leaving = false;
    {
        std::lock_guard lock(g_mutex);
        g_boards = std::move(boards);
        g_sizesAtSetUp.clear();
    }
    BoardApiTable table = libraryBoardApi();
    table.setupPackedImageTransfer = setUp;
    table.enablePrintingWDelay = enable;
    table.waitForImageTransferCompleteWto = waitForTransfer;
    setBoardApi(table);
}

BoardClockBridge::~BoardClockBridge()
{
    // Putting the table back waits for a pass still under way.
    g_leaving = true;
    setBoardApi(libraryBoardApi());
    std::lock_guard lock(g_mutex);
    g_boards.clear();
    g_sizesAtSetUp.clear();
}
