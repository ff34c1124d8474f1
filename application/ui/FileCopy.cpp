/*
 * Copies a file in blocks to a hidden temporary file beside the target, hashing what it reads and
 * showing progress. Unless told to skip the check, it then reads the temporary back from the disk
 * and compares digest and size. Only a good copy is renamed to the target name, so a failed copy
 * leaves an older target as it was and its temporary is removed. The digest is stored last, in a
 * .md5 file next to the target.
 */
#include "ui/FileForm.h"

#include "ui/MsgForm.h"

#include "core/LogLine.h"
#include "core/Singleton.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>

namespace {

constexpr qint64 kBlockBytes = 8192;
// A copy runs near the disk's speed: the progress message is redrawn at most this often.
constexpr qint64 kProgressIntervalMs = 100;

// "/data/a.bin" gives "/data/.a.bin.part". Staying in the target's folder keeps both names on one
// file system, which the final rename needs.
QString temporaryPathFor(const QString& target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
}

// The MD5 digest and size of a file as it lies on the disk now.
bool digestOf(const QString& path, QByteArray* digest, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    *digest = hash.result();
    *size = file.size();
    return true;
}

} // namespace

bool FileForm::copyFile(const QString& source, const QString& target, bool skipCheck)
{
    // Cleared first, so an early return cannot leave the answer of the copy before.
    copyFoundDiskFull_ = false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral("open file error: %1 <<%2>>").arg(in.errorString(), source));
        return false;
    }
    const QString temporary = temporaryPathFor(target);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MLOG(QStringLiteral("open file error: %1 <<%2>>").arg(out.errorString(), target));
        return false;
    }
    MLOG(source + QLatin1Char(' ') + target);

    const qint64 size = in.size();
    const QString title = tr("文件拷贝中");
    const QString text = tr("从 %1 到 %2").arg(source, target);
    showProgress(title, text, 0, float(size));
    // Lets the message appear before the loop starts. Taps are held back, so they cannot start
    // another action in the middle of the copy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 total = 0;
    bool ok = true;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    QByteArray block(int(kBlockBytes), Qt::Uninitialized);
    while (!in.atEnd()) {
        const qint64 read = in.read(block.data(), kBlockBytes);
        if (read < 1) {
            MLOG(QStringLiteral(" fread file ") + source + QStringLiteral("error:") + in.errorString());
            // A read that gives nothing is no error when the source is at its end; the size
            // comparison below still decides whether the copy is whole.
            ok = in.atEnd();
            break;
        }
        hash.addData(block.constData(), int(read));
        const qint64 written = out.write(block.constData(), read);
        if (written != read) {
            MLOG(QStringLiteral("fwrite error: fread=%1,fwrite=%2,error=%3")
                     .arg(read)
                     .arg(written)
                     .arg(out.errorString()));
            ok = false;
            break;
        }
        total += written;
        if (sinceProgress.elapsed() >= kProgressIntervalMs) {
            showProgress(title, text, float(total), float(size));
            sinceProgress.restart();
        }
    }
    // Writes are buffered, so a full disk may show up only here. flush() stands first in the
    // expression so that it runs even after the loop has failed.
    ok = out.flush() && ok;
    // Qt reports a write that found no space left as a resource error.
    copyFoundDiskFull_ = out.error() == QFileDevice::ResourceError;
    if (copyFoundDiskFull_)
        MLOG(QStringLiteral("disk full: %1 not copied to %2 (%3)").arg(source, target, out.errorString()));
    // Closed after the error has been read, because close() can reset it, and before the temporary
    // is opened again for the check.
    out.close();
    in.close();
    // The loop may have skipped the last blocks to keep its interval, so the final state is drawn
    // here.
    showProgress(title, text, float(total), float(size));
    // Only our own progress message is taken down: another requester's message stays up.
    if (Singleton<MsgForm>::instance()->ownerKey() == msgKey)
        closeMsg();

    // Catches a source that grew or shrank during the copy. A file of 10000 bytes must arrive as
    // 8192 + 1808.
    if (ok && total != size)
        ok = false;
    const QByteArray digest = hash.result();
    if (ok && !skipCheck) {
        // What reached the disk must be what was read.
        QByteArray copied;
        qint64 copiedSize = -1;
        ok = digestOf(temporary, &copied, &copiedSize) && copied == digest && copiedSize == size;
        if (!ok)
            MLOG(QStringLiteral("copy of %1 differs from its source").arg(source));
    }
    std::error_code error;
    if (ok) {
        // This rename replaces an existing target, which QFile::rename refuses to do.
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(),
                                error);
        if (error) {
            MLOG(QStringLiteral("rename %1 error: %2").arg(temporary, QString::fromStdString(error.message())));
            ok = false;
        }
    }
    if (!ok) {
        // Reached by a failed read, write, check or rename alike.
        if (QFile::exists(temporary) && !QFile::remove(temporary))
            MLOG(QStringLiteral("remove file Err:") + temporary);
        return false;
    }
    // Skipping the check also skips the digest file.
    if (skipCheck)
        return true;
    QFile digestFile(target + QStringLiteral(".md5"));
    // An MD5 digest is 16 bytes, so 32 hex characters. A failure is logged and the copy still
    // counts as done, since the target is already in place.
    if (!digestFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || digestFile.write(digest.toHex()) != 32)
        MLOG(QStringLiteral("wirte md5f error:") + digestFile.errorString());
    return true;
}
