// tolmconsole: the board library's console. Today it knows one command:
//   tolmconsole --check   initialise every board, list what was found, close again.
// The exit code is 0 only when initialisation succeeded.

#include "board/CTolmArray.h"
#include "tolmapi.h"

#include <cstdio>
#include <cstring>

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
                    number, board ? board->driverIndex : 0u, version[0], version[1], version[2], version[3],
                    version[4], static_cast<int>(boardStatus));
    }
    tolmCloseAllBoards();
    return status == tolmSuccess ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0)
        return check();
    std::fprintf(stderr, "usage: %s --check\n", argv[0]);
    return 2;
}
