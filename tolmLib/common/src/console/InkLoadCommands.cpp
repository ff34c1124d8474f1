// Ink-level sense and ink-load commands: the level report, ink load on and off per head, the dosing
// settings and the head's ink-level-sense configuration.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/HardwareLocks.h"
#include "console/InkLoad.h"

#include "heads/HeadExportFrame.h"

#include <iostream>

namespace tolm::console {

namespace {

void lineEnd()
{
    std::cout << '\n' << std::flush;
}

// The head's ink-level-sense configuration as the head object holds it; zeros when the board or head is gone.
InkLevelSenseConfig currentSenseConfig(std::int32_t tolmNum)
{
    InkLevelSenseConfig config{};
    // The lock covers the lookup as well as the use of the pointer it returns. It is released on
    // return, before a caller takes the same lock again to write the configuration back.
    std::lock_guard model(headModelLock(tolmNum));
    if (CHead* h = lookupHead(tolmNum))
        h->getInkLevelSenseConfig(&config);
    return config;
}

// Treats the structure as an array of twelve floats, so index must be 0 to 11; it is not checked
// here. The assertion stops the build when the size changes, but not when fields are reordered,
// and the commands below rely on the positions 3 to 10.
float* senseField(InkLevelSenseConfig& config, int index)
{
    static_assert(sizeof(InkLevelSenseConfig) == 12 * sizeof(float), "twelve values");
    return reinterpret_cast<float*>(&config) + index;
}

} // namespace

// Walks the head slots and prints two header parts and four sensor lines for each mapped head. A
// head whose levels cannot be read gets one line instead, and the walk goes on, so the command
// returns 0 either way.
int Corvane::ilShow(char*, int*, char**)
{
    // The percent is turned into counts once, before the loop, so the printed threshold and the
    // FULL decisions agree for the whole report even if the setting is changed meanwhile.
    const std::int32_t threshold = inkFullThresholdCounts(inkLoadSettings().inkFullThresholdPercent.load());
    const double interval = inkLoadSettings().doseIntervalSecs.load();
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (!h->isMapped())
            continue;
        std::printf("PrintBar %d Head %d tolmNum %d", h->printBar, h->headPos, h->tolmNum);
        std::printf(": Ink load is %s (fullThresh = %d) (doseInteval = %.2f S) (doseDuration = %.2f S)\n",
                    h->inkLoadEnabled.load() ? "ENABLED" : "DISABLED", threshold, interval,
                    static_cast<double>(h->doseDurationSecs.load()));
        std::uint32_t levels[4] = {};
        // Starts as a failure, so a head object that is not found takes the same "NOT supported"
        // path as a read that fails.
        TolmStatus status = tolmFailure;
        {
            // The inner block ends the lock before the printing starts; the levels have been
            // copied out by then.
            std::lock_guard model(headModelLock(h->tolmNum));
            if (CHead* head = lookupHead(h->tolmNum))
                status = head->getInkLevels(&levels[0], &levels[1], &levels[2], &levels[3]);
        }
        if (status != tolmSuccess) {
            std::printf("    Head Ink Levels NOT supported\n");
            continue;
        }
        for (int sensor = 1; sensor <= 4; ++sensor)
            std::printf("    Head Ink Level %d = %6d : %s\n", sensor, static_cast<int>(levels[sensor - 1]),
                        inkSensorFull(threshold, levels[sensor - 1]) ? "FULL" : "NOT FULL");
    }
    std::fflush(stdout);
    return 0;
}

// Raises the head's flag first and then starts the load thread. For a head that is not mapped only
// the message is printed; the thread is still started and the command returns 0.
int Corvane::inkLoadEnable(char*, int* argc, char** argv)
{
    const char* who = "Corvane::inkLoadEnable";
    std::int32_t printBarNum = 0, headPosition = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition);
    if (h->isMapped())
        h->inkLoadEnabled.store(1);
    else
        printNotMapped("Head::inkLoadEnable");
    startInkLoadThread(*this);
    return 0;
}

// Clears the flag of one head, or of each mapped head when no single head is named. The thread
// itself is not stopped here.
int Corvane::inkLoadDisable(char*, int* argc, char** argv)
{
    const char* who = "Corvane::inkLoadDisable";
    // Here -1 marks an argument that was not given. Both must be present to pick one head: with a
    // print bar but no head position the code falls through to the loop over the slots.
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    if (printBarNum != -1 && headPosition != -1) {
        if (!validatePbHd(who, printBarNum, headPosition))
            return -1;
        Head* h = head(printBarNum, headPosition);
        if (h->isMapped())
            h->inkLoadEnabled.store(0);
        else
            printNotMapped("Head::inkLoadEnable");
        return 0;
    }
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            h->inkLoadEnabled.store(0);
    }
    return 0;
}

int Corvane::inkLoadSetDoseInterval(char*, int* argc, char** argv)
{
    float seconds = 0.0f;
    if (!decodeArgList("Corvane::inkLoadSetDoseInterval", *argc, argv, 1, {reqFloat(seconds)}))
        return -1;
    // Written as a negated comparison so that NaN, for which >= is false, is refused as well. 0.2
    // itself passes.
    if (!(seconds >= 0.2f)) {
        std::cout << "error.....invalid doseInterval (must be >= 0.2): " << seconds;
        lineEnd();
        return -1;
    }
    inkLoadSettings().doseIntervalSecs.store(seconds);
    return 0;
}

int Corvane::inkLoadSetThreshold(char*, int* argc, char** argv)
{
    float percent = 0.0f;
    if (!decodeArgList("Corvane::inkLoadSetThreshold", *argc, argv, 1, {reqFloat(percent)}))
        return -1;
    // The negated range test also refuses NaN, and both ends are allowed. The old threshold stays
    // in force and is printed so the user can see what still applies.
    if (!(percent >= -100.0f && percent <= 100.0f)) {
        std::cout << "error.....invalid inkThreshold (must be -100.0 to 100.0): " << percent;
        lineEnd();
        std::cout << "current threshold = " << inkLoadSettings().inkFullThresholdPercent.load();
        lineEnd();
        return -1;
    }
    inkLoadSettings().inkFullThresholdPercent.store(percent);
    return 0;
}

// Unlike the interval and the threshold, which are shared, the duration is kept per head, so the
// head must be valid and mapped before it is stored. A duration of 0 is accepted.
int Corvane::inkLoadSetDoseDuration(char*, int* argc, char** argv)
{
    const char* who = "Corvane::inkLoadSetDoseDuration";
    std::int32_t printBarNum = 0, headPosition = 0;
    float seconds = 0.0f;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqFloat(seconds)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (!(seconds >= 0.0f)) {
        std::cout << "error.....invalid doseDuration (must be >= 0.0): " << seconds;
        lineEnd();
        return -1;
    }
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped()) {
        printNotMapped("Head::inkLoadSetDoseDuration");
        return -1;
    }
    h->doseDurationSecs.store(seconds);
    return 0;
}

// Changes part of the configuration by reading it, replacing positions 3 to 8 and writing the
// whole structure back.
int Corvane::inkLoadSetThermistor(char*, int* argc, char** argv)
{
    const char* who = "Corvane::inkLoadSetThermistor";
    std::int32_t printBarNum = 0, headPosition = 0;
    float res0 = 0.0f, res100 = 0.0f, res200 = 0.0f, pullup = 0.0f, threshPullup = 0.0f, threshPulldown = 0.0f;
    if (!decodeArgList(who, *argc, argv, 5,
                       {reqInt(printBarNum), reqInt(headPosition), reqFloat(res0), reqFloat(res100), reqFloat(res200),
                        optFloat(pullup), optFloat(threshPullup), optFloat(threshPulldown)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped()) {
        printNotMapped("Head::inkLoadSetThermistor");
        return -1;
    }
    // Zero, negative and NaN resistances are refused before the configuration is read, so a bad
    // value leaves the head as it was.
    if (!(res0 > 0.0f) || !(res100 > 0.0f) || !(res200 > 0.0f)) {
        std::cout << "Head::inkLoadSetThermistor"
                  << ":error.....invalid resistance, must be > 0 : " << res0 << ' ' << res100 << ' ' << res200;
        lineEnd();
        return -1;
    }
    // Starting from the head's present values keeps the fields this command does not set; a fresh
    // structure would overwrite them with zeros.
    InkLevelSenseConfig config = currentSenseConfig(h->tolmNum);
    *senseField(config, 3) = res0;
    *senseField(config, 4) = res100;
    *senseField(config, 5) = res200;
    // An omitted value is still 0 here, and 0 or less means "leave as it is". Given 0, 5, 0, only
    // position 7 is written; it also means these three cannot be set to zero by this command.
    const float optional[3] = {pullup, threshPullup, threshPulldown};
    for (int i = 0; i < 3; ++i)
        if (optional[i] > 0.0f)
            *senseField(config, 6 + i) = optional[i];
    std::lock_guard model(headModelLock(h->tolmNum));
    tolmSetInkLevelSenseConfig(h->tolmNum, &config);
    return 0;
}

int Corvane::inkLoadConfig(char*, int* argc, char** argv)
{
    const char* who = "Corvane::inkLoadConfig";
    std::int32_t printBarNum = 0, headPosition = 0;
    float tempOffset = 0.0f, centerTemp = 0.0f;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqFloat(tempOffset), reqFloat(centerTemp)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* h = head(printBarNum, headPosition);
    if (!h->isMapped()) {
        printNotMapped("Head::inkLoadConfig");
        return -1;
    }
    // The temperature offset goes in as given, including 0 or a negative number. The centre
    // temperature is replaced only when it is above 0, so passing 0 keeps the present one.
    InkLevelSenseConfig config = currentSenseConfig(h->tolmNum);
    *senseField(config, 9) = tempOffset;
    if (centerTemp > 0.0f)
        *senseField(config, 10) = centerTemp;
    std::lock_guard model(headModelLock(h->tolmNum));
    tolmSetInkLevelSenseConfig(h->tolmNum, &config);
    return 0;
}

} // namespace tolm::console
