// A user's program that brings the boards up and returns from main without tolmCloseAllBoards: the library must
// end as if it had been closed (no crash while its threads and the driver wind down).
#include "tolmapi.h"

int main()
{
    u32 boards = 0;
    tolmInitAllBoards(&boards, true);
    return 0;
}
