#include "ConsoleFrontEnd.h"

#include "TerminalShell.h"
#include "board/CTolmArray.h"
#include "console/BoundedLine.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "tolmapi.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tolm::console {
namespace {

int check()
{
    u32 boards = 0;
    TolmStatus status = tolmInitAllBoards(&boards, true);
    std::printf("tolmInitAllBoards: %s (%d), %u board(s)\n", tolmStatusName(status), status, boards);
    for (int number = 1; number <= static_cast<int>(boards); ++number) {
        u32 version[5] = {};
        u32 boardStatus = 0;
        TolmStatus versionStatus = tolmGetVersionInfo(number, version);
        TolmStatus statusStatus = tolmGetStatus(number, &boardStatus);
        if (versionStatus != tolmSuccess || statusStatus != tolmSuccess) {
            std::printf("tolm %d: not available (%s)\n", number,
                        tolmStatusName(versionStatus ? versionStatus : statusStatus));
            continue;
        }
        tolm::CTolm* board = tolm::lookupBoard(number);
        std::printf("tolm %d: driver index %u, board 0x%08x 0x%08x, head type %u, head 0x%08x 0x%08x, status %d\n",
                    number, board ? board->driverIndex : 0u, version[0], version[1], version[2], version[3], version[4],
                    static_cast<int>(boardStatus));
    }
    tolmCloseAllBoards();
    return status == tolmSuccess ? 0 : 1;
}

extern "C" void onInterrupt(int)
{
    // The operator's interrupt: ends the running line and every script around it, never the console.
    stopFlag.store(1);
}

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocking read returns so the front end sees the interrupt
    sigaction(SIGINT, &action, nullptr);
}

// The longest line batch input may give: far more than any command takes (a typed line is not held to the 999
// characters of a script line), and a bound on what endless or binary input costs before it is named.
constexpr std::size_t kMaxBatchLine = 65535;

// Runs standard input line by line; false when a line past kMaxBatchLine ended it.
bool runBatch(Corvane& console)
{
    std::string line;
    for (long number = 1;; ++number) {
        errno = 0;
        const LineRead read = readBoundedLine(stdin, line, kMaxBatchLine);
        if (read == LineRead::End) {
            if (errno == EINTR && ferror(stdin)) {
                clearerr(stdin);
                --number;
                continue;
            }
            return true;
        }
        if (read == LineRead::TooLong) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "tolmconsole: input line %ld is longer than %zu characters: the batch input ends here\n",
                         number, kMaxBatchLine);
            return false;
        }
        console.executeCmdLine(line.c_str(), true);
        std::fflush(stdout);
    }
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--batch] [-s <script>]\n       %s --check\n", program, program);
    return 2;
}

} // namespace

int runConsoleFrontEnd(int argc, char** argv)
{
    bool batch = false;
    const char* script = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0 && argc == 2)
            return check();
        if (std::strcmp(argv[i], "--batch") == 0)
            batch = true;
        else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
            script = argv[++i];
        else
            return usage(argv[0]);
    }

    Corvane& console = *corvane();
    char folder[4096];
    if (getcwd(folder, sizeof folder))
        console.settings.startupDirPath = folder;
    installInterruptHandler();
    if (script) {
        console.settings.startupScriptName = script;
        int count = 0;
        char* none[1] = {};
        console.runStartupScript(nullptr, &count, none);
        std::fflush(stdout);
    }
    bool inputRead = true;
    if (batch || !isatty(STDIN_FILENO))
        inputRead = runBatch(console);
    else
        runTerminalShell(console, argv[0]);
    console.endSession();
    std::fflush(stdout);
    return inputRead ? 0 : 1;
}

} // namespace tolm::console
