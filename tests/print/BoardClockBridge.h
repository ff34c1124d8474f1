#pragma once
// The board library keeps a clock of its own inside libtolmapi.so, and it runs on real time whatever the test's
// manual clock does: its simulated boards, their transfer threads and its waits for a transfer's end are timed
// by the computer, while the print service and the machine move only with the test's clock pump. On a busy
// computer the two drift apart. While a bridge lives, the print service's calls that wait on the boards are
// decided by the boards' state and the test's clock instead:
// - enabling printing returns once each board has taken the first bytes of its pass (its capture file grew by at
//   least that much since the pass was set up), so X, moved by the test's clock after that call, never reaches a
//   page before its data is on the board, however late the library's transfer threads ran;
// - the wait for a board's transfer ends on the test's clock (the library is asked in short real-time slices);
// - holdsClock() tells the clock pump when a transfer has work to do that needs no time: its first bytes still to
//   be taken, or its whole pass taken and its end not yet seen. Time then stands still, so a transfer thread that
//   runs late on a busy computer never times out.
// A board that takes more than its pass, or ends its pass having taken another count, fails the test at once with
// the sizes (the pass size depends on the head and the model's width); the bridge then stops holding the clock.
// Real time bounds the waits only as safety nets. It installs itself in the board table and puts the library's
// own table back when it goes. One bridge at a time.

#include <QString>

#include <cstdint>
#include <vector>

class BoardClockBridge {
public:
    struct Board {
        QString capturePath;
        // Bytes of every pass the board takes before its page starts: what its FIFO holds, or the whole pass
        // when it fits.
        std::int64_t firstBytes = 0;
        // Bytes of every pass; 0 for a board that takes them all without waiting for the page's dots, so that its
        // whole transfer needs no time.
        std::int64_t passBytes = 0;
    };

    explicit BoardClockBridge(std::vector<Board> boards);
    ~BoardClockBridge();
    BoardClockBridge(const BoardClockBridge&) = delete;
    BoardClockBridge& operator=(const BoardClockBridge&) = delete;

    // For the clock pump: true while a pass's transfer has work that needs no time (see above).
    bool holdsClock() const;
    // For the clock pump: whether a wait for a transfer's end has looked at the boards, without seeing it, since the
    // last call. Such a wait is timed by the test's clock but does not sleep on it, so each look allows one step.
    bool takeLook();
};
