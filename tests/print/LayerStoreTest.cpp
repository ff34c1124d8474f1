// The layer store's lock: a thread that reads the layer images while another writes them waits for the whole write,
// whichever way it reads (the print thread's pass cut and dot count, a copy for anything else). The writer is held
// in the middle of its write until the reader is seen waiting for the images, so the outcome is decided by the
// store's state, never by how long anything took.
#include "PrintTestSupport.h"

#include "print/SliceToImage.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

QByteArray bitsOf(const QImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
}

// Each layer image filled with `byte` in two halves: the top half, then a wait until told to go on, then the bottom
// half. The whole write holds the store, as every writer of the images does.
class WriteHeldHalfway {
public:
    WriteHeldHalfway(LayerStore& store, char byte)
        : thread_([this, &store, byte] {
              store.write([&](LayerImages& images) {
                  fillRows(images, byte, 0, images.model.height() / 2);
                  std::unique_lock lock(mutex_);
                  halfWritten_ = true;
                  changed_.notify_all();
                  changed_.wait(lock, [this] { return goOn_; });
                  lock.unlock();
                  fillRows(images, byte, images.model.height() / 2, images.model.height());
              });
          })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return halfWritten_; });
    }
    ~WriteHeldHalfway()
    {
        goOn();
        thread_.join();
    }
    void goOn()
    {
        std::lock_guard lock(mutex_);
        goOn_ = true;
        changed_.notify_all();
    }

private:
    static void fillRows(LayerImages& images, char byte, int from, int to)
    {
        for (QImage* image : {&images.model, &images.support})
            for (int y = from; y < to; ++y)
                std::memset(image->scanLine(y), byte, std::size_t(image->bytesPerLine()));
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool halfWritten_ = false;
    bool goOn_ = false;
    std::thread thread_;
};

class LayerStoreTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        // 64 pixels, 40 rows, four passes: each band of a pass takes rows from both halves of the images.
        writeModelFile(QStringLiteral("m"), "pixelsX=64\nextraBlankPixel=0\npixelsY=40\npassCnt=4\n");
        ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("m")), 0);
        QDir().mkpath(QStringLiteral("../.MerrowTemp/m"));
    }

    SliceToImage slicer_;
};

// What a reader saw: the bytes it read, as one text to compare.
using Reader = std::function<QByteArray(SliceToImage&)>;

TEST_F(LayerStoreTest, AReaderWaitsForTheWholeWriteOfTheImages)
{
    const struct {
        const char* reader;
        Reader read;
    } cases[] = {
        {"the print thread's pass cut",
         [](SliceToImage& slicer) {
             QImage model, support;
             slicer.renderPass(&model, &support, 1, 0, true);
             return bitsOf(model) + bitsOf(support);
         }},
        {"the print thread's dot count",
         [](SliceToImage& slicer) {
             const quint64 before = slicer.totalPot();
             slicer.calcDotCount(0);
             return QByteArray::number(slicer.totalPot() - before);
         }},
        {"a copy of the model image", [](SliceToImage& slicer) { return bitsOf(slicer.modelLayerImage()); }},
        {"a copy of the support image", [](SliceToImage& slicer) { return bitsOf(slicer.supportLayerImage()); }},
    };
    char byte = 0;
    for (const auto& c : cases) {
        // What the reader sees of whole images, before and after the write: the two must differ, or the test could
        // not tell a half write from a whole one.
        const QByteArray before = c.read(slicer_);
        byte = char(byte == '\xFF' ? '\x5A' : '\xFF');
        QByteArray seen;
        {
            WriteHeldHalfway write(slicer_.layerStore(), byte);
            std::atomic<bool> done{false};
            std::thread reader([&] {
                seen = c.read(slicer_);
                done = true;
            });
            // Either the reader waits for the images, or it has read them half written.
            while (slicer_.layerStore().waiting() == 0 && !done.load())
                std::this_thread::yield();
            write.goOn();
            reader.join();
        }
        const QByteArray after = c.read(slicer_);
        ASSERT_NE(before, after) << c.reader;
        EXPECT_EQ(seen, after) << c.reader << " read the images half written";
        EXPECT_EQ(slicer_.layerStore().waiting(), 0) << c.reader;
    }
}

} // namespace
