/*
 * Records in a background thread that polls one head and writes a comma-separated line for each
 * new counter value. Starting first stops and joins the previous thread, then fills the single
 * shared record and launches the next one, so the plain fields need no lock. Afterwards the two
 * sides talk through the atomic flags. Start and stop are not locked against each other and must
 * not run in two threads at once.
 */
#include "console/JetstackRecord.h"

#include "console/HardwareLocks.h"

#include "board/CTolmArray.h"
#include "board/HeadReadings.h"
#include "clock/Clock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tolm::console {

namespace {

constexpr std::uint32_t kCounterWord = 0x10004;
constexpr std::uint32_t kSideWords[2][3] = {{0x1004F, 0x10045, 0x1004A}, {0x100CF, 0x100C5, 0x100CA}};
constexpr std::int64_t kPollMs = 50;

struct JetstackRecord {
    std::int32_t numSeconds = 0;
    std::int32_t tolmNum = 0;
    std::FILE* out = nullptr;
    std::atomic<std::uint8_t> stop{0};
    std::atomic<std::uint8_t> running{0};
    std::atomic<bool> abandon{false};
    std::thread thread;
};

JetstackRecord& record()
{
    static JetstackRecord instance;
    return instance;
}

// One head word of the board; false when the board is missing or the read fails.
bool readWord(std::int32_t tolmNum, std::uint32_t address, std::uint32_t& value)
{
    CTolm* board = lookupBoard(tolmNum);
    return board && board->readHead(address, &value, 1, "jetstackRecordThread") == tolmSuccess;
}

void jetstackRecordThread(JetstackRecord& r)
{
    std::printf("jetstackRecordThread()\n");
    std::fflush(stdout);
    {
        std::shared_lock lock(hardwareLock());
        const std::uint32_t zero = 0;
        if (CTolm* board = lookupBoard(r.tolmNum))
            board->writeHead(kCounterWord, &zero, 1, "jetstackRecordThread");
    }
    std::uint32_t lastCounter = 0;
    // Twenty polls of 50 ms make a second, so 3 seconds give 60 polls; the time spent reading
    // comes on top. The 64-bit product cannot overflow.
    const std::int64_t polls = static_cast<std::int64_t>(r.numSeconds) * 20;
    for (std::int64_t poll = 0; poll < polls && !r.abandon.load(); ++poll) {
        bool leave = false;
        {
            std::shared_lock lock(hardwareLock());
            std::uint32_t counter = 0;
            if (readWord(r.tolmNum, kCounterWord, counter) && counter != lastCounter) {
                std::uint32_t words[2][3] = {};
                for (int side = 0; side < 2; ++side)
                    for (int i = 0; i < 3; ++i)
                        readWord(r.tolmNum, kSideWords[side][i], words[side][i]);
                std::fprintf(r.out, "%d , LJS, %d , %f , %.2f, %.2f , RJS, %d , %f , %.2f, %.2f\n",
                             static_cast<int>(counter), static_cast<int>(words[0][0]), jetstackPercent(words[0][0]),
                             words[0][1] / 512.0, words[0][2] / 512.0, static_cast<int>(words[1][0]),
                             jetstackPercent(words[1][0]), words[1][1] / 512.0, words[1][2] / 512.0);
                std::fflush(r.out);
                lastCounter = counter;
                // The stop flag is looked at only after a line has been written, so a plain stop
                // lets one more line out if the counter still moves. The abandon flag is tested
                // before each poll instead.
                leave = r.stop.load() != 0;
            }
        }
        if (leave)
            break;
        wax::Clock::instance().sleepMs(kPollMs);
    }
    if (r.out != stdout)
        std::fclose(r.out);
    r.out = nullptr;
    std::printf("jetstackRecordThread() Done\n");
    std::fflush(stdout);
    // Cleared last, so whoever waits on it finds the file already closed.
    r.running.store(0);
}

} // namespace

double jetstackPercent(std::uint32_t raw)
{
    return percentOfFullRange(raw);
}

bool jetstackRecordRunning()
{
    return record().running.load() != 0;
}

void stopJetstackRecord(bool abandon)
{
    JetstackRecord& r = record();
    if (r.running.load()) {
        r.abandon.store(abandon);
        r.stop.store(1);
        while (r.running.load())
            wax::Clock::instance().sleepMs(100);
    }
    // A thread that ended by itself still has to be joined: assigning a new one over a joinable
    // std::thread would terminate the program.
    if (r.thread.joinable())
        r.thread.join();
    r.abandon.store(false);
}

void startJetstackRecord(std::int32_t tolmNum, std::int32_t numSeconds, std::FILE* out)
{
    JetstackRecord& r = record();
    stopJetstackRecord(false);
    r.numSeconds = numSeconds;
    r.tolmNum = tolmNum;
    r.out = out;
    r.stop.store(0);
    r.running.store(1);
    r.thread = std::thread(jetstackRecordThread, std::ref(r));
}

} // namespace tolm::console
