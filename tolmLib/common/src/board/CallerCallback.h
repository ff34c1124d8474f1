#pragma once
// Marks the caller's callbacks while they run. The close joins the board threads the callbacks run on and hands
// back the images they return, so a close (or an initialisation, which closes first) from inside one would wait
// for itself: it is refused instead.

namespace tolm {

class CallerCallback {
public:
    CallerCallback() { ++depth(); }
    ~CallerCallback() { --depth(); }
    CallerCallback(const CallerCallback&) = delete;
    CallerCallback& operator=(const CallerCallback&) = delete;

    // True on a thread that is inside one of the caller's callbacks.
    static bool running() { return depth() > 0; }

private:
    static int& depth()
    {
        thread_local int calls = 0;
        return calls;
    }
};

} // namespace tolm
