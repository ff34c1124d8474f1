#include "BoardClockBridge.h"

#include "boards/BoardApi.h"
#include "clock/Clock.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Real time the library is given per look at a transfer; only how soon its end is seen depends on it.
constexpr int kSliceMs = 1;
// Nets against a board that never takes its data or a transfer that never ends: far beyond any thread's delay.
constexpr auto kFirstBytesNet = std::chrono::seconds(120);
constexpr auto kHoldNet = std::chrono::seconds(60);

// Set while the bridge goes: a job still in a pass then waits as the library alone would (the test's clock may
// already stand still for good).
std::atomic<bool> g_leaving{false};
// Set each time a wait for a transfer has looked at the boards without seeing its end: the wait wants time to pass.
std::atomic<bool> g_looked{false};
// Set once a board took more than its pass, or ended its pass having taken another count than the bridge was
// told: the bridge's idea of a pass is wrong, so it neither holds the clock nor waits for first bytes any more (the
// test has failed, and says why, rather than waiting for a net).
std::atomic<bool> g_wrongPassSize{false};

// The pass under way, from its set-up to the end of the last wait for it.
struct Pass {
    std::vector<std::int64_t> sizesAtSetUp;
    std::vector<bool> done;
    bool holdNetRanOut = false;
};

std::mutex g_mutex;
std::vector<BoardClockBridge::Board> g_boards; // with g_mutex
std::optional<Pass> g_pass;                    // with g_mutex
// Since when the pump has been held without a break (real time), for the net.
std::optional<std::chrono::steady_clock::time_point> g_heldSince; // with g_mutex

std::int64_t captureSize(const QString& path)
{
    return QFileInfo(path).size();
}

// With g_mutex: bytes board b took in this pass.
std::int64_t takenLocked(std::size_t b)
{
    return captureSize(g_boards[b].capturePath) - g_pass->sizesAtSetUp[b];
}

TolmStatus setUp(int printBarNum, TolmPackedImageCallback callback, void* userData)
{
    {
        std::lock_guard lock(g_mutex);
        Pass pass;
        for (const BoardClockBridge::Board& board : g_boards) {
            pass.sizesAtSetUp.push_back(captureSize(board.capturePath));
            pass.done.push_back(false);
        }
        g_pass = std::move(pass);
    }
    const TolmStatus status = libraryBoardApi().setupPackedImageTransfer(printBarNum, callback, userData);
    if (status != tolmSuccess) {
        std::lock_guard lock(g_mutex);
        g_pass.reset();
    }
    return status;
}

// With g_mutex: fails the test once when board b's bytes of this pass cannot belong to a pass of the size given.
void checkPassSizeLocked(std::size_t b)
{
    const std::int64_t taken = takenLocked(b);
    const std::int64_t expected = g_boards[b].passBytes;
    const bool over = expected > 0 && taken > expected;
    const bool endedShort = g_pass->done[b] && expected > 0 && taken != expected;
    if ((!over && !endedShort) || g_wrongPassSize.exchange(true))
        return;
    ADD_FAILURE() << "board " << b + 1 << (over ? " took " : " ended its pass having taken ") << taken
                  << " bytes of a pass the clock bridge was told is " << expected
                  << " bytes: give the bridge this job's pass size";
}

// Looks whether board b's transfer has ended (without waiting on the test's clock); with g_mutex released.
void noteEndedTransfer(std::size_t b)
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_pass || g_pass->done[b])
            return;
    }
    if (libraryBoardApi().waitForImageTransferCompleteWto(static_cast<int>(b) + 1, kSliceMs) != tolmSuccess)
        return;
    std::lock_guard lock(g_mutex);
    if (g_pass)
        g_pass->done[b] = true;
}

bool firstBytesTaken()
{
    std::lock_guard lock(g_mutex);
    if (!g_pass || g_wrongPassSize)
        return true;
    bool taken = true;
    for (std::size_t b = 0; b < g_boards.size(); ++b) {
        checkPassSizeLocked(b);
        taken = taken && (takenLocked(b) >= g_boards[b].firstBytes || g_pass->done[b]);
    }
    return taken || g_wrongPassSize;
}

TolmStatus enable(u32 fifoCount, u32 delayMs)
{
    const TolmStatus status = libraryBoardApi().enablePrintingWDelay(fifoCount, delayMs);
    if (status != tolmSuccess) {
        std::lock_guard lock(g_mutex);
        g_pass.reset();
        return status;
    }
    const auto net = std::chrono::steady_clock::now() + kFirstBytesNet;
    while (!firstBytesTaken() && !g_leaving) {
        // A pass smaller than the first bytes expected ends without them: seen here, it fails the test at once.
        for (std::size_t b = 0; b < g_boards.size(); ++b)
            noteEndedTransfer(b);
        if (std::chrono::steady_clock::now() >= net) {
            std::fprintf(stderr, "a board did not take the first bytes of its pass\n");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return status;
}

// Looks at every board of the pass whose end was not seen yet; true when board `tolmNum` has ended.
bool lookAtTransfers(int tolmNum)
{
    std::size_t count;
    {
        std::lock_guard lock(g_mutex);
        count = g_pass ? g_pass->done.size() : 0;
    }
    bool ended = false;
    for (std::size_t b = 0; b < count; ++b) {
        const int number = static_cast<int>(b) + 1;
        {
            std::lock_guard lock(g_mutex);
            if (!g_pass || g_pass->done[b]) {
                ended = ended || number == tolmNum;
                continue;
            }
        }
        if (libraryBoardApi().waitForImageTransferCompleteWto(number, kSliceMs) != tolmSuccess)
            continue;
        std::lock_guard lock(g_mutex);
        if (g_pass) {
            g_pass->done[b] = true;
            checkPassSizeLocked(b);
        }
        ended = ended || number == tolmNum;
    }
    return ended;
}

void endPassIfOver(bool over)
{
    std::lock_guard lock(g_mutex);
    if (!g_pass)
        return;
    bool allDone = true;
    for (bool done : g_pass->done)
        allDone = allDone && done;
    if (over || allDone)
        g_pass.reset();
}

TolmStatus waitForTransfer(int tolmNum, int timeoutMs)
{
    bool known;
    {
        std::lock_guard lock(g_mutex);
        known = g_pass && tolmNum >= 1 && static_cast<std::size_t>(tolmNum) <= g_pass->done.size();
    }
    if (!known || g_leaving)
        return libraryBoardApi().waitForImageTransferCompleteWto(tolmNum, timeoutMs);
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (g_leaving) {
            endPassIfOver(true);
            return libraryBoardApi().waitForImageTransferCompleteWto(tolmNum, timeoutMs);
        }
        if (lookAtTransfers(tolmNum)) {
            endPassIfOver(false);
            return tolmSuccess;
        }
        g_looked = true;
        // The library's own reading: below 1 ms there is no limit.
        if (timeoutMs >= 1 && clock.now() >= end) {
            endPassIfOver(true);
            return tolmWaitTimeout;
        }
    }
}

} // namespace

BoardClockBridge::BoardClockBridge(std::vector<Board> boards)
{
    g_leaving = false;
    g_looked = false;
    g_wrongPassSize = false;
    {
        std::lock_guard lock(g_mutex);
        g_boards = std::move(boards);
        g_pass.reset();
        g_heldSince.reset();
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
    g_pass.reset();
}

bool BoardClockBridge::takeLook()
{
    return g_looked.exchange(false);
}

bool BoardClockBridge::holdsClock() const
{
    std::lock_guard lock(g_mutex);
    bool hold = false;
    if (g_pass && !g_pass->holdNetRanOut && !g_leaving)
        for (std::size_t b = 0; b < g_boards.size() && !hold && !g_wrongPassSize; ++b) {
            checkPassSizeLocked(b);
            if (g_pass->done[b] || g_wrongPassSize)
                continue;
            const std::int64_t taken = takenLocked(b);
            hold = taken < g_boards[b].firstBytes || taken >= g_boards[b].passBytes;
        }
    if (!hold) {
        g_heldSince.reset();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!g_heldSince)
        g_heldSince = now;
    if (now - *g_heldSince < kHoldNet)
        return true;
    std::fprintf(stderr, "a board transfer held the clock for %lld s: the clock runs on for the rest of the pass\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kHoldNet).count()));
    g_pass->holdNetRanOut = true;
    g_heldSince.reset();
    return false;
}
