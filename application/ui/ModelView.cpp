/*
 * Reads a model file's header, proves its ini section is present in full, then decodes the view
 * picture into the caller's pixmap.
 */
#include "ui/FileForm.h"

#include "core/LogLine.h"
#include "core/ModelPicture.h"
#include "core/MrvHeader.h"
#include "core/WorkPaths.h"

#include <QBitmap>
#include <QFile>
#include <QImage>

// `picture` is also an input: its size on entry is the box to fit. The result is -1 for an
// unreadable file, header or ini section, but 0 with `picture` untouched when only the picture
// fails.
int FileForm::showModelView(QPixmap& picture, const QString& fileName)
{
    QFile file(modelFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << (merrowLogPrefix("showModelView", __LINE__) +
                       QStringLiteral("open file=%1 error=%2 \n").arg(file.fileName(), file.errorString()));
        return -1;
    }
    std::uint8_t bytes[kMrvHeaderSize];
    if (file.read(reinterpret_cast<char*>(bytes), kMrvHeaderSize) != qint64(kMrvHeaderSize))
        return -1;
    const MrvHeader header = decodeMrvHeader(bytes);
    const qint64 fileSize = file.size();
    // Every section is checked against the file before anything is reserved for it.
    if (checkMrvSection(header.iniOffset, header.iniSize, fileSize, kMrvMaxIniBytes) != MrvSectionCheck::Fits ||
        !file.seek(header.iniOffset) || file.read(header.iniSize).size() != header.iniSize) {
        qWarning() << (merrowLogPrefix("showModelView", __LINE__) +
                       QStringLiteral("fread size != sizeof(m_PrintInfo) "));
        return -1;
    }
    if (checkMrvSection(header.viewPictureOffset, header.viewPictureSize, fileSize, kMrvMaxPictureBytes) ==
            MrvSectionCheck::Fits &&
        file.seek(header.viewPictureOffset)) {
        const QByteArray data = file.read(header.viewPictureSize);
        // A short read becomes a null image, so truncated data never reaches the decoder.
        const QImage decoded = data.size() == header.viewPictureSize ? decodeModelPicture(data, fileName) : QImage();
        if (!decoded.isNull()) {
            QPixmap view = QPixmap::fromImage(decoded);
            // Exactly black pixels turn transparent, masked before scaling so the mask shrinks
            // with the image.
            view.setMask(view.createMaskFromColor(Qt::black));
            // A 400x200 view in a 100x100 box becomes 100x50, and `picture` takes that smaller
            // size.
            picture = view.scaled(picture.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
        }
    }
    return 0;
}
