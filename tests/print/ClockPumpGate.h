#pragma once
// When a clock pump may move the test's manual clock by its next step: only while the code under test waits for
// time. Steps taken while the job's thread works (or waits for the computer to let it run) would be time that
// passed between two of its instructions: on a busy computer a few milliseconds without the processor would let
// hundreds of steps by, and a wait that counts its polls or its span would give up after a handful of polls.

#include "BoardClockBridge.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Waits until the code under test wants time to pass:
// - the thread under test (`threadUnderTest`; any thread while that gives the empty id) sleeps or waits on the
//   clock with time still to go, unless a bus request waits for its answer (`awaitingAnswer`); such a request lets
//   time go on only once it has waited `grace` of real time. Threads of their own such as a repeating timer wait
//   for time all along, so they cannot tell whether the job is between two steps of its work;
// - or a wait for the boards' transfers has looked at them since the last step (bridge.takeLook()).
// False when `stop` was set first. Nothing for kManualRealLimit of real time lets the step go with a message: a
// safety net against a hung test, which never decides a result.
bool awaitTimeWanted(BoardClockBridge& bridge, const std::atomic<bool>& stop,
                     const std::function<bool()>& awaitingAnswer, std::chrono::steady_clock::duration grace,
                     const std::function<std::thread::id()>& threadUnderTest);
