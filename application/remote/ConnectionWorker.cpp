#include "remote/ConnectionWorker.h"

#include "core/SqliteUtil.h"

#include <utility>

ConnectionWorker::ConnectionWorker(Outlet outlet) : QThread(nullptr), outlet_(std::move(outlet))
{
}

ConnectionWorker::~ConnectionWorker()
{
    requestInterruption();
    finish();
    wait();
}

void ConnectionWorker::post(Request request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(request);
    wake_.notify_all();
}

void ConnectionWorker::finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    wake_.notify_all();
}

ConnectionWorker* ConnectionWorker::current()
{
    return dynamic_cast<ConnectionWorker*>(QThread::currentThread());
}

ConnectionWorker::Request ConnectionWorker::takeRequest()
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return finishing_ || pending_; });
    // A request handed over together with the end belongs to a client that is gone.
    if (finishing_)
        return nullptr;
    return std::exchange(pending_, nullptr);
}

void ConnectionWorker::run()
{
    {
        const ThreadConnectionsRelease databaseConnections;
        // The commands end before the thread's database connections do: they take their guard off them.
        const std::unique_ptr<RemoteCommands> commands = outlet_.makeCommands ? outlet_.makeCommands() : nullptr;
        while (const Request request = takeRequest()) {
            request(commands.get());
            outlet_.requestDone();
        }
    }
    outlet_.ended();
}
