/*
 * Model reads here open the file afresh, decode the header, then fetch sections through
 * `readSection`, which bounds each one before reading and reports whether it arrived whole.
 * `GetModelBmpAndIni` alone writes: it needs the ini section, compares it with the file beside the
 * model, replaces that file only on a difference, and then tries the picture. The other readers
 * share `readModelSection`, which gives empty bytes on failure. Pictures pass through
 * `shownPicture`, either as an image or into a pixmap by `loadPicture`. The error of the last ini
 * write is kept per thread.
 */
#include "core/ModelFile.h"

#include "core/LogLine.h"
#include "core/ModelPicture.h"
#include "core/MrvHeader.h"
#include "linux/AtomicFileWriter.h"

#include <QFile>
#include <QPixmap>

#include <cstring>

namespace {

bool readHeader(QFile& file, MrvHeader& header)
{
    std::uint8_t bytes[kMrvHeaderSize];
    // A file shorter than the header gives fewer bytes and fails here, so `header` is filled only
    // from a full block.
    if (file.read(reinterpret_cast<char*>(bytes), kMrvHeaderSize) != static_cast<qint64>(kMrvHeaderSize))
        return false;
    header = decodeMrvHeader(bytes);
    return true;
}

// Reads one section after checking it against the file; `check` tells why nothing was read.
QByteArray readSection(QFile& file, std::int64_t offset, std::int64_t size, std::int64_t maxSize,
                       MrvSectionCheck& check, bool& complete)
{
    complete = false;
    check = checkMrvSection(offset, size, file.size(), maxSize);
    if (check != MrvSectionCheck::Fits || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(size);
    // A section of size 0 that lies within the file reads no bytes and still counts as complete,
    // so `complete`, not emptiness, tells success.
    complete = bytes.size() == size;
    return bytes;
}

// Per thread, so models read on different threads do not overwrite each other's error before
// `modelIniWriteError` fetches it.
thread_local int lastIniWriteError = 0;

// Whether the file already holds exactly these bytes (an ini text is a few kilobytes at most).
bool holdsBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The size is compared first, so a file of another length is not read at all; a file that
    // cannot be opened counts as different and gets written.
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

// The decoded picture with pure black made transparent (the pictures' background), scaled to fit `size`.
QImage shownPicture(const QByteArray& bytes, const QString& source, const QSize& size)
{
    const QImage decoded = decodeModelPicture(bytes, source);
    if (decoded.isNull())
        return {};
    // Four bytes per pixel with alpha, so a line can be walked as QRgb. `qRgb(0, 0, 0)` is
    // 0xff000000: only exact, opaque black matches, and a near black such as (1, 0, 0) stays
    // visible.
    QImage picture = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (line[x] == qRgb(0, 0, 0))
                line[x] = qRgba(0, 0, 0, 0);
    }
    // Scaling comes after the black test and takes existing pixels without blending, so it creates
    // no half-transparent dark edges. A 400 x 200 picture in a 100 x 100 box becomes 100 x 50.
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void loadPicture(QPixmap& pixmap, const QByteArray& bytes, const QString& source)
{
    // The pixmap's current size is the box to fit, and the result replaces the pixmap, which may
    // come out smaller; passed in again, it offers that smaller box. On a null picture the pixmap
    // keeps what it held.
    const QImage picture = shownPicture(bytes, source, pixmap.size());
    if (!picture.isNull())
        pixmap = QPixmap::fromImage(picture);
}

} // namespace

int modelIniWriteError()
{
    return lastIniWriteError;
}

bool loadModelThumbnail(const QString& path, QPixmap& pixmap)
{
    pixmap.fill(Qt::white);
    const QByteArray picture = readModelSmallPicture(path);
    if (picture.isEmpty())
        return false;
    loadPicture(pixmap, picture, path);
    return true;
}

int GetModelBmpAndIni(QString path, QPixmap* pixmap)
{
    // Cleared before the early returns, so -1 with an error of 0 means the model could not be
    // read, while a non-zero error points to the ini write.
    lastIniWriteError = 0;
    if (pixmap)
        pixmap->fill(Qt::white);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral("open file=%1 error=%2 \n").arg(path, file.errorString()));
        return -1;
    }
    MrvHeader header;
    if (!readHeader(file, header)) {
        MLOG(QStringLiteral("Read MrvHeader error"));
        return -1;
    }

    MrvSectionCheck check{};
    bool complete = false;
    QByteArray ini = readSection(file, header.iniOffset, header.iniSize, kMrvMaxIniBytes, check, complete);
    if (check == MrvSectionCheck::TooLarge) {
        MLOG(QStringLiteral("ini text of %1 bytes refused: %2")
                 .arg(header.iniSize)
                 .arg(QLatin1String(mrvSectionCheckText(check))));
        return -1;
    }
    // Catches the other failures: a negative offset or size, a section past the end, a failed seek
    // and a short read.
    if (!complete) {
        MLOG(QStringLiteral("fread size != sizeof(m_PrintInfo) "));
        return -1;
    }

    // The ini beside the model is written only when it differs from the model's: rewritten before every start it
    // would make a full disk refuse a model whose parameters are all there. Its flush is left to later, so the
    // screen's thread need not wait for it to reach the disk (after a large import that wait was the disk writing
    // the whole model out).
    const QString iniPath = path + QStringLiteral(".ini");
    merrow::AtomicWriteResult written;
    if (!holdsBytes(iniPath, ini))
        written = merrow::writeFileAtomically(QFile::encodeName(iniPath).toStdString(), ini.constData(),
                                              static_cast<std::size_t>(ini.size()), merrow::FileAccess::Usual,
                                              merrow::Durability::SyncLater);
    // A skipped write leaves `written` default-constructed, and that result then serves as the
    // outcome here and in the return value.
    lastIniWriteError = written.error;
    if (!written.ok())
        MLOG(QStringLiteral("init %1 error %2").arg(path, QString::fromLocal8Bit(std::strerror(written.error))));

    // Tried even after a failed ini write, so the caller still gets its picture; a bad picture
    // does not change the return value.
    if (pixmap) {
        QByteArray picture = readSection(file, header.smallPictureOffset, header.smallPictureSize, kMrvMaxPictureBytes,
                                         check, complete);
        if (complete)
            loadPicture(*pixmap, picture, path);
    }
    return written.ok() ? 0 : -1;
}

namespace {

enum class ModelSection { SmallPicture, ViewPicture, Ini };

QByteArray readModelSection(const QString& path, ModelSection section)
{
    QFile file(path);
    MrvHeader header;
    if (!file.open(QIODevice::ReadOnly) || !readHeader(file, header))
        return {};
    MrvSectionCheck check{};
    bool complete = false;
    QByteArray bytes;
    switch (section) {
    case ModelSection::SmallPicture:
        bytes = readSection(file, header.smallPictureOffset, header.smallPictureSize, kMrvMaxPictureBytes, check,
                            complete);
        break;
    case ModelSection::ViewPicture:
        bytes = readSection(file, header.viewPictureOffset, header.viewPictureSize, kMrvMaxPictureBytes, check,
                            complete);
        break;
    case ModelSection::Ini:
        bytes = readSection(file, header.iniOffset, header.iniSize, kMrvMaxIniBytes, check, complete);
        break;
    }
    // A partly read section is dropped whole, so callers need to test only for empty; a section of
    // size 0 looks the same to them.
    return complete ? bytes : QByteArray();
}

} // namespace

QByteArray readModelViewPicture(const QString& path)
{
    return readModelSection(path, ModelSection::ViewPicture);
}

QByteArray readModelSmallPicture(const QString& path)
{
    return readModelSection(path, ModelSection::SmallPicture);
}

QByteArray readModelIniText(const QString& path)
{
    return readModelSection(path, ModelSection::Ini);
}

QImage modelPictureToShow(const QString& path, ModelPictureKind kind, const QSize& size)
{
    const QByteArray bytes = kind == ModelPictureKind::View ? readModelViewPicture(path) : readModelSmallPicture(path);
    return bytes.isEmpty() ? QImage() : shownPicture(bytes, path, size);
}
