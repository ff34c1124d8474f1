#include "core/SqliteUtil.h"

#include "core/LogLine.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QThread>

#include <exception>

namespace {

const QString kDefaultDatabase = QStringLiteral("merrow.db");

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
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, true);
        if (db.isOpen()) {
            // The thread's connection is already open: nothing failed, so nothing reads as a failure in the log.
            threadConnections().byName.insert(connectionName, db);
            return true;
        }
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    }
    threadConnections().byName.insert(connectionName, db);
    db.setDatabaseName(dbName);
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
    if (found != connections.end() && (found->isOpen() || found->open()))
        return *found;
    if (found == connections.end()) {
        const QString creatorName = connectionName_;
        createConnection(name, dbName_);
        connectionName_ = creatorName;
        found = connections.find(name);
        if (found != connections.end() && found->isOpen())
            return *found;
    }
    return {};
}

bool SqliteUtil::ExecuteSqlQuery(QString statement, QVariantList values)
{
    QMutexLocker locker(&databaseLock());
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
    QMutexLocker locker(&databaseLock());
    try {
        QSqlDatabase db = connectionOfThisThread();
        if (!db.isOpen())
            return false;
        qDebug() << statement;
        model->clear();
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
