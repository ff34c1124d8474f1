// The worker that decodes model pictures for the pages: a picture comes back on the screen's thread, and nothing
// comes back to a page that moved on or ended, whether its decode had not started or was running.
#include "DecodeGate.h"
#include "ModelFiles.h"

#include "ui/ModelPictureLoader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

namespace {

class ModelPictureLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        writePictureModel(path(), "[General]\n", squarePng(80, red_));
    }
    QString path() const { return folder_.filePath(QStringLiteral("block.mrv")); }

    QTemporaryDir folder_;
    const QColor red_{200, 40, 40};
};

TEST_F(ModelPictureLoaderTest, APictureComesBackOnTheScreensThreadFittedAndWithItsBlackClear)
{
    writePictureModel(path(), "[General]\n", discPng(80, red_));
    ModelPictureLoader loader;
    std::optional<QImage> shown;
    QThread* deliveredOn = nullptr;
    loader.request(path(), ModelPictureKind::Small, QSize(40, 40), [&](const QImage& picture) {
        shown = picture;
        deliveredOn = QThread::currentThread();
    });
    EXPECT_FALSE(shown) << "handed back through the event loop, never from inside the request";
    ModelPictureLoader::settle();
    ASSERT_TRUE(shown);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(shown->size(), QSize(40, 40));
    EXPECT_EQ(shown->pixelColor(20, 20), red_);
    EXPECT_EQ(qAlpha(shown->pixel(0, 0)), 0) << "the disc's black surround is made clear";
}

TEST_F(ModelPictureLoaderTest, AFileWithoutAPictureComesBackAsANullImage)
{
    ModelPictureLoader loader;
    std::optional<QImage> shown;
    loader.request(folder_.filePath(QStringLiteral("none.mrv")), ModelPictureKind::View, QSize(40, 40),
                   [&](const QImage& picture) { shown = picture; });
    ModelPictureLoader::settle();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isNull());
}

// What the page does while its decode is held at the gate, and what must come of it.
enum class PageMoves { Stays, Cancels, Ends };

struct MoveCase {
    const char* name;
    PageMoves move;
    int handedBack;
};

class ModelPictureLoaderMoves : public ModelPictureLoaderTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(ModelPictureLoaderMoves, OnlyAPageThatStaysGetsItsPictures)
{
    const MoveCase& c = GetParam();
    DecodeGate gate;
    auto loader = std::make_unique<ModelPictureLoader>();
    loader->setDecoder(gate.decoder());
    // Handed back into a count that outlives the loader: a late picture shows here, not as a crash.
    auto handedBack = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i)
        loader->request(path(), ModelPictureKind::Small, QSize(20, 20), [handedBack](const QImage&) { ++*handedBack; });
    gate.waitForStarted(1); // the first is being decoded, the other two wait for the worker
    switch (c.move) {
    case PageMoves::Stays: break;
    case PageMoves::Cancels: loader->cancel(); break;
    case PageMoves::Ends: loader.reset(); break;
    }
    gate.letThrough();
    ModelPictureLoader::settle();
    EXPECT_EQ(*handedBack, c.handedBack);
    EXPECT_EQ(gate.started(), c.handedBack == 0 ? 1 : 3) << "the requests not started when the page moved on are "
                                                            "not decoded";
    if (loader) {
        EXPECT_EQ(loader->waiting(), 0);
    }
    EXPECT_EQ(gate.onScreenThread(), 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, ModelPictureLoaderMoves,
                         testing::Values(MoveCase{"stays", PageMoves::Stays, 3},
                                         MoveCase{"cancels", PageMoves::Cancels, 0},
                                         MoveCase{"ends", PageMoves::Ends, 0}),
                         [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// A request after a cancel counts again: a page that moved on and came back gets its pictures.
TEST_F(ModelPictureLoaderTest, ARequestAfterACancelIsHandedBack)
{
    ModelPictureLoader loader;
    int handedBack = 0;
    loader.request(path(), ModelPictureKind::Small, QSize(20, 20), [&](const QImage&) { handedBack += 1; });
    loader.cancel();
    loader.request(path(), ModelPictureKind::Small, QSize(20, 20), [&](const QImage&) { handedBack += 10; });
    ModelPictureLoader::settle();
    EXPECT_EQ(handedBack, 10);
}

} // namespace
