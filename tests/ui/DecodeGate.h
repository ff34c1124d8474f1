#pragma once
// A picture decode held at a gate until the test lets it through, so that what a page shows before its pictures
// are in is decided by the test, not by how fast a decode happens to be. A decode asked for on the screen's own
// thread is counted and never held (holding it would hang the test instead of failing it).

#include "ui/ModelPictureLoader.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

class DecodeGate {
public:
    ~DecodeGate()
    {
        letThrough();
        ModelPictureLoader::settle();
    }

    ModelPictureLoader::Decoder decoder()
    {
        return [this](const QString& path, ModelPictureKind kind, const QSize& size) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++started_;
                changed_.notify_all();
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++onScreenThread_;
                else
                    changed_.wait(lock, [this] { return open_; });
            }
            return modelPictureToShow(path, kind, size);
        };
    }

    void letThrough()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    // Waits until `count` decodes have reached the gate.
    void waitForStarted(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }

    int started()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    int onScreenThread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return onScreenThread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
    int onScreenThread_ = 0;
};
