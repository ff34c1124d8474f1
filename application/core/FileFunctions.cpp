#include "core/FileFunctions.h"

#include "core/LogLine.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace {

constexpr double kBytesPerGiB = 1073741824.0;

// The working folder and every folder above it hold the whole installation: never removed as "empty parents".
bool isWorkingFolderOrAbove(const QString& absolutePath)
{
    const QString cwd = QDir::currentPath();
    const QString folder = QDir::cleanPath(absolutePath);
    if (folder == cwd || folder == QDir::rootPath())
        return true;
    return cwd.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Removes the folder, then its parents while they are empty (the way a path of folders is taken down).
bool removeFolderAndEmptyParents(const QString& absolutePath)
{
    QDir root = QDir::root();
    QString folder = QDir::cleanPath(absolutePath);
    if (isWorkingFolderOrAbove(folder) || !root.rmdir(folder))
        return false;
    for (QString parent = QFileInfo(folder).path(); !isWorkingFolderOrAbove(parent);
         parent = QFileInfo(parent).path()) {
        if (!root.rmdir(parent))
            break;
    }
    return true;
}

} // namespace

bool removeDirRecursive(QString path)
{
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    QDir dir(path);
    if (!dir.exists())
        return true;
    // Hidden and system entries are not listed, so a folder that holds one is not removed.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removeDirRecursive(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    return removeFolderAndEmptyParents(dir.absolutePath());
}

double GetDiskSpace(QString drive, double* totalGiB, double* freeGiB)
{
    QStorageInfo storage(drive);
    if (drive.isEmpty() || !QFileInfo::exists(drive) || !storage.isValid() || !storage.isReady()) {
        MLOG(QStringLiteral("ERROR: Call to GetDiskFreeSpaceEx() failed."));
        return 0;
    }
    storage.refresh();
    if (totalGiB)
        *totalGiB = static_cast<double>(storage.bytesTotal()) / kBytesPerGiB;
    if (freeGiB)
        *freeGiB = static_cast<double>(storage.bytesFree()) / kBytesPerGiB;
    return static_cast<double>(storage.bytesAvailable()) / kBytesPerGiB;
}

bool isDiskFullError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}
