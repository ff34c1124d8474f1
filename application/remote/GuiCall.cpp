#include "remote/GuiCall.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// How often a waiting worker looks whether its thread was asked to stop; only the shutdown waits on it.
constexpr std::chrono::milliseconds kStopCheck{20};

struct PendingCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
    bool done = false;
    bool abandoned = false;
};

} // namespace

bool callInThreadOf(QObject* context, const std::function<void()>& call)
{
    if (!context)
        return false;
    QThread* self = QThread::currentThread();
    if (context->thread() == self) {
        call();
        return true;
    }
    auto pending = std::make_shared<PendingCall>();
    QMetaObject::invokeMethod(
        context,
        [pending, call] {
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                if (pending->abandoned)
                    return;
                pending->running = true;
            }
            call();
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->done = true;
            pending->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->done) {
        // A call already under way may use the caller's data: it is waited for (the GUI thread does not wait for
        // us), stop or not.
        if (!pending->running && self->isInterruptionRequested()) {
            pending->abandoned = true;
            return false;
        }
        pending->finished.wait_for(lock, kStopCheck);
    }
    return true;
}
