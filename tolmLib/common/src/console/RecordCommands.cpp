// Measurement record commands: the pressure display and reset, the pressure, temperature and ink recordings,
// the thermal cycle, and the jetstack recording. The commands check their arguments, fill the Head's blocks
// and start or stop the Head's threads (HeadRecords.cpp); the threads write the records.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/HeadRecords.h"
#include "console/JetstackRecord.h"

#include <cstdio>

namespace tolm::console {

namespace {

// Starts a recording of the block: the running one stopped first, then the new interval and output.
void startRecording(Head& head, RecordBlock& block, float intervalSeconds, const char* fileName, RecordBody body)
{
    // The stop comes before the two assignments because a recording still under way uses this same
    // block; the start comes last so that the new one finds both values in place.
    stopRecordThread(block);
    block.intervalSeconds = intervalSeconds;
    // The name may be null, since the commands leave the pointer untouched when the optional word
    // is missing; it therefore goes through recordName and is not assigned directly.
    block.fileName = recordName(fileName);
    startRecordThread(block, head, body);
}

} // namespace

// Runs the action on one head if both numbers are given, otherwise on every slot, whether or not a
// board is mapped to it. Actions passed here must therefore cope with an unmapped head.
template <typename Action>
int Corvane::forEveryOrOneHead(const char* who, int argc, char** argv, Action&& action)
{
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    // Both numbers are needed to pick one head: print bar 2 alone leaves the position at -1 and so
    // reaches all slots.
    if (printBarNum != -1 && headPosition != -1) {
        if (!validatePbHd(who, printBarNum, headPosition))
            return -1;
        // The pointer is used without a null check, relying on validatePbHd having accepted the
        // pair.
        action(*head(printBarNum, headPosition));
        return 0;
    }
    for (int number = 1; number <= kHeadSlots; ++number)
        action(*headSlot(number));
    return 0;
}

// Chooses heads as forEveryOrOneHead does, but leaves out those not mapped to a board. Naming an
// unmapped head is no error: nothing happens and the result is 0.
template <typename Action>
int Corvane::forSelectedHeads(const char* who, int argc, char** argv, Action&& action)
{
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    if (printBarNum != -1 && headPosition != -1) {
        if (!validatePbHd(who, printBarNum, headPosition))
            return -1;
        Head* h = head(printBarNum, headPosition);
        if (h->isMapped())
            action(*h);
        return 0;
    }
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            action(*h);
    }
    return 0;
}

int Corvane::dispPressure(char*, int* argc, char** argv)
{
    return forEveryOrOneHead("Corvane::dispPressure", *argc, argv, [](Head& h) { h.dispPressure(); });
}

int Corvane::resetPressure(char*, int* argc, char** argv)
{
    return forEveryOrOneHead("Corvane::resetPressure", *argc, argv, [](Head& h) { h.resetPressure(); });
}

// Common body of the three recordings. The caller supplies a function that picks the block and the
// body its thread runs; both are plain function pointers, so the lambdas passed in cannot capture
// anything.
int Corvane::startRecordCommand(const char* who, int argc, char** argv, RecordBlock& (*block)(Head&),
                                void (*body)(Head&))
{
    std::int32_t printBarNum = 0, headPosition = 0;
    float interval = 0.0f;
    char* fileName = nullptr;
    if (!decodeArgList(who, argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqFloat(interval), optText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Written as a negation so that a NaN is turned away along with zero and negative intervals.
    // The command then returns 0 without touching a recording that is already running.
    if (!(interval > 0.0f))
        return 0;
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped())
        return 0;
    startRecording(*h, block(*h), interval, fileName, body);
    return 0;
}

int Corvane::recordPressure(char*, int* argc, char** argv)
{
    // The lambda names its reference return type because it would otherwise return a copy of the
    // block, which does not fit the pointer type startRecordCommand takes.
    return startRecordCommand(
        "Corvane::recordPressure", *argc, argv, [](Head& h) -> RecordBlock& { return h.records.pressure; },
        &pressureRecordThread);
}

int Corvane::recordTemperature(char*, int* argc, char** argv)
{
    return startRecordCommand(
        "Corvane::recordTemperature", *argc, argv, [](Head& h) -> RecordBlock& { return h.records.temperature; },
        &temperatureRecordThread);
}

int Corvane::recordInk(char*, int* argc, char** argv)
{
    return startRecordCommand(
        "Corvane::recordInk", *argc, argv, [](Head& h) -> RecordBlock& { return h.records.ink; }, &inkRecordThread);
}

// Without arguments this ends the pressure recording on all mapped heads; temperature and ink have
// blocks of their own and go on.
int Corvane::recordPressureStop(char*, int* argc, char** argv)
{
    return forSelectedHeads("Corvane::recordPressureStop", *argc, argv,
                            [](Head& h) { stopRecordThread(h.records.pressure); });
}

int Corvane::recordTemperatureStop(char*, int* argc, char** argv)
{
    return forSelectedHeads("Corvane::recordTemperatureStop", *argc, argv,
                            [](Head& h) { stopRecordThread(h.records.temperature); });
}

int Corvane::recordInkStop(char*, int* argc, char** argv)
{
    return forSelectedHeads("Corvane::recordInkStop", *argc, argv, [](Head& h) { stopRecordThread(h.records.ink); });
}

int Corvane::stopThermalCycle(char*, int* argc, char** argv)
{
    return forSelectedHeads("Corvane::stopThermalCycle", *argc, argv,
                            [](Head& h) { stopRecordThread(h.records.thermal); });
}

int Corvane::showThermalCycle(char*, int* argc, char** argv)
{
    return forSelectedHeads("Corvane::showThermalCycle", *argc, argv, [](Head& h) {
        const ThermalCycleBlock& t = h.records.thermal;
        // Held until the line is printed, because doThermalCycle replaces the log name under the
        // same mutex and the text must not change while printf reads it.
        std::lock_guard lock(t.nameMutex);
        std::printf("ThermalCycle(tolmNum:%d) %d of %d, onTemp: %.2f, onDwell: %d, offTemp: %.2f, offDwell: %d, "
                    "logFile: %s, logInterval: %d\n",
                    h.tolmNum, t.cycleCount.load(), t.numCycles, static_cast<double>(t.onTempDegC), t.onDwellSec,
                    static_cast<double>(t.offTempDegC), t.offDwellSec, shownName(t.logFilename), t.logIntervalSec);
        std::fflush(stdout);
    });
}

// Makes all its checks before it stops the old cycle, so a refused request leaves a running one as
// it was.
int Corvane::doThermalCycle(char*, int* argc, char** argv)
{
    const char* who = "Corvane::doThermalCycle";
    std::int32_t printBarNum = 0, headPosition = 0, onDwell = 0, offDwell = 0, cycles = 0, logInterval = 15;
    float onTemp = 0.0f, offTemp = 0.0f;
    char* logName = nullptr;
    if (!decodeArgList(who, *argc, argv, 7,
                       {reqInt(printBarNum), reqInt(headPosition), reqFloat(onTemp), reqInt(onDwell), reqFloat(offTemp),
                        reqInt(offDwell), reqInt(cycles), optText(logName), optInt(logInterval)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped())
        return 0;
    // The cycle drives the heaters' set points: it keeps to the limit every other set point keeps to.
    const float limit = settings.headMaxTempDegC;
    // Both temperatures are checked, the off one too, since it is also a set point. A value equal
    // to the limit passes; the first one above it is printed and ends the command.
    for (float degrees : {onTemp, offTemp}) {
        if (degrees > limit) {
            std::printf("Head::doThermalCycle:error.....temperature exceeds max allowed: %g\n",
                        static_cast<double>(degrees));
            std::fflush(stdout);
            return -1;
        }
    }
    ThermalCycleBlock& block = h->records.thermal;
    // Stopped before the fields change, so the old cycle cannot go on with a mixture of old and
    // new temperatures and dwell times.
    stopRecordThread(block);
    block.onTempDegC = onTemp;
    block.offTempDegC = offTemp;
    block.onDwellSec = onDwell;
    block.offDwellSec = offDwell;
    block.numCycles = cycles;
    block.logIntervalSec = logInterval;
    {
        // Guards the name against a showThermalCycle at the same moment. The braces release the
        // lock before the new thread starts.
        std::lock_guard lock(block.nameMutex);
        block.logFilename = recordName(logName);
    }
    startRecordThread(block, *h, &thermalCycleThread);
    return 0;
}

// Works with one jetstack recording at a time: the stop below names no head, so starting on one
// head ends a recording made for another.
int Corvane::recordJetstack(char*, int* argc, char** argv)
{
    const char* who = "Corvane::recordJetstack";
    std::int32_t printBarNum = 0, headPosition = 0, seconds = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(seconds), optText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition);
    // A duration below 1 or an unmapped head returns 0 before the stop, leaving a running
    // recording alone.
    if (seconds < 1 || !h->isMapped())
        return 0;
    // The running recording ends before the file is opened: it may be writing the same file.
    stopJetstackRecord(false);
    std::FILE* out = stdout;
    // A missing name and an empty one both leave the output on the console.
    if (fileName && *fileName) {
        // This mode empties an existing file. If opening fails, the earlier recording has already
        // ended and no new one starts.
        out = std::fopen(fileName, "w+");
        if (!out) {
            std::printf("Error creating file: %s\n", fileName);
            std::fflush(stdout);
            return -1;
        }
    }
    // The stream is handed over here and not closed by this command, as the recording goes on
    // using it after the return.
    startJetstackRecord(h->tolmNum, seconds, out);
    return 0;
}

} // namespace tolm::console
