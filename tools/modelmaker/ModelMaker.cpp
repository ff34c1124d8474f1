/*
 * Rasterises a parsed drawing into one-bit layer images, renders two preview pictures from the
 * same cells and packs the pictures with the ini text into one model file. write() runs the whole
 * sequence: the layer images first, then the pictures, and the model file last. The sizes in the
 * images and in the ini text both come from pixelsX(), pixelsY() and the drawing's parameters, so
 * they agree. The drawing is held by reference and must outlive the ModelMaker.
 */
#include "ModelMaker.h"

#include "core/MrvHeader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Keys that follow from the drawing; a value the drawing's parameters give for one of them is replaced.
const std::set<std::string> kDerivedKeys = {"pixelsX", "pixelsY", "layerCnt",       "extentX",
                                            "extentY", "extentZ", "plyweaverLayers"};

const QColor kStructureColour(26, 186, 255);
const QColor kSupportColour(200, 200, 190);

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool readWhole(const QString& path, QByteArray& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString();
        return false;
    }
    bytes = file.readAll();
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). After a short
// write commit() is not reached, so a file already at the path keeps its old content.
bool writeWhole(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = path + ": " + file.errorString();
        return false;
    }
    return true;
}

// 600 pixels at 300 dpi give 600 / 300 * 25.4 = "50.80". A missing or zero dpi gives "0" instead
// of a division by zero.
QString millimetres(double pixels, double dpi)
{
    return dpi > 0 ? QString::number(pixels / dpi * 25.4, 'f', 2) : QStringLiteral("0");
}

} // namespace

// A fraction is cut off, and a negative or missing value means no margin.
int ModelMaker::margin() const
{
    return std::max(0, static_cast<int>(drawing_.number("extraBlankPixel")));
}

// Adding 31 before the integer division rounds up to a multiple of 32: 100 pixels with margins of
// 10 make 120, and 151 / 32 * 32 = 128.
int ModelMaker::paddedWidth() const
{
    return (pixelsX() + 2 * margin() + 31) / 32 * 32;
}

// The integer divisions by the cell size repeat each drawn character over its whole cell. The
// image starts at zero, so the margins and the padding, which lies entirely at the right end of a
// row, stay blank.
std::vector<std::uint8_t> ModelMaker::layerImage(int k, ModelDrawing::Cell kind) const
{
    const std::size_t bytesPerRow = static_cast<std::size_t>(paddedWidth()) / 8;
    std::vector<std::uint8_t> image(bytesPerRow * static_cast<std::size_t>(pixelsY()), 0);
    for (int y = 0; y < pixelsY(); ++y) {
        std::uint8_t* row = image.data() + static_cast<std::size_t>(y) * bytesPerRow;
        for (int x = 0; x < pixelsX(); ++x)
            if (drawing_.cell(k, x / drawing_.cellWidth(), y / drawing_.cellHeight()) == kind) {
                // The top bit of a byte is its leftmost pixel: margin 10 and x = 5 give p = 15,
                // which is the lowest bit (0x01) of byte 1.
                const int p = margin() + x;
                row[p / 8] |= static_cast<std::uint8_t>(0x80u >> (p % 8));
            }
    }
    return image;
}

// Derived keys are left out of the copied parameters and appended afterwards, so a stale value in
// the drawing cannot compete with the computed one.
QByteArray ModelMaker::iniText(const QString& layerFolder) const
{
    QByteArray text = "[General]\n";
    for (const auto& [key, value] : drawing_.parameters())
        if (!kDerivedKeys.count(key))
            text += QByteArray::fromStdString(key) + '=' + QByteArray::fromStdString(value) + '\n';
    const double layers = drawing_.layerCount();
    // The four strings go into a single arg() call, which replaces its markers in one pass. With
    // chained calls, a folder name containing "%1" would be taken for a marker itself.
    const QString derived = QStringLiteral("pixelsX=%1\npixelsY=%2\nlayerCnt=%3\nextentX=%4\nextentY=%5\n"
                                           "extentZ=%6\nplyweaverLayers=%7\n")
                                .arg(pixelsX())
                                .arg(pixelsY())
                                .arg(drawing_.layerCount())
                                .arg(millimetres(pixelsX(), drawing_.number("dpiX")),
                                     millimetres(pixelsY(), drawing_.number("dpiY")),
                                     QString::number(layers * drawing_.number("layerHeight"), 'f', 2),
                                     QDir(layerFolder).absolutePath());
    return text + derived.toUtf8();
}

// For each character the layers are searched from the top down and the first one with wax decides
// the colour, after which the search stops.
QImage ModelMaker::topView(int size) const
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    // One square per drawn character: the picture looks like the drawing.
    const double cell = 0.9 * size / std::max(drawing_.columns(), drawing_.rows());
    const double x0 = (size - cell * drawing_.columns()) / 2, y0 = (size - cell * drawing_.rows()) / 2;
    QPainter painter(&image);
    for (int r = 0; r < drawing_.rows(); ++r)
        for (int c = 0; c < drawing_.columns(); ++c)
            for (int k = drawing_.layerCount(); k >= 1; --k) {
                const ModelDrawing::Cell kind = drawing_.cell(k, c, r);
                if (kind == ModelDrawing::Cell::Empty)
                    continue;
                // darker(100) leaves a colour unchanged. With four layers the top one gets 100 and
                // the bottom one 100 + 80 * 3 / 4 = 160.
                const QColor colour = kind == ModelDrawing::Cell::Structure ? kStructureColour : kSupportColour;
                // What only lower layers cover is darker.
                painter.fillRect(QRectF(x0 + c * cell, y0 + r * cell, cell, cell),
                                 colour.darker(100 + 80 * (drawing_.layerCount() - k) / drawing_.layerCount()));
                break;
            }
    return image;
}

QImage ModelMaker::stackView(int size) const
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int layers = drawing_.layerCount();
    // Seen from the front and above: the rows foreshortened to half, each layer raised by a fixed step so that even
    // a few layers read as a solid.
    const double step = size * 0.3 / std::max(layers, 4);
    // The smaller cell wins, so both the width and the height, including the raised layers, stay
    // within 85 % of the picture. For size 400 with 4 layers, 10 columns and 10 rows, step is 30
    // and the cell is min(34, 220 / 5 = 44) = 34.
    const double cell = std::min(0.85 * size / drawing_.columns(),
                                 (0.85 * size - step * layers) / (drawing_.rows() * 0.5));
    const double depth = cell * 0.5;
    const double x0 = (size - cell * drawing_.columns()) / 2;
    // Centres the whole stack, which reaches from y0 - step * layers to y0 + depth * rows. In the
    // example above y0 is 175, leaving 55 pixels free both above and below.
    const double y0 = (size + step * layers - depth * drawing_.rows()) / 2;
    QPainter painter(&image);
    // There is no depth test, so the order does the hiding: lower layers are painted before higher
    // ones and back rows before front ones, and whatever is nearer paints over the rest.
    for (int k = 1; k <= layers; ++k)
        for (int r = 0; r < drawing_.rows(); ++r)
            for (int c = 0; c < drawing_.columns(); ++c) {
                const ModelDrawing::Cell kind = drawing_.cell(k, c, r);
                if (kind == ModelDrawing::Cell::Empty)
                    continue;
                const QColor colour = kind == ModelDrawing::Cell::Structure ? kStructureColour : kSupportColour;
                const QRectF top(x0 + c * cell, y0 + r * depth - k * step, cell, depth);
                // The front face hangs from the near edge of the top face down to the level of the
                // layer below. Where the next row also has wax, its top face is painted over this
                // one.
                painter.fillRect(QRectF(top.left(), top.bottom(), cell, step), colour.darker(170));
                painter.fillRect(top, colour);
            }
    return image;
}

// The model file is written last, so a failure in an image or picture leaves any earlier model
// file alone. Layer images written before the failure stay in the folder.
bool ModelMaker::write(const QString& modelPath, const QString& layerFolder, const QString& smallPicture,
                       const QString& viewPicture, QString& error) const
{
    if (!QDir().mkpath(layerFolder)) {
        error = layerFolder + ": the folder cannot be made";
        return false;
    }
    for (int k = 1; k <= drawing_.layerCount(); ++k)
        for (auto [kind, prefix] :
             {std::pair{ModelDrawing::Cell::Structure, "m"}, std::pair{ModelDrawing::Cell::Support, "s"}}) {
            const std::vector<std::uint8_t> image = layerImage(k, kind);
            const QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
            if (!writeWhole(QDir(layerFolder).filePath(QStringLiteral("%1%2.raw").arg(prefix).arg(k)), bytes, error))
                return false;
        }
    QByteArray small, view;
    if (smallPicture.isEmpty())
        small = pngBytes(topView(160));
    else if (!readWhole(smallPicture, small, error))
        return false;
    if (viewPicture.isEmpty())
        view = pngBytes(stackView(400));
    else if (!readWhole(viewPicture, view, error))
        return false;
    return writeWhole(modelPath, modelFileBytes(small, view, iniText(layerFolder)), error);
}

// Each offset is the previous offset plus the previous size, starting after the header. The
// sections must be joined in this same order, or the offsets would point into the wrong one.
QByteArray modelFileBytes(const QByteArray& smallPicture, const QByteArray& viewPicture, const QByteArray& ini)
{
    MrvHeader header;
    header.smallPictureOffset = kMrvHeaderSize;
    header.smallPictureSize = smallPicture.size();
    header.viewPictureOffset = header.smallPictureOffset + smallPicture.size();
    header.viewPictureSize = viewPicture.size();
    header.iniOffset = header.viewPictureOffset + viewPicture.size();
    header.iniSize = ini.size();
    std::uint8_t raw[kMrvHeaderSize];
    encodeMrvHeader(header, raw);
    return QByteArray(reinterpret_cast<const char*>(raw), kMrvHeaderSize) + smallPicture + viewPicture + ini;
}
