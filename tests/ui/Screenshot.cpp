#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace {

// A pixel differs when a channel is off by more than this; the grab matches while at most kMaxShare of its
// pixels differ (anti-aliasing of glyphs across font builds).
constexpr int kChannelTolerance = 48;
constexpr double kMaxShare = 0.01;

bool pixelsDiffer(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > kChannelTolerance || std::abs(qGreen(a) - qGreen(b)) > kChannelTolerance ||
           std::abs(qBlue(a) - qBlue(b)) > kChannelTolerance;
}

} // namespace

QString compareWithReference(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage grab = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    grab.save(QDir::current().filePath(name + QStringLiteral(".png")));
    const QString reference = QStringLiteral(WAX_SOURCE_DIR "/tests/fixtures/ui/") + name + QStringLiteral(".png");
    if (qEnvironmentVariableIntValue("WAX_UPDATE_GOLDEN") == 1)
        return grab.save(reference) ? QString() : QStringLiteral("cannot write ") + reference;

    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull())
        return QStringLiteral("no reference picture ") + reference;
    if (expected.size() != grab.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(grab.width())
            .arg(grab.height())
            .arg(expected.width())
            .arg(expected.height());
    qint64 differing = 0;
    for (int y = 0; y < grab.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < grab.width(); ++x)
            differing += pixelsDiffer(a[x], b[x]) ? 1 : 0;
    }
    const double share = double(differing) / (double(grab.width()) * grab.height());
    if (share > kMaxShare)
        return QStringLiteral("%1 of %2 pixels differ from %3").arg(differing).arg(grab.width() * grab.height()).arg(reference);
    return QString();
}
