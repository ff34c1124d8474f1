#include "remote/GuiCall.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct PendingCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
    bool done = false;
    bool abandoned = false;
    QEventLoop* waiting = nullptr;
};

}  // namespace

bool callInThreadOf(QObject* context, const std::function<void()>& call)
{
    if (!context)
        return false;
    if (context->thread() == QThread::currentThread()) {
        call();
        return true;
    }
    auto pending = std::make_shared<PendingCall>();
    QEventLoop loop;
    pending->waiting = &loop;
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
            if (pending->waiting)
                QMetaObject::invokeMethod(pending->waiting, "quit", Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The client's socket stays silent meanwhile: its next frame is read after this one's reply.
    loop.exec(QEventLoop::ExcludeSocketNotifiers);
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->waiting = nullptr;
    // A call already under way may use the caller's data: it is waited for (the GUI thread does not wait for us).
    pending->finished.wait(lock, [&] { return pending->done || !pending->running; });
    if (!pending->done)
        pending->abandoned = true;
    return pending->done;
}
