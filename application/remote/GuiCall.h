#pragma once
// A blocking call from a worker thread into the thread of a QObject (the GUI thread's pages): the worker waits until
// the call has run, so its reply follows the change. The GUI thread never waits for the worker in return: while it
// waits, the worker's thread runs a local event loop without its sockets, which also ends when the thread is told
// to quit (the window closing quits and joins the server); a call abandoned that way never runs.

#include <functional>

class QObject;

// True once `call` has run in the thread of `context` (at once when that is the calling thread); false when the
// calling thread was told to quit first, or there is no context.
bool callInThreadOf(QObject* context, const std::function<void()>& call);
