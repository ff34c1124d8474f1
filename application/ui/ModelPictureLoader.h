#pragma once
// Model pictures are decoded on a worker thread, never on the screen's: a disk listing, the detail page or the
// home page shows at once with a placeholder, and each picture is put in when it is ready. The pixel-size check
// still bounds every decode; the worker keeps even the largest allowed one (and a slow disk) off the event loop.
//
// One worker serves every page, one decode at a time. A page owns its loader: what the page no longer shows
// (cancel(), or the page gone with its loader) is never handed back, so a picture that arrives late touches
// nothing that has ended.

#include "core/ModelFile.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class ModelPictureLoader : public QObject {
    Q_OBJECT

public:
    // What one decode does: the model file's picture as the pages show it (modelPictureToShow). Tests swap in
    // one that waits at a gate.
    using Decoder = std::function<QImage(const QString& path, ModelPictureKind kind, const QSize& size)>;

    explicit ModelPictureLoader(QObject* parent = nullptr);
    ~ModelPictureLoader() override;

    // Decodes the picture of the model file at `path`, fitted to `size`, on the worker and calls `ready` with it on
    // this object's thread (a null image when there is no picture to show), unless cancel() comes first.
    void request(const QString& path, ModelPictureKind kind, const QSize& size,
                 std::function<void(const QImage&)> ready);
    // Forgets every request not handed back yet; those not started are not decoded at all.
    void cancel();
    // How many requests are not handed back yet.
    int waiting() const { return int(waiting_.size()); }

    void setDecoder(Decoder decoder);

    // Waits until every decode asked for so far, by any loader, has run, and hands back what is ready: for tests
    // and screenshots, which look at the page as the operator sees it once its pictures are in.
    static void settle();

private:
    struct Channel;
    void deliver(std::uint64_t id, const QImage& picture);

    std::shared_ptr<Channel> channel_;
    Decoder decoder_;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, std::function<void(const QImage&)>> waiting_;
};
