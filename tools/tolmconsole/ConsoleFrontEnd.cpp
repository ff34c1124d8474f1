#include "ConsoleFrontEnd.h"

#include "TerminalShell.h"
#include "board/CTolmArray.h"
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

std::string stripLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void runBatch(Corvane& console)
{
    char* buffer = nullptr;
    std::size_t capacity = 0;
    for (;;) {
        errno = 0;
        const ssize_t length = getline(&buffer, &capacity, stdin);
        if (length < 0) {
            if (errno == EINTR) {
                clearerr(stdin);
                continue;
            }
            break;
        }
        console.executeCmdLine(stripLineEnd(std::string(buffer, static_cast<std::size_t>(length))).c_str(), true);
        std::fflush(stdout);
    }
    std::free(buffer);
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
    if (batch || !isatty(STDIN_FILENO))
        runBatch(console);
    else
        runTerminalShell(console, argv[0]);
    console.endSession();
    std::fflush(stdout);
    return 0;
}

} // namespace tolm::console
