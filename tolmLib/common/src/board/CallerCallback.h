#pragma once
// Marks the caller's callbacks while they run. The close joins the board threads the callbacks run on and hands
// back the images they return, so a close (or an initialisation, which closes first) from inside one would wait
// for itself: it is refused instead. So are the calls that stop, start, wait for or set up the transfers the
// callbacks run in, and the clearing of the images a bar is handing out: the callback's own thread (or a board
// thread holding the bar's image list) would wait for itself or free what it is walking.

#include <cstdio>

namespace tolm {

class CallerCallback {
public:
    CallerCallback() { ++depth(); }
    ~CallerCallback() { --depth(); }
    CallerCallback(const CallerCallback&) = delete;
    CallerCallback& operator=(const CallerCallback&) = delete;

    // True on a thread that is inside one of the caller's callbacks.
    static bool running() { return depth() > 0; }

    // True, with the export's message, when the calling thread is inside one of the caller's callbacks.
    static bool refuses(const char* exportName)
    {
        if (!running())
            return false;
        std::printf("%s: error...not allowed from inside a callback of the library\n", exportName);
        return true;
    }

private:
    static int& depth()
    {
        thread_local int calls = 0;
        return calls;
    }
};

} // namespace tolm
