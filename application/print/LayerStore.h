#pragma once
// The images a layer passes through on its way to the heads: the model and support layer images, as the slicer
// wrote them, and the two line images of one pass. The print thread decodes layers into them and cuts its passes
// out of them; the user-interface and remote threads load a model into them or draw a test pattern. Every use holds
// the store's lock, so no thread ever reads an image another one has half written. What leaves the store is a copy:
// Qt's images share their bytes until one of them is written, so a copy costs nothing unless the store writes while
// the copy is still held (the store's write then takes bytes of its own and the copy stays as it was).

#include "print/LayerDecoding.h"
#include "print/PassRows.h"
#include "print/SideWorker.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

struct LayerImages {
    QImage support; // first pixel in each byte's top bit
    QImage model;
    QImage modelLine; // first pixel in each byte's low bit, as the board library reads it
    QImage supportLine;
};

class LayerStore {
public:
    // A new model's images in place of the old ones.
    void replace(LayerImages images);

    // Reads both files of a layer, then decodes them at the same time, the support file into the support image and
    // the model file into the model image; each image comes out as if cleared first and then decoded into. What went
    // wrong is logged file by file, the support file first. True when both decoded.
    bool loadLayer(const QString& supportPath, const QString& modelPath, InflateEngine engine);

    // Cuts one pass out of the layer images into the line images (clearing every line row the cut does not fill)
    // and hands out copies of the line images.
    void cutPass(const PassCut& cut, QImage* outModel, QImage* outSupport);

    // Runs `work` on the images under the lock: `write` for what changes them, `read` for what only looks.
    template <class Work>
    auto write(Work&& work)
    {
        std::lock_guard guard(lock_);
        return work(images_);
    }
    template <class Work>
    auto read(Work&& work) const
    {
        std::lock_guard guard(lock_);
        return work(std::as_const(images_));
    }

    QImage modelLayerImage() const;
    QImage supportLayerImage() const;
    QSize lineImageSize() const;

    // How many threads wait for the images at this moment: a test sees by it, without timing anything, that a
    // reader waits while a writer holds them.
    int waiting() const { return lock_.waiting(); }

private:
    // A mutex that counts the threads it keeps waiting.
    class CountingLock {
    public:
        void lock()
        {
            if (mutex_.try_lock())
                return;
            waiting_.fetch_add(1);
            mutex_.lock();
            waiting_.fetch_sub(1);
        }
        void unlock() { mutex_.unlock(); }
        int waiting() const { return waiting_.load(); }

    private:
        std::mutex mutex_;
        std::atomic<int> waiting_{0};
    };

    mutable CountingLock lock_;
    LayerImages images_;
    std::vector<std::uint8_t> scratch_[2]; // the first stage of the support and the model file
    SideWorker worker_;                    // decodes the support file while the caller decodes the model's
};
