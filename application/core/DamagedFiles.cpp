#include "core/DamagedFiles.h"

#include "core/LogLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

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

void report(const QString& file, const QString& keptAs, const QString& problem, bool restUsed = false)
{
    if (keptAs.isEmpty())
        MLOG(QStringLiteral("%1 damaged (%2) and could not be kept aside; it is left in place and not written")
                 .arg(file, problem));
    else
        MLOG(QStringLiteral("%1 damaged (%2), kept as %3").arg(file, problem, keptAs));
    {
        QMutexLocker locker(&reportsLock);
        reports().append(DamagedFile{file, keptAs, problem, restUsed});
    }
    emit DamagedFileNotices::instance().fileKeptAside();
}

// What the parser found, in the operator's language: Qt's own words for it are English.
QString parseErrorText(const QJsonParseError& error)
{
    switch (error.error) {
    case QJsonParseError::UnterminatedObject: return QCoreApplication::translate("DamagedFiles", "对象未结束");
    case QJsonParseError::MissingNameSeparator: return QCoreApplication::translate("DamagedFiles", "缺少名称分隔符");
    case QJsonParseError::UnterminatedArray: return QCoreApplication::translate("DamagedFiles", "数组未结束");
    case QJsonParseError::MissingValueSeparator: return QCoreApplication::translate("DamagedFiles", "缺少值分隔符");
    case QJsonParseError::IllegalValue: return QCoreApplication::translate("DamagedFiles", "非法值");
    case QJsonParseError::TerminationByNumber: return QCoreApplication::translate("DamagedFiles", "以数字结束");
    case QJsonParseError::IllegalNumber: return QCoreApplication::translate("DamagedFiles", "非法数字");
    case QJsonParseError::IllegalEscapeSequence: return QCoreApplication::translate("DamagedFiles", "非法转义序列");
    case QJsonParseError::IllegalUTF8String: return QCoreApplication::translate("DamagedFiles", "非法 UTF-8 字符串");
    case QJsonParseError::UnterminatedString: return QCoreApplication::translate("DamagedFiles", "字符串未结束");
    case QJsonParseError::MissingObject: return QCoreApplication::translate("DamagedFiles", "逗号后缺少对象");
    case QJsonParseError::DeepNesting: return QCoreApplication::translate("DamagedFiles", "嵌套过深");
    case QJsonParseError::DocumentTooLarge: return QCoreApplication::translate("DamagedFiles", "文档过大");
    case QJsonParseError::GarbageAtEnd: return QCoreApplication::translate("DamagedFiles", "文档末尾有多余内容");
    default: return error.errorString();
    }
}

} // namespace

QString keepDamagedFile(const QString& file, const QString& problem)
{
    // A folder where the file should be is no file of ours to move: it stays, and nothing can be written there.
    const QString aside = asideName(file);
    const QFileInfo info(file);
    // A link is moved as a link, also one that points nowhere (which QFile takes for no file at all).
    const bool moved = info.isSymLink()
                           ? std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0
                           : !info.isDir() && QFile::rename(file, aside);
    const QString keptAs = moved ? aside : QString();
    report(file, keptAs, problem);
    return keptAs;
}

void reportFileLeftInPlace(const QString& file, const QString& problem)
{
    MLOG(QStringLiteral("%1 cannot be used (%2); it is left in place and not written").arg(file, problem));
    {
        QMutexLocker locker(&reportsLock);
        reports().append(DamagedFile{file, QString(), problem});
    }
    emit DamagedFileNotices::instance().fileKeptAside();
}

QString keepDamagedCopy(const QString& file, const QString& problem)
{
    // A file left in place is found again at every start: the copy kept of the same bytes before still holds them.
    if (const QString kept = identicalCopy(file); !kept.isEmpty()) {
        report(file, kept, problem, true);
        return kept;
    }
    const QString aside = asideName(file);
    QString keptAs;
    if (QFile::copy(file, aside)) {
        // The copy may hold what the original kept to its owner (the mail account's password).
        QFile::setPermissions(aside, QFile::permissions(file));
        keptAs = aside;
    }
    report(file, keptAs, problem, true);
    return keptAs;
}

QString jsonDamage(const QByteArray& content, const QJsonParseError& error)
{
    if (content.trimmed().isEmpty())
        return QCoreApplication::translate("DamagedFiles", "文件为空");
    if (content.count('\0') == content.size())
        return zeroBytesDamage(content.size());
    return QCoreApplication::translate("DamagedFiles", "不是有效的 JSON：%1（第 %2 字节，共 %3 字节）")
        .arg(parseErrorText(error))
        .arg(error.offset)
        .arg(content.size());
}

QString zeroBytesDamage(qint64 size)
{
    return QCoreApplication::translate("DamagedFiles", "全是零字节（共 %1 字节）").arg(size);
}

QString oversizeDamage(const QString& file, qint64 size)
{
    // Only the start is read: a file of gigabytes would not fit in memory, and the start says what it is.
    QFile opened(file);
    const QByteArray start = opened.open(QIODevice::ReadOnly) ? opened.read(1 << 16) : QByteArray();
    if (!start.isEmpty() && start.count('\0') == start.size())
        return zeroBytesDamage(size);
    return QCoreApplication::translate("DamagedFiles", "文件过大（%1 字节），不是打印机的设置文件").arg(size);
}

QString openDamage(const QString& reason)
{
    return QCoreApplication::translate("DamagedFiles", "无法打开：%1").arg(reason);
}

QString folderInPlace()
{
    return QCoreApplication::translate("DamagedFiles", "是一个文件夹，不是文件");
}

QString notAnObjectDamage()
{
    return QCoreApplication::translate("DamagedFiles", "是 JSON 数组，不是对象");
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
