#pragma once
// The board library keeps a clock of its own inside libtolmapi.so, and it runs on real time whatever the test's
// manual clock does: its simulated boards, their transfer threads and its waits for a transfer's end are timed
// by the computer, while the print service and the machine move only with the test's clock pump. On a busy
// computer the two drift apart. While a bridge lives, the print service's calls that wait on the boards are
// decided by the boards' state and the test's clock instead:
// - the wait for a board's transfer ends on the test's clock (the library is asked in short real-time slices, so
//   a transfer that ends is seen at once, and one that does not times out after the clock time the caller gave);
// - enabling printing returns once each board has taken the first bytes of its pass (its capture file grew by at
//   least the bytes given since the pass was set up), so X, moved by the test's clock after that call, never
//   reaches a page before its data is on the board, however late the library's transfer threads ran.
// Real time bounds the second only as a safety net. It installs itself in the board table and puts the library's
// own table back when it goes. One bridge at a time.

#include <QString>

#include <cstdint>
#include <vector>

class BoardClockBridge {
public:
    struct Board {
        QString capturePath;
        // Bytes of every pass the board takes before its page starts: what its FIFO holds, or the whole pass
        // when it fits; 0 waits for nothing.
        std::int64_t firstBytes = 0;
    };

    explicit BoardClockBridge(std::vector<Board> boards);
    ~BoardClockBridge();
    BoardClockBridge(const BoardClockBridge&) = delete;
    BoardClockBridge& operator=(const BoardClockBridge&) = delete;
};
