#include "core/SqliteUtil.h"

#include "core/LogLine.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <exception>

namespace {

const QString kDefaultDatabase = QStringLiteral("merrow.db");

// The database file a name means now: a relative name is taken from the present working folder.
QString fileNow(const QString& dbName)
{
    return QFileInfo(dbName).absoluteFilePath();
}

// The connections this thread opened. When the thread ends they are closed and taken out of Qt's registry, so a
// later thread never inherits a connection that belonged to another.
struct ThreadConnections {
    QHash<QString, QSqlDatabase> byName;

    ~ThreadConnections() { closeAll(); }

    void closeAll()
    {
        QMutexLocker locker(&databaseLock());
        const QStringList names = byName.keys();
        for (const QString& name : names) {
            byName[name].close();
            byName.remove(name);
            QSqlDatabase::removeDatabase(name);
        }
    }
};

ThreadConnections& threadConnections()
{
    thread_local ThreadConnections connections;
    return connections;
}

// Threads waiting for databaseLock() just now: a statement from outside that has had its share gives way to them.
std::atomic<int> lockWaiters{0};

// Holds databaseLock() for one statement; while it waits for the lock it counts among the waiters.
class StatementLock {
public:
    StatementLock()
    {
        ++lockWaiters;
        databaseLock().lock();
        --lockWaiters;
    }
    ~StatementLock() { databaseLock().unlock(); }
    StatementLock(const StatementLock&) = delete;
    StatementLock& operator=(const StatementLock&) = delete;
};

sqlite3* sqliteHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.isOpen() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

// While it lives, the connection runs a statement from outside within its budget: smaller limits for values and
// columns, and a progress handler that stops the statement once it has run too long, or has had its share while
// an application statement waits for the lock. Everything is put back when it ends.
class OutsideStatementGuard {
public:
    OutsideStatementGuard(sqlite3* db, const StatementBudget& budget)
        : db_(db), budget_(budget), start_(std::chrono::steady_clock::now())
    {
        if (!db_)
            return;
        oldLength_ = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, budget_.maxValueBytes);
        oldColumns_ = sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, budget_.maxColumns);
        sqlite3_progress_handler(db_, kProgressSteps, &OutsideStatementGuard::progress, this);
    }
    ~OutsideStatementGuard()
    {
        if (!db_)
            return;
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, oldLength_);
        sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, oldColumns_);
    }
    OutsideStatementGuard(const OutsideStatementGuard&) = delete;
    OutsideStatementGuard& operator=(const OutsideStatementGuard&) = delete;

    bool guarding() const { return db_ != nullptr; }
    // Why the progress handler stopped the statement; empty while it has not.
    QString stopReason() const { return stopReason_; }

private:
    static constexpr int kProgressSteps = 1000;

    static int progress(void* self) { return static_cast<OutsideStatementGuard*>(self)->shouldStop() ? 1 : 0; }

    bool shouldStop()
    {
        const auto ran = std::chrono::steady_clock::now() - start_;
        if (ran > budget_.maxTime)
            stopReason_ = QStringLiteral("ran longer than %1 ms").arg(budget_.maxTime.count());
        else if (ran > budget_.yieldAfter && lockWaiters.load() > 0)
            stopReason_ = QStringLiteral("the application waits for the database");
        return !stopReason_.isEmpty();
    }

    sqlite3* db_;
    const StatementBudget budget_;
    const std::chrono::steady_clock::time_point start_;
    int oldLength_ = 0;
    int oldColumns_ = 0;
    QString stopReason_;
};

// Why SQLite itself refused a statement from outside: its authorizer denied it, or a value grew over the limit.
QString refusalOf(const QSqlError& error)
{
    if (error.nativeErrorCode() == QString::number(SQLITE_AUTH))
        return QStringLiteral("not allowed");
    if (error.nativeErrorCode() == QString::number(SQLITE_TOOBIG))
        return QStringLiteral("a value over its size limit");
    return {};
}

qint64 bytesOfRow(const QSqlRecord& row)
{
    qint64 bytes = 0;
    for (int column = 0; column < row.count(); ++column) {
        const QVariant value = row.value(column);
        bytes += 32;
        if (value.type() == QVariant::String)
            bytes += qint64(value.toString().size()) * 2;
        else if (value.type() == QVariant::ByteArray)
            bytes += value.toByteArray().size();
    }
    return bytes;
}

StatementOutcome refused(const QString& statement, const QString& reason)
{
    MLOG(QStringLiteral("client statement refused (%1): %2").arg(reason, statement.left(200)));
    return StatementOutcome::Refused;
}

} // namespace

ThreadConnectionsRelease::~ThreadConnectionsRelease()
{
    threadConnections().closeAll();
}

QMutex& databaseLock()
{
    static QMutex lock;
    return lock;
}

SqliteUtil::SqliteUtil(QString dbName) : dbName_(std::move(dbName))
{
    QMutexLocker locker(&databaseLock());
    createConnection(connectionNameOfThisThread(), dbName_);
    MLOG(QStringLiteral("create sqliteutil \n"));
}

QString SqliteUtil::connectionNameOfThisThread() const
{
    // The thread's address in "%p" form; a database other than the default one is told apart by its file name.
    QString name = QString::asprintf("%p", static_cast<void*>(QThread::currentThread()));
    if (dbName_ != kDefaultDatabase)
        name += QLatin1Char(' ') + dbName_;
    return name;
}

bool SqliteUtil::createConnection(QString connectionName, QString dbName)
{
    connectionName_ = connectionName;
    const QString file = fileNow(dbName);
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen() && db.databaseName() == file) {
            // The thread's connection is already open: nothing failed, so nothing reads as a failure in the log.
            threadConnections().byName.insert(connectionName, db);
            return true;
        }
        db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    }
    threadConnections().byName.insert(connectionName, db);
    db.setDatabaseName(file);
    if (db.open()) {
        MLOG(QStringLiteral("open database=%1 first success!").arg(connectionName));
        return true;
    }
    qDebug() << "Open database failed!";
    return false;
}

QSqlDatabase SqliteUtil::connectionOfThisThread()
{
    const QString name = connectionNameOfThisThread();
    auto& connections = threadConnections().byName;
    auto found = connections.find(name);
    if (found != connections.end()) {
        // A connection stays with the file it opened; the name means the file it names from the working folder of
        // now. Once they differ (the working folder moved on), the old file is let go and the present one opened.
        if (const QString file = fileNow(dbName_); found->databaseName() != file) {
            found->close();
            found->setDatabaseName(file);
        }
        if (found->isOpen() || found->open())
            return *found;
        return {};
    }
    const QString creatorName = connectionName_;
    createConnection(name, dbName_);
    connectionName_ = creatorName;
    found = connections.find(name);
    if (found != connections.end() && found->isOpen())
        return *found;
    return {};
}

bool SqliteUtil::ExecuteSqlQuery(QString statement, QVariantList values)
{
    StatementLock locker;
    try {
        QSqlDatabase db = connectionOfThisThread();
        if (!db.isOpen())
            return false;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ran = query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ran = ran && query.exec();
        query.clear();
        query.finish();
        return ran;
    } catch (const std::exception& error) {
        MLOG(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool SqliteUtil::ExecuteQueryModel(QSqlQueryModel* model, QString statement, QVariantList values)
{
    if (!model)
        return false;
    StatementLock locker;
    try {
        // Emptied first: a model that never had a query takes itself for one with rows still to fetch.
        model->clear();
        QSqlDatabase db = connectionOfThisThread();
        if (!db.isOpen())
            return false;
        qDebug() << logExcerpt(statement);
        QSqlQuery query(db);
        bool ran = query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ran = ran && query.exec();
        model->setQuery(query);
        while (model->canFetchMore())
            model->fetchMore();
        return ran;
    } catch (const std::exception& error) {
        MLOG(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

StatementOutcome SqliteUtil::ExecuteOutsideQuery(QSqlQueryModel* model, const QString& statement,
                                                 const StatementBudget& budget)
{
    if (!model)
        return StatementOutcome::Failed;
    StatementLock locker;
    QSqlDatabase db = connectionOfThisThread();
    if (!db.isOpen())
        return StatementOutcome::Failed;
    model->clear();
    OutsideStatementGuard guard(sqliteHandle(db), budget);
    if (!guard.guarding())
        return refused(statement, QStringLiteral("no budget can be kept on this connection"));
    QString overBudget;
    bool ran = false;
    {
        QSqlQuery query(db);
        ran = query.prepare(statement) && query.exec();
        if (!ran)
            overBudget = refusalOf(query.lastError());
        else
            model->setQuery(query);
    }
    // The rows come in batches; each batch is counted before the next is fetched.
    qint64 bytes = 0;
    int counted = 0;
    while (ran && overBudget.isEmpty()) {
        for (; counted < model->rowCount() && bytes <= budget.maxBytes; ++counted)
            bytes += bytesOfRow(model->record(counted));
        if (model->rowCount() > budget.maxRows)
            overBudget = QStringLiteral("more than %1 rows").arg(budget.maxRows);
        else if (bytes > budget.maxBytes)
            overBudget = QStringLiteral("more than %1 bytes").arg(budget.maxBytes);
        else if (!model->canFetchMore())
            break;
        else
            model->fetchMore();
    }
    if (overBudget.isEmpty())
        overBudget = guard.stopReason();
    if (overBudget.isEmpty() && ran)
        overBudget = refusalOf(model->lastError());
    if (!overBudget.isEmpty()) {
        model->clear();
        return refused(statement, overBudget);
    }
    return ran && !model->lastError().isValid() ? StatementOutcome::Ran : StatementOutcome::Failed;
}

StatementOutcome SqliteUtil::ExecuteOutsideStatement(const QString& statement, const StatementBudget& budget)
{
    StatementLock locker;
    QSqlDatabase db = connectionOfThisThread();
    if (!db.isOpen())
        return StatementOutcome::Failed;
    OutsideStatementGuard guard(sqliteHandle(db), budget);
    if (!guard.guarding())
        return refused(statement, QStringLiteral("no budget can be kept on this connection"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ran = query.prepare(statement) && query.exec();
    const QString refusal = ran ? QString() : refusalOf(query.lastError());
    query.finish();
    if (!refusal.isEmpty())
        return refused(statement, refusal);
    if (!guard.stopReason().isEmpty())
        return refused(statement, guard.stopReason());
    return ran ? StatementOutcome::Ran : StatementOutcome::Failed;
}
