#pragma once
// Access to the SQLite database "merrow.db": one statement at a time under one process-wide lock, outside values
// only ever as bound parameters. Qt allows a connection only in the thread that made it, so each thread that uses
// the database gets a connection of its own, named after the thread and removed when the thread ends. A connection
// opens the file its name means from the working folder of now, and follows that folder when it moves on.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <chrono>

class QSqlQueryModel;

// What one statement from outside (a remote client's own SQL) may take. It runs under the same lock as the
// application's statements, so it must end soon and give way: after `yieldAfter` it is stopped as soon as an
// application statement waits for the lock, and after `maxTime` in any case. Its values, columns, rows and bytes
// are capped so that its result cannot grow the process beyond a few megabytes.
struct StatementBudget {
    std::chrono::milliseconds maxTime{2000};
    std::chrono::milliseconds yieldAfter{20};
    int maxRows = 5000;
    qint64 maxBytes = 8 << 20;
    int maxValueBytes = 4096;
    int maxColumns = 64;
};

// How a statement from outside ended: it ran, it failed as SQL (syntax, missing table), or it was refused (not
// allowed on this connection, or over its budget).
enum class StatementOutcome { Ran, Failed, Refused };

class SqliteUtil {
public:
    explicit SqliteUtil(QString dbName = QStringLiteral("merrow.db"));
    SqliteUtil(const SqliteUtil&) = delete;
    SqliteUtil& operator=(const SqliteUtil&) = delete;

    // Finds or adds the named connection of the calling thread and opens it.
    bool createConnection(QString connectionName, QString dbName);
    // Runs one statement that returns no rows, each value bound to its placeholder in order; true when it ran.
    bool ExecuteSqlQuery(QString statement, QVariantList values = {});
    // Runs one query with its bound values and fills `model` with every row; true when it ran.
    bool ExecuteQueryModel(QSqlQueryModel* model, QString statement, QVariantList values = {});
    // The same for a statement from outside, held to `budget`; a refused query leaves `model` empty.
    StatementOutcome ExecuteOutsideQuery(QSqlQueryModel* model, const QString& statement,
                                         const StatementBudget& budget = {});
    StatementOutcome ExecuteOutsideStatement(const QString& statement, const StatementBudget& budget = {});

    QString connectionName() const { return connectionName_; }
    QString databaseName() const { return dbName_; }

    // The open connection of the calling thread, opened again when found closed; invalid when it cannot open.
    // Call it holding databaseLock().
    QSqlDatabase connectionOfThisThread();

private:
    QString connectionNameOfThisThread() const;

    QString dbName_;
    QString connectionName_;
};

// Closes the connections of the thread it was made in when it goes out of scope. A QThread's run() holds one:
// QThread::wait() returns before the thread's own thread_local objects are destroyed, so a thread joined just before
// the process exits would otherwise still be removing its connections while Qt's registry of them is destroyed.
class ThreadConnectionsRelease {
public:
    ThreadConnectionsRelease() = default;
    ~ThreadConnectionsRelease();
    ThreadConnectionsRelease(const ThreadConnectionsRelease&) = delete;
    ThreadConnectionsRelease& operator=(const ThreadConnectionsRelease&) = delete;
};

// The process-wide database lock: every statement of every SqliteUtil object, and their construction.
class QMutex;
QMutex& databaseLock();
