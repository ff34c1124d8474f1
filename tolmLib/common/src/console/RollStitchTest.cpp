// The roll/stitch motor test: a measuring device with one channel per motor on a serial line, the table of its
// nine commands (registered by enableRsMotorTest), all-motor moves, closed-loop homing and the data log.
// Channel k (from 0) is the head at print bar k / 2 + 1, head position 1: even k its stitch motor, odd k its
// roll motor; the device numbers channels from 1.

#include "console/ArgDecode.h"
#include "console/CmdThunk.h"
#include "console/Corvane.h"
#include "console/MeasuringReply.h"

#include "ExclusiveAppendFile.h"
#include "SerialPort.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tolm::console {

namespace {

constexpr const char* kTableTitle = "Roll/Stitch motor test commands";
constexpr int kMaxChannel = 99; // two decimal digits in a read request
constexpr std::size_t kMaxLogNameChars = 259;
constexpr int kTriesPerChannel = 3;
constexpr int kPollsPerTry = 8;
constexpr std::int64_t kPollMs = 100;
constexpr std::size_t kBytesPerPoll = 50;
constexpr std::int64_t kResetSettleMs = 5000;
constexpr std::size_t kDiscardBytes = 100;
// However fast the console's clock runs, the device gets this much real time per poll to answer.
constexpr int kPollRealGraceMs = 10;
// A try's polls with their graces: how long after its request a try gives the reply at most, on the clock.
constexpr auto kTryReplyWindow = std::chrono::milliseconds(kPollsPerTry * (kPollMs + kPollRealGraceMs));
constexpr int kHomeCorrectableUm = 3000;

const CmdEntry rollStitchCmdTable[] = {
    {"homeRs", " [<homeToPosUm>][[,<numTries>][,<maxErrorUm>]]", &thunk<&Corvane::homeRollStitchTestMotors>, 1},
    {"initRs", " <numMotors>, <comPortNum>", &thunk<&Corvane::initRollStitch>, 1},
    {"resetRs", "", &thunk<&Corvane::resetRs>, 1},
    {"scanRs", "", &thunk<&Corvane::scanRs>, 1},
    {"adjustAllRs", " [<moveDistUm>]", &thunk<&Corvane::adjustAllRollStitch>, 1},
    {"setRsLogFilename", " [<rsLogFilename>]", &thunk<&Corvane::setRsLogFilename>, 1},
    {"enterRsLogFilename", "", &thunk<&Corvane::enterRsLogFilename>, 1},
    {"logRsData", " 1:startLogging | 0:stop", &thunk<&Corvane::logRsData>, 1},
    {"logRsTimeStamp", "", &thunk<&Corvane::logRsTimeStamp>, 1},
};

// The rig's serial line and data log, owned by the console for the life of the process.
struct Rig {
    platform::SerialPort port;
    std::FILE* log = nullptr;
    std::mutex deadlineMutex;
    std::optional<wax::Clock::SteadyPoint> replyDeadline; // with deadlineMutex: the try under way
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void discard(platform::SerialPort& port, std::size_t bytes)
{
    char junk[kDiscardBytes];
    port.read(junk, std::min(bytes, sizeof junk));
}

void rigSleepMs(std::int64_t ms)
{
    wax::Clock::instance().sleepMs(ms);
}

// Publishes the reply deadline of a try for as long as the try lasts.
class TryDeadline {
public:
    explicit TryDeadline(wax::Clock::SteadyPoint deadline)
    {
        std::lock_guard<std::mutex> lock(rig().deadlineMutex);
        rig().replyDeadline = deadline;
    }
    ~TryDeadline()
    {
        std::lock_guard<std::mutex> lock(rig().deadlineMutex);
        rig().replyDeadline.reset();
    }
    TryDeadline(const TryDeadline&) = delete;
    TryDeadline& operator=(const TryDeadline&) = delete;
};

// Where a try stands: its deadline on the clock and, for a manual clock, the real time it may take at most.
struct TryWindow {
    wax::Clock::SteadyPoint deadline;
    std::chrono::steady_clock::time_point realLimit;
};

// After a poll's sleep: a running clock gives the device its grace of real time, however fast the clock runs.
// A manual clock gives it no real time of its own: the device answers, or the clock is moved to the try's deadline
// (by whoever knows that the device will not answer), whichever comes first; real time only bounds a device that
// does neither.
void awaitReply(platform::SerialPort& port, const TryWindow& window)
{
    const wax::Clock& clock = wax::Clock::instance();
    if (clock.isManual())
        port.waitReadableUntil(clock, window.deadline, window.realLimit);
    else
        port.waitReadable(kPollRealGraceMs);
}

// One try at a channel: the request, then up to eight polls for a complete reply.
float readChannelOnce(platform::SerialPort& port, int channel)
{
    char request[16];
    std::snprintf(request, sizeof request, "R%02d\r", channel);
    const TryWindow window{wax::Clock::instance().now() + kTryReplyWindow,
                           std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit};
    // Known before the request goes out: the device may decide about it at once.
    const TryDeadline published(window.deadline);
    port.write(request, 5); // with its terminating zero byte
    char reply[kPollsPerTry * kBytesPerPoll + 1];
    std::size_t size = 0;
    bool lastDelivered = false;
    for (int poll = 0; poll < kPollsPerTry; ++poll) {
        rigSleepMs(kPollMs);
        awaitReply(port, window);
        const ssize_t got = port.read(reply + size, kBytesPerPoll);
        lastDelivered = got > 0;
        if (got > 0)
            size += static_cast<std::size_t>(got);
        if (size >= kCompleteReplyBytes)
            break;
    }
    reply[size] = '\0';
    if (!lastDelivered)
        return kFailedReading;
    return parseMeasuringReply(reply).value_or(kFailedReading);
}

std::int32_t errorUm(float reading, std::int32_t targetUm)
{
    const double um = std::trunc(static_cast<double>(reading) * 1000.0);
    return clampToInt32(um - static_cast<double>(targetUm));
}

} // namespace

std::optional<std::chrono::steady_clock::time_point> measuringReplyDeadline()
{
    std::lock_guard<std::mutex> lock(rig().deadlineMutex);
    return rig().replyDeadline;
}

std::optional<float> parseMeasuringReply(const char* text)
{
    float value = 0.0f;
    if (!text || std::sscanf(text, "%f", &value) != 1)
        return std::nullopt;
    return value;
}

int Corvane::enableRsMotorTest(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::enableRsMotorTest", *argc, argv, 0, {}))
        return -1;
    CmdTables& registry = cmdTables();
    const bool registered = std::find(registry.tables, registry.tables + registry.count, rollStitchCmdTable) !=
                            registry.tables + registry.count;
    settings.rsMotorTestEnabled = true;
    if (registered)
        return 0;
    registry.append(rollStitchCmdTable, static_cast<int>(std::size(rollStitchCmdTable)), kTableTitle);
    return 0;
}

void Corvane::readRollStitchChannels(float* values)
{
    platform::SerialPort& port = rig().port;
    discard(port, kDiscardBytes);
    const int channels = settings.numMotors;
    for (int sweep = 0; sweep < 2 && channels >= 1; ++sweep) {
        if (sweep == 1) {
            port.write("!@RST\r", 7);
            rigSleepMs(kResetSettleMs);
            discard(port, kDiscardBytes);
        }
        bool failed = false;
        for (int channel = 1; channel <= channels; ++channel) {
            float reading = kFailedReading;
            for (int attempt = 0; attempt < kTriesPerChannel && reading == kFailedReading; ++attempt)
                reading = readChannelOnce(port, channel);
            values[channel - 1] = reading;
            failed = failed || reading == kFailedReading;
        }
        if (!failed)
            break;
    }
}

float Corvane::startRollStitchMove(int channel, std::int32_t amount)
{
    Head* h = head(channel / 2 + 1, 1);
    if (!h)
        return -1.0f;
    return channel % 2 == 0 ? h->adjustStitch(amount, true) : h->adjustRoll(amount, true);
}

void Corvane::moveAllRollStitch(std::int32_t distanceUm)
{
    const MotorMoves split = splitMotorMove(distanceUm, settings.stitchBacklashUm, 10);
    const std::int32_t moves[2] = {split.first, split.second};
    const std::int32_t savedStitch = settings.stitchBacklashUm;
    const std::int32_t savedRoll = settings.rollBacklashUrad;
    settings.stitchBacklashUm = 0;
    settings.rollBacklashUrad = 0;
    for (std::int32_t move : moves) {
        if (move == 0)
            continue;
        float longest = 0.0f;
        for (int channel = 0; channel < settings.numMotors; ++channel)
            longest = std::max(longest, startRollStitchMove(channel, move));
        rigSleepMs(static_cast<std::int64_t>(std::trunc(static_cast<double>(longest) * 1000.0 + 50.0)));
    }
    settings.stitchBacklashUm = savedStitch;
    settings.rollBacklashUrad = savedRoll;
}

int Corvane::adjustAllRollStitch(char*, int* argc, char** argv)
{
    std::int32_t distance = 0;
    if (!decodeArgList("Corvane::adjustAllRollStitch", *argc, argv, 0, {optInt(distance)}))
        return -1;
    moveAllRollStitch(distance);
    return 0;
}

int Corvane::homeRollStitchTestMotors(char*, int* argc, char** argv)
{
    const char* who = "Corvane::homeRollStitchTestMotors";
    std::int32_t target = 0, tries = 3, maxError = 1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(target), optInt(tries), optInt(maxError)}))
        return -1;
    if (settings.numMotors < 1) {
        std::printf("Can't home, motor count < 1");
        std::fflush(stdout);
        return -1;
    }
    settings.rollUradPerStep = settings.stitchUmPerStep;
    settings.rollBacklashUrad = settings.stitchBacklashUm;
    std::vector<float> readings(static_cast<std::size_t>(settings.numMotors), kFailedReading);
    int cycles = 0;
    bool lastCycleMoved = tries < 1;
    while (cycles < tries) {
        readRollStitchChannels(readings.data());
        bool moved = false;
        float longest = 0.0f;
        for (int channel = 0; channel < settings.numMotors; ++channel) {
            if (!head(channel / 2 + 1, 1)) {
                std::printf("%s:error...pBar %d, headPos %d not mapped to a tolm\n", who, channel / 2 + 1, 1);
                continue;
            }
            const std::int32_t error = errorUm(readings[static_cast<std::size_t>(channel)], target);
            if (std::abs(error) <= kHomeCorrectableUm && std::abs(error) > maxError) {
                longest = std::max(longest, startRollStitchMove(channel, -error));
                moved = true;
            }
        }
        std::fflush(stdout);
        lastCycleMoved = moved;
        if (!moved)
            break;
        rigSleepMs(static_cast<std::int64_t>(std::trunc(static_cast<double>(longest) * 1000.0 + 50.0)));
        ++cycles;
    }
    // A channel that could not be read, or that is still off target, fails the homing: nothing moved is not
    // the same as everything homed.
    if (lastCycleMoved)
        readRollStitchChannels(readings.data());
    bool failed = false;
    for (float reading : readings)
        failed = failed || std::abs(static_cast<std::int64_t>(errorUm(reading, target))) > maxError;
    if (failed)
        std::printf("************ Motor homing failed after %d tries.\n", cycles);
    else
        std::printf("************ All motors homed in %d tries.\n", cycles);
    std::fflush(stdout);
    return failed ? -1 : 0;
}

int Corvane::initRollStitch(char*, int* argc, char** argv)
{
    const char* who = "Corvane::initRollStitch";
    std::int32_t motors = 0, portNumber = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(motors), reqInt(portNumber)}))
        return -1;
    // A read request carries the channel in two decimal digits.
    if (motors > kMaxChannel) {
        std::printf("Error...bad motor count: %d\n", motors);
        std::fflush(stdout);
        return -1;
    }
    settings.numMotors = motors;
    settings.rollUradPerStep = settings.stitchUmPerStep;
    settings.rollBacklashUrad = settings.stitchBacklashUm;
    if (portNumber < 1 || portNumber > 9) {
        std::printf("Error...bad com port number: %d\n", portNumber);
        std::fflush(stdout);
        return -1;
    }
    if (!rig().port.open("COM" + std::to_string(portNumber))) {
        std::printf("Error opening serial port\n");
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int Corvane::resetRs(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::resetRs", *argc, argv, 0, {}))
        return -1;
    rig().port.write("!@RST\r", 7);
    return 0;
}

int Corvane::scanRs(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::scanRs", *argc, argv, 0, {}))
        return -1;
    std::vector<float> values(static_cast<std::size_t>(std::max(settings.numMotors, 0)), kFailedReading);
    readRollStitchChannels(values.data());
    if (std::FILE* log = rig().log) {
        for (float v : values)
            std::fprintf(log, "%0.3f\t", static_cast<double>(v));
        std::fprintf(log, "\n");
        std::fflush(log);
        if (!settings.rsLogEcho)
            return 0;
    }
    for (float v : values)
        std::printf("%0.3f\t", static_cast<double>(v));
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

int Corvane::setRsLogFilename(char*, int* argc, char** argv)
{
    char* name = nullptr;
    if (!decodeArgList("Corvane::setRsLogFilename", *argc, argv, 0, {optText(name)}))
        return -1;
    if (!name || !*name)
        return 0;
    if (std::strlen(name) > kMaxLogNameChars) {
        std::printf("Error opening log file: %s\n", name);
        std::fflush(stdout);
        return -1;
    }
    settings.rsDataLogFilename = name;
    return 0;
}

int Corvane::enterRsLogFilename(char*, int*, char**)
{
    std::printf("rsDataLogFilename: ");
    std::fflush(stdout);
    char line[kMaxLogNameChars + 2];
    if (!std::fgets(line, sizeof line, input_))
        return 0;
    std::string name(line);
    if (!name.empty() && name.back() != '\n' && name.size() > kMaxLogNameChars) {
        // Longer than a name may be: the rest of the line is not part of it.
        for (int c = std::fgetc(input_); c != EOF && c != '\n'; c = std::fgetc(input_)) {}
    }
    name = name.substr(0, std::min(name.size(), kMaxLogNameChars));
    const auto isTrimmed = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\n' || c == '\r'; };
    while (!name.empty() && isTrimmed(name.back()))
        name.pop_back();
    std::size_t start = 0;
    while (start < name.size() && isTrimmed(name[start]))
        ++start;
    name.erase(0, start);
    if (!name.empty())
        settings.rsDataLogFilename = name;
    return 0;
}

int Corvane::logRsData(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::logRsData", *argc, argv, 1, {reqInt(value)}))
        return -1;
    Rig& r = rig();
    if (value != 0 && settings.rsLogging) {
        std::printf("Already logging rsData\n");
        std::fflush(stdout);
        return -1;
    }
    settings.rsLogging = value != 0;
    settings.rsLogEcho = value == 2;
    if (r.log) {
        std::fclose(r.log);
        r.log = nullptr;
    }
    if (value == 0) {
        std::printf("End logging\n");
        std::fflush(stdout);
        return 0;
    }
    r.log = platform::openExclusiveAppend(settings.rsDataLogFilename.c_str());
    if (!r.log) {
        std::printf("Error opening log file: %s\n", settings.rsDataLogFilename.c_str());
        settings.rsLogging = false;
        std::fflush(stdout);
        return -1;
    }
    std::printf("Begin logging data to %s\n", settings.rsDataLogFilename.c_str());
    std::fflush(stdout);
    return 0;
}

int Corvane::logRsTimeStamp(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::logRsTimeStamp", *argc, argv, 0, {}))
        return -1;
    const std::string stamp = TraceLog::formatLocalTime(wax::Clock::instance().wallSeconds()) + "\n";
    if (settings.rsLogging && rig().log) {
        std::fprintf(rig().log, "%s", stamp.c_str());
        std::fflush(rig().log);
        if (!settings.rsLogEcho)
            return 0;
    }
    std::printf("%s", stamp.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace tolm::console
