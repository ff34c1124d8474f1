#include "core/DamagedFiles.h"

#include "core/LogLine.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex reportsLock;
QList<DamagedFile>& reports()
{
    static QList<DamagedFile> list;
    return list;
}

// "<file>.unreadable", or the first free "<file>.unreadable-N": an earlier damaged copy is evidence too.
QString asideName(const QString& file)
{
    const QString base = file + QStringLiteral(".unreadable");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An earlier damaged copy holding exactly the file's bytes; empty when there is none.
QString identicalCopy(const QString& file)
{
    QFile original(file);
    if (!original.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray content = original.readAll();
    const QString base = file + QStringLiteral(".unreadable");
    QString name = base;
    for (int n = 2; QFileInfo(name).isFile(); ++n) {
        if (!QFileInfo(name).isSymLink() && contentOf(name) == content)
            return name;
        name = base + QLatin1Char('-') + QString::number(n);
    }
    return QString();
}

void report(const QString& file, const QString& keptAs, const QString& problem)
{
    if (keptAs.isEmpty())
        MLOG(QStringLiteral("%1 damaged (%2) and could not be kept aside; it is left in place and not written")
                 .arg(file, problem));
    else
        MLOG(QStringLiteral("%1 damaged (%2), kept as %3").arg(file, problem, keptAs));
    {
        QMutexLocker locker(&reportsLock);
        reports().append(DamagedFile{file, keptAs, problem});
    }
    emit DamagedFileNotices::instance().fileKeptAside();
}

} // namespace

QString keepDamagedFile(const QString& file, const QString& problem)
{
    // A folder where the file should be is no file of ours to move: it stays, and nothing can be written there.
    const QString aside = asideName(file);
    const QString keptAs = !QFileInfo(file).isDir() && QFile::rename(file, aside) ? aside : QString();
    report(file, keptAs, problem);
    return keptAs;
}

QString keepDamagedCopy(const QString& file, const QString& problem)
{
    // A file left in place is found again at every start: the copy kept of the same bytes before still holds them.
    if (const QString kept = identicalCopy(file); !kept.isEmpty()) {
        report(file, kept, problem);
        return kept;
    }
    const QString aside = asideName(file);
    QString keptAs;
    if (QFile::copy(file, aside)) {
        // The copy may hold what the original kept to its owner (the mail account's password).
        QFile::setPermissions(aside, QFile::permissions(file));
        keptAs = aside;
    }
    report(file, keptAs, problem);
    return keptAs;
}

QString jsonDamage(const QByteArray& content, const QJsonParseError& error)
{
    if (content.trimmed().isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("not valid JSON: %1 at byte %2 of %3")
        .arg(error.errorString())
        .arg(error.offset)
        .arg(content.size());
}

QList<DamagedFile> takeDamagedFiles()
{
    QMutexLocker locker(&reportsLock);
    QList<DamagedFile> taken;
    taken.swap(reports());
    return taken;
}

DamagedFileNotices& DamagedFileNotices::instance()
{
    static DamagedFileNotices notices;
    return notices;
}
