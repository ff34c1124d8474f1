#include "ui/ModelPictureLoader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QThreadPool>

#include <mutex>

namespace {

QThreadPool& pictureWorker();

// Scaling a picture paints with the application's defaults, which go with the application object: a decode still
// running then would use them after they are gone. Qt calls this as the application object begins to end; the
// decodes not started are dropped, the running one (bounded by the picture limits) is waited for.
void drainPictureWorker()
{
    pictureWorker().clear();
    pictureWorker().waitForDone();
}

// The one worker of every loader. It lives as long as the process and joins its thread at the end.
QThreadPool& pictureWorker()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setObjectName(QStringLiteral("ModelPictureWorker"));
        qAddPostRoutine(drainPictureWorker);
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace

// What the worker shares with a loader: the loader while it lives, and which requests still count. The worker
// hands a picture to the loader only under the mutex and only while the loader is there.
struct ModelPictureLoader::Channel {
    std::mutex mutex;
    ModelPictureLoader* loader = nullptr;
    std::uint64_t generation = 0;

    bool current(std::uint64_t wanted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return loader && generation == wanted;
    }
};

ModelPictureLoader::ModelPictureLoader(QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>()), decoder_(modelPictureToShow)
{
    channel_->loader = this;
}

ModelPictureLoader::~ModelPictureLoader()
{
    // After this no picture is posted to this object; one posted before is dropped with the object's events.
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->loader = nullptr;
}

void ModelPictureLoader::setDecoder(Decoder decoder)
{
    decoder_ = decoder ? std::move(decoder) : Decoder(modelPictureToShow);
}

void ModelPictureLoader::request(const QString& path, ModelPictureKind kind, const QSize& size,
                                 std::function<void(const QImage&)> ready)
{
    const std::uint64_t id = nextId_++;
    waiting_[id] = std::move(ready);
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(channel_->mutex);
        generation = channel_->generation;
    }
    // Only values cross to the worker: the page's callback stays here, on the page's thread.
    pictureWorker().start([channel = channel_, generation, id, path, kind, size, decode = decoder_] {
        if (!channel->current(generation))
            return;
        const QImage picture = decode(path, kind, size);
        std::lock_guard<std::mutex> lock(channel->mutex);
        if (!channel->loader || channel->generation != generation)
            return;
        ModelPictureLoader* loader = channel->loader;
        QMetaObject::invokeMethod(
            loader, [loader, id, picture] { loader->deliver(id, picture); }, Qt::QueuedConnection);
    });
}

void ModelPictureLoader::cancel()
{
    waiting_.clear();
    std::lock_guard<std::mutex> lock(channel_->mutex);
    ++channel_->generation;
}

void ModelPictureLoader::deliver(std::uint64_t id, const QImage& picture)
{
    const auto found = waiting_.find(id);
    if (found == waiting_.end())
        return;
    const std::function<void(const QImage&)> ready = std::move(found->second);
    waiting_.erase(found);
    ready(picture);
}

void ModelPictureLoader::settle()
{
    pictureWorker().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
