// The screenshot comparison: a re-render and glyph-edge noise pass; an altered word, a widget moved a few pixels
// and a cut-off label fail. The rewrite mode rewrites only a reference that no longer matches, and fails naming it.
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <random>

namespace {

// A small panel as the pages draw them: a title and a line of text on a plain background.
class Panel {
public:
    // The labels are children of host_, which deletes them, so title_ and line_ stay valid for as
    // long as the panel lives.
    Panel()
    {
        host_.setStyleSheet(QStringLiteral("background: white; color: black;"));
        host_.resize(320, 90);
        title_ = new QLabel(QStringLiteral("Nozzle cleaning"), &host_);
        title_->setGeometry(12, 10, 296, 30);
        line_ = new QLabel(QStringLiteral("Waiting for the heads to reach 72 C"), &host_);
        line_->setGeometry(12, 48, 296, 30);
    }

    QLabel& title() { return *title_; }
    QLabel& line() { return *line_; }
    // Renders the panel without showing it. The format is fixed because QImage's == counts images
    // of different formats as unequal.
    QImage grab() { return host_.grab().toImage().convertToFormat(QImage::Format_RGB32); }

private:
    QWidget host_;
    QLabel* title_;
    QLabel* line_;
};

// Every glyph-edge pixel (neither background nor full ink) moved by up to `spread` per channel, and `flips`
// single pixels far apart turned to their opposite: what another font build's anti-aliasing does at most.
QImage withEdgeNoise(const QImage& picture, int spread, int flips)
{
    // The copy shares its pixels until the first setPixel detaches it, so the caller's picture
    // stays as it was.
    QImage noisy = picture;
    // The seed is fixed, so a failure comes back on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offset(-spread, spread);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x) {
            const QRgb p = noisy.pixel(x, y);
            if (qGray(p) < 20 || qGray(p) > 235)
                continue;
            // Without the clamp a channel would wrap round: 230 + 40 is 270, which qRgb would cut
            // to 14.
            const auto moved = [&](int c) { return std::clamp(c + offset(random), 0, 255); };
            noisy.setPixel(x, y, qRgb(moved(qRed(p)), moved(qGreen(p)), moved(qBlue(p))));
        }
    }
    for (int i = 0; i < flips; ++i) {
        // 37 shares no factor with 320, nor 11 with 90, so on the panel's picture the first 2880
        // flips land on different pixels: flip 1 on (37, 11), flip 9 on (13, 9).
        const int x = (i * 37) % noisy.width();
        const int y = (i * 11) % noisy.height();
        // Inverts the three colour channels and leaves alpha alone, so white becomes black.
        noisy.setPixel(x, y, noisy.pixel(x, y) ^ 0x00FFFFFFu);
    }
    return noisy;
}

TEST(ScreenshotCompare, AReRenderAndGlyphEdgeNoisePass)
{
    Panel panel;
    const QImage reference = panel.grab();
    EXPECT_EQ(compareImages(panel.grab(), reference), QString());
    EXPECT_EQ(compareImages(withEdgeNoise(reference, 40, 30), reference), QString());
}

TEST(ScreenshotCompare, AnAlteredWordAMovedWidgetAndACutOffLabelFail)
{
    struct Case {
        const char* what;
        void (*change)(Panel&);
    };
    const Case cases[] = {
        {"a word altered", [](Panel& p) { p.line().setText(QStringLiteral("Waiting for the heads to reach 73 C")); }},
        {"a label moved 3 pixels", [](Panel& p) { p.title().move(15, 10); }},
        {"a label moved 2 pixels down", [](Panel& p) { p.line().move(12, 50); }},
        {"a label cut off", [](Panel& p) { p.line().resize(200, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new panel for each case, so that the changes do not add up.
        Panel panel;
        const QImage reference = panel.grab();
        c.change(panel);
        const QImage changed = panel.grab();
        // Tells a change that drew nothing from a comparison that overlooked one.
        ASSERT_NE(changed, reference) << "the change shows";
        EXPECT_NE(compareImages(changed, reference), QString());
    }
}

TEST(ScreenshotCompare, ManyScatteredDifferencesOrAnotherSizeFail)
{
    Panel panel;
    const QImage reference = panel.grab();
    // With a spread of 0 the flips are the one difference: 400 of 28800 pixels, about 1.4 percent,
    // against the 30 (about 0.1 percent) that have to pass.
    EXPECT_NE(compareImages(withEdgeNoise(reference, 0, 400), reference), QString());
    EXPECT_EQ(compareImages(reference.copy(0, 0, 300, 90), reference), QStringLiteral("size 300x90, reference 320x90"));
}

TEST(ScreenshotCompare, RewriteModeRewritesOnlyAReferenceThatNoLongerMatchesAndFailsNamingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("panel.png"));
    Panel panel;
    const QImage reference = panel.grab();
    ASSERT_TRUE(reference.save(path));
    panel.line().setText(QStringLiteral("Heads ready"));
    const QImage changed = panel.grab();

    // The test program may itself run in rewrite mode, where the first comparison below would
    // overwrite the picture. The value is kept to be put back at the end.
    const QByteArray outer = qgetenv("WAX_UPDATE_GOLDEN");
    qunsetenv("WAX_UPDATE_GOLDEN");
    EXPECT_TRUE(compareWithReferenceFile(changed, path).endsWith(QStringLiteral("(reference ") + path + ')'));
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), reference) << "compared, not rewritten";

    qputenv("WAX_UPDATE_GOLDEN", "1");
    // The noisy picture passes but is not identical, so the exact check below would notice if it
    // had been written.
    EXPECT_EQ(compareWithReferenceFile(withEdgeNoise(reference, 40, 0), path), QString()) << "still matches";
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), reference) << "a matching reference stays";
    const QString rewritten = compareWithReferenceFile(changed, path);
    EXPECT_TRUE(rewritten.startsWith(QStringLiteral("rewrote the reference ") + path)) << rewritten.toStdString();
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), changed);
    EXPECT_EQ(compareWithReferenceFile(changed, path), QString()) << "a second rewrite changes nothing";

    // A null array means the variable was not set, an empty one that it was set to nothing. The
    // checks since the change are EXPECTs, which do not return early, so this restore is reached.
    if (outer.isNull())
        qunsetenv("WAX_UPDATE_GOLDEN");
    else
        qputenv("WAX_UPDATE_GOLDEN", outer);
}

} // namespace
