#include "core/DatabaseCheck.h"

#include "core/DamagedFiles.h"
#include "core/SqliteUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kCheckConnection = QStringLiteral("merrow start-up check");
// SQLite's files beside a database; they belong to it and go with it.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};
constexpr int kReportedFindings = 3;

// Whether the database holds either of the printer's tables. SQLite takes an empty file, or another program's
// database, as a sound one: made anew over it, the queue would know none of the models.
bool holdsPrinterTables(QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('PrintQueue', 'PrintHistory')")) &&
           query.next() && query.value(0).toInt() > 0;
}

// What is wrong with the database, or an empty text. Opened for writing, so that SQLite rolls back a journal
// that an interrupted write left (a sound file then).
QString databaseProblem(const QString& dbName)
{
    if (QFileInfo(dbName).size() == 0)
        return QCoreApplication::translate("DamagedFiles", "空文件");
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCheckConnection);
        db.setDatabaseName(dbName);
        if (!db.open()) {
            problem = openDamage(db.lastError().text());
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
                problem = query.lastError().text();
            } else {
                QStringList findings;
                while (query.next() && findings.size() < kReportedFindings)
                    findings << query.value(0).toString();
                if (findings != QStringList{QStringLiteral("ok")})
                    problem = QCoreApplication::translate("DamagedFiles", "快速检查：%1")
                                  .arg(findings.join(QStringLiteral("; ")));
            }
            query.finish();
            if (problem.isEmpty() && !holdsPrinterTables(db))
                problem = QCoreApplication::translate("DamagedFiles",
                                                      "不是打印机的数据库：既无 PrintQueue 也无 PrintHistory");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kCheckConnection);
    return problem;
}

// What keeps the database from being used where it stands although nothing shows it damaged, or an empty text: a
// folder in its place, or a file the printer has no right to read. Neither is moved (the operator's fix brings it
// back as it was); the printer runs without its queue and history until then.
QString unusableInPlace(const QString& dbName)
{
    if (QFileInfo(dbName).isDir())
        return folderInPlace();
    // Never waits: whatever stands there now, an open may not hang the start.
    const int fd = ::open(QFile::encodeName(dbName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    const int error = errno;
    if (error == EACCES || error == EPERM)
        return openDamage(QString::fromLocal8Bit(std::strerror(error)));
    return QString();
}

} // namespace

bool checkDatabaseAtStart(const QString& dbName)
{
    QMutexLocker locker(&databaseLock());
    const QFileInfo info(dbName);
    if (info.isSymLink() && !info.exists()) {
        // SQLite would make a new, empty database where the link points (or fail to): the link is kept aside, it
        // still tells where the database was, and a new one takes its place.
        keepDamagedFile(
            dbName, QCoreApplication::translate("DamagedFiles", "链接指向不存在的文件：%1").arg(info.symLinkTarget()));
        return false;
    }
    if (!info.exists())
        return true;
    if (!info.isFile() && !info.isDir()) {
        // A pipe, a device or a socket: opened, it would wait for a writer for ever (or read what is no database).
        // Moved aside like a damaged file, so a new database takes its place.
        keepDamagedFile(dbName, QCoreApplication::translate("DamagedFiles", "不是普通文件"));
        return false;
    }
    if (const QString problem = unusableInPlace(dbName); !problem.isEmpty()) {
        reportFileLeftInPlace(dbName, problem);
        return false;
    }
    const QString problem = databaseProblem(dbName);
    if (problem.isEmpty())
        return true;
    const QString keptAs = keepDamagedFile(dbName, problem);
    if (!keptAs.isEmpty())
        for (const char* side : kSideFiles) {
            const QString sideFile = dbName + QLatin1String(side);
            if (QFileInfo::exists(sideFile))
                QFile::rename(sideFile, keptAs + QLatin1String(side));
        }
    return false;
}
