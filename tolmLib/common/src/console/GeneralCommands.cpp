// The general commands of the main table: sys, version, echo, the console log, scanSn, restart, exit,
// pauseContinueAbort and the test verdict; and the three switches that skip parts of the head start-up.

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/HardwareLocks.h"
#include "console/InkLoad.h"
#include "console/JetstackRecord.h"

#include "clock/Clock.h"
#include "heads/HeadAccess.h"
#include "tolmapi.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tolm::console {
namespace {

constexpr int kConsoleMajor = 1;
constexpr int kConsoleMinor = 93;
// The buffer in scanSn is one character larger, for the terminating zero.
constexpr std::size_t kScanSnChars = 199;
constexpr std::size_t kStartupLineChars = 1000;

bool noArguments(const char* who, int argc, char** argv)
{
    return decodeArgList(who, argc, argv, 0, {});
}

} // namespace

// The shell's exit status is dropped, so a command that fails still answers 0; -1 means the
// arguments were wrong.
int Corvane::sys(char*, int* argc, char** argv)
{
    char* command = nullptr;
    if (!decodeArgList("Corvane::sys", *argc, argv, 1, {reqText(command)}))
        return -1;
    // Running the operator's own command line is this command's job; nothing else of the console reaches a
    // shell. Output written so far goes first.
    std::fflush(nullptr);
    const int status = std::system(command);
    (void)status;
    return 0;
}

int Corvane::showVersion(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::showVersion", *argc, argv))
        return -1;
    std::printf("Corvane%s Version: %d.%-4d %s %s\n", "", kConsoleMajor, kConsoleMinor, __DATE__, __TIME__);
    u32 major = 0, minor = 0;
    const char* date = "";
    const char* time = "";
    const char* text = "";
    if (tolmGetTolmLibVersion(&major, &minor, &date, &time, &text) == tolmSuccess)
        std::printf("TolmLib%s Version: %d.%-4d %s %s\n", text, static_cast<int>(major), static_cast<int>(minor), date,
                    time);
    // Cleared again so that a driver query that succeeds without setting every value cannot show
    // the library's numbers or texts as its own.
    major = minor = 0;
    date = time = text = "";
    if (tolmGetDriverVersion(&major, &minor, &date, &time, &text) == tolmSuccess)
        std::printf("Driver%s Version: %d.%-4d %s %s\n", text, static_cast<int>(major), static_cast<int>(minor), date,
                    time);
    printExtensionVersions();
    return 0;
}

// Arguments are written without a separator, so "a" and "b" come out as "ab"; null ones are
// skipped, and no arguments give an empty line.
int Corvane::echo(char*, int* argc, char** argv)
{
    for (int i = 0; i < *argc; ++i)
        if (argv[i])
            std::fputs(argv[i], stdout);
    std::fputs("\n", stdout);
    return 0;
}

int Corvane::logConsole(char*, int* argc, char** argv)
{
    char* fileName = nullptr;
    if (!decodeArgList("Corvane::logConsole", *argc, argv, 1, {reqText(fileName)}))
        return -1;
    log.start(fileName, settings.startupDirPath);
    return 0;
}

int Corvane::logConsoleStop(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::logConsoleStop", *argc, argv))
        return -1;
    log.stop();
    return 0;
}

int Corvane::scanSn(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::scanSn", *argc, argv))
        return -1;
    std::printf("Scan serialNumber: ");
    // The prompt has no newline, so without the flush it could stay in the buffer while fgets
    // waits.
    std::fflush(stdout);
    char buffer[kScanSnChars + 1] = {};
    // At most 199 characters are taken; the rest of a longer line stays in input_ for the next
    // reader. End of input gives an empty serial number.
    if (!std::fgets(buffer, sizeof buffer, input_))
        buffer[0] = '\0';
    // Cuts at the first CR or LF, which handles both kinds of line ending.
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    std::printf("%s\n", buffer);
    return 0;
}

// The working folder is changed first, so a relative script name is looked up from the startup
// folder. The folder stays changed even when there turns out to be no script.
int Corvane::runStartupScript(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::runStartupScript", *argc, argv))
        return -1;
    if (chdir(settings.startupDirPath.c_str()) != 0) {
        std::printf("Error setting startup directory path... %s", settings.startupDirPath.c_str());
        return -1;
    }
    // A console started without a script has nothing to run again; "<" alone would only be a bad command.
    if (settings.startupScriptName.empty()) {
        std::printf("No startup script to run (start the console with -s <script>)\n");
        return -1;
    }
    std::string line = "<" + settings.startupScriptName;
    // The limit includes the leading "<", so at most 999 characters of the script name survive.
    if (line.size() > kStartupLineChars)
        line.resize(kStartupLineChars);
    executeCmdLine(line.c_str(), true);
    return 0;
}

// Jobs are stopped and given a second to wind down before the lock is taken; sleeping under the
// exclusive lock would hold up the background threads for that time. boardsOpened is cleared even
// when closing reports an error, and with numBoards at 0 the close call is skipped.
void Corvane::closeDown()
{
    stopPrintJobs();
    wax::Clock::instance().sleepMs(1000);
    std::unique_lock lock(hardwareLock()); // the console's threads pause while the boards close
    if (settings.numBoards > 0 && tolmCloseAllBoards() != tolmSuccess)
        std::printf("Error closing TOLM board drivers\n");
    settings.boardsOpened = false;
}

// The recording and ink dosing are stopped before the boards close, and the Heads are released
// last, when those two users of them have been told to stop.
void Corvane::endSession()
{
    stopJetstackRecord(true);
    stopInkLoadThread();
    closeDown();
    log.stop();
    resetHeads(); // a Head stops its own threads when it goes
}

// Closes the hardware and answers 0; the process is not ended here.
int Corvane::exitCmd(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::exit", *argc, argv))
        return -1;
    closeDown();
    return 0;
}

// Asks again until the answer is Yes or Cancel. Both return 0, so a cancelled script is recognised
// by abortFlag and not by the result.
int Corvane::pauseContinueAbort(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::pauseContinueAbort", *argc, argv))
        return -1;
    for (;;) {
        const DialogAnswer answer = dialog_->ask("PauseContinueAbort",
                                                 "Press Yes to continue.\nPress Cancel to abort script.");
        if (answer == DialogAnswer::Yes)
            return 0;
        if (answer == DialogAnswer::Cancel) {
            std::printf("Aborting script........................\n");
            abortFlag.store(1);
            return 0;
        }
    }
}

int Corvane::showTestStatus(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::showTestStatus", *argc, argv))
        return -1;
    std::printf("*****************************************\n");
    if (settings.testFailCount != 0)
        std::printf("FAILED ... failCount: %d\n", settings.testFailCount);
    else
        std::printf("PASSED\n");
    std::printf("*****************************************\n");
    return 0;
}

int Corvane::resetTestStatus(char*, int* argc, char** argv)
{
    if (!noArguments("Corvane::resetTestStatus", *argc, argv))
        return -1;
    settings.testFailCount = 0;
    return 0;
}

// The member pointer selects the one setting to change, and any non-zero value, such as 2 or -1,
// switches it on. tolmSetOverrides takes the switches together, so the other two are sent again
// with their current values; a change to one command must not drop them.
int Corvane::setSkipOverride(const char* who, int argc, char** argv, bool ConsoleSettings::*flag)
{
    std::int32_t value = 0;
    if (!decodeArgList(who, argc, argv, 1, {reqInt(value)}))
        return -1;
    settings.*flag = value != 0;
    tolmSetOverrides(settings.skipWaveCalOverride, settings.skipHcdReadOverride, settings.skipHcdHwUpdateOverride,
                     false, false);
    return 0;
}

int Corvane::skipWaveCal(char*, int* argc, char** argv)
{
    return setSkipOverride("Corvane::skipWaveCal", *argc, argv, &ConsoleSettings::skipWaveCalOverride);
}

int Corvane::skipHcdRead(char*, int* argc, char** argv)
{
    return setSkipOverride("Corvane::skipHcdRead", *argc, argv, &ConsoleSettings::skipHcdReadOverride);
}

int Corvane::skipHcdHwUpdate(char*, int* argc, char** argv)
{
    return setSkipOverride("Corvane::skipHcdHwUpdate", *argc, argv, &ConsoleSettings::skipHcdHwUpdateOverride);
}

} // namespace tolm::console
