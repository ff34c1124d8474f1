#include "Screenshot.h"

#include "ui/ModelPictureLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A pixel differs when a channel is off by more than this (softer glyph edges stay below it).
constexpr int kChannelTolerance = 48;
// Differing pixels pass only while they are scattered: no 7 x 7 square around one of them holds more than
// kMaxInSquare of them (the edge of a glyph drawn a little differently touches a few), and in all at most
// kMaxScattered differ. A changed glyph, a widget's edge a few pixels off or a cut-off label is a block.
constexpr int kSquareRadius = 3;
constexpr int kMaxInSquare = 4;
constexpr qint64 kMaxScattered = 200;

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

bool rewriteMode()
{
    return qEnvironmentVariableIntValue("WAX_UPDATE_GOLDEN") == 1;
}

} // namespace

QString compareImages(const QImage& grabbed, const QImage& expectedImage)
{
    const QImage grab = grabbed.convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_RGB32);
    if (expected.size() != grab.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(grab.width())
            .arg(grab.height())
            .arg(expected.width())
            .arg(expected.height());
    const int w = grab.width();
    const int h = grab.height();
    // Summed counts of differing pixels, one row and column of zeros ahead, so any square's count is four reads.
    std::vector<int> sums(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    const auto at = [&](int x, int y) -> int& { return sums[static_cast<std::size_t>(y) * (w + 1) + x]; };
    qint64 differing = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        int row = 0;
        for (int x = 0; x < w; ++x) {
            const bool differs = channelDifference(a[x], b[x]) > kChannelTolerance;
            row += differs ? 1 : 0;
            differing += differs ? 1 : 0;
            at(x + 1, y + 1) = at(x + 1, y) + row;
        }
    }
    if (differing == 0)
        return QString();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (at(x + 1, y + 1) - at(x, y + 1) - at(x + 1, y) + at(x, y) == 0)
                continue;
            const int left = std::max(0, x - kSquareRadius);
            const int top = std::max(0, y - kSquareRadius);
            const int right = std::min(w, x + kSquareRadius + 1);
            const int bottom = std::min(h, y + kSquareRadius + 1);
            const int inSquare = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
            if (inSquare > kMaxInSquare)
                return QStringLiteral("a block of differing pixels at %1,%2 (%3 in all)").arg(x).arg(y).arg(differing);
        }
    }
    if (differing > kMaxScattered)
        return QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(qint64(w) * h);
    return QString();
}

QString compareWithReferenceFile(const QImage& grab, const QString& referencePath)
{
    const QImage expected(referencePath);
    QString difference = expected.isNull() ? QStringLiteral("no reference picture") : compareImages(grab, expected);
    if (difference.isEmpty())
        return QString();
    if (!rewriteMode())
        return difference + QStringLiteral(" (reference ") + referencePath + QLatin1Char(')');
    if (!grab.save(referencePath, "PNG"))
        return QStringLiteral("cannot write ") + referencePath;
    return QStringLiteral("rewrote the reference ") + referencePath + QStringLiteral(" (") + difference +
           QStringLiteral("); review the change before committing it");
}

QString compareWithReference(QWidget& widget, const QString& name)
{
    // The page as the operator sees it once its pictures, decoded off the screen's thread, are in.
    ModelPictureLoader::settle();
    QCoreApplication::processEvents();
    const QImage grab = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    grab.save(QDir::current().filePath(name + QStringLiteral(".png")));
    return compareWithReferenceFile(grab, QStringLiteral(WAX_SOURCE_DIR "/tests/fixtures/ui/") + name +
                                              QStringLiteral(".png"));
}
