#pragma once
// A blocking call from a worker thread into the thread of a QObject (the GUI thread's pages): the worker waits until
// the call has run, so its reply follows the change. The GUI thread never waits for the worker in return. The wait
// runs no event loop: nothing of the worker's own (its sockets, a newcomer, a queued deletion) can happen in the
// middle of the request it is handling. It ends early when the worker's thread is asked to stop
// (QThread::requestInterruption, as the server does before it joins its thread); a call abandoned that way never
// runs.

#include <functional>

class QObject;

// True once `call` has run in the thread of `context` (at once when that is the calling thread); false when the
// calling thread was asked to stop first, or there is no context.
bool callInThreadOf(QObject* context, const std::function<void()>& call);
