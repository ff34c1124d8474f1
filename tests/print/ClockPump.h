#pragma once
// Moves a test's manual clock step by step, on a thread of its own, only while the code under test waits for time.
// A step taken while the code works (or waits for the computer to let it run) would be time that passed between
// two of its instructions: on a busy computer a few milliseconds without the processor would let hundreds of steps
// by, and a wait that counts its polls or its span would give up after a handful of polls. A step is taken when
// - the thread under test (any thread while that gives the empty id) sleeps or waits on the clock with time still
//   to go, unless an answer from outside the process is on its way (`awaitingAnswer`), which holds time for at
//   most `grace` of real time;
// - and every other thread of the process sleeps in the kernel: none has work in hand that needs no time. The
//   board library's transfer threads and encoder follower, the job's helpers and the machine's workers all run on
//   the same clock, so a board takes the first bytes of its pass before X moves and a pass's end is seen before its
//   time-out can come. The process's main thread polls the test's condition without sleeping and never counts.
// Nothing wanting time for Clock::kManualRealLimit of real time lets the step go with a message: a net against a
// hung test, which never decides a result.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class ClockPump {
public:
    struct Gate {
        std::function<bool()> awaitingAnswer;
        std::chrono::steady_clock::duration grace;
        std::function<std::thread::id()> threadUnderTest;
    };

    // `step` moves everything that keeps time by one step (the machine first, then the test's clock); false ends
    // the pump.
    ClockPump(Gate gate, std::function<bool()> step);
    ~ClockPump();
    ClockPump(const ClockPump&) = delete;
    ClockPump& operator=(const ClockPump&) = delete;

    // Ends the pump and waits for its thread.
    void stop();

private:
    bool awaitTimeWanted();

    Gate gate_;
    std::function<bool()> step_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
