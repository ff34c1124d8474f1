#pragma once
// The end of the application waits for its long-running threads after asking each of them to end: the print
// engine ending its job and filing it, the background service and its workers. Such a wait has no end of its own:
// a thread still running must never be destroyed, and a job's record must not be cut off half-way through its
// filing. So the wait goes on, and whoever looks at the machine is told what it waits for: the operator on the
// screen, the log with the thread's name, again and again while it lasts.

#include <QString>

#include <functional>

class QThread;

// How often the log hears that the wait goes on, on the shared clock.
inline constexpr int kShutdownStillWaitingMs = 30000;

// Waits until `thread` has ended. Meanwhile the calling thread (the GUI thread) goes on running its queued calls,
// timers and painting, so that a worker waiting for one of them can end and a notice gets onto the screen; the
// operator's input is held back. A thread that has not ended at the first look is named once in the log by `what`
// and `tellOperator` is called; the log names it again every kShutdownStillWaitingMs of the shared clock, and
// once more when it has ended. True when it had to wait.
bool waitAtShutdown(QThread& thread, const QString& what, const std::function<void()>& tellOperator);
