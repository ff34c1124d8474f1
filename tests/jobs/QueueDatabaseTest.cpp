// The print queue lives as long as the process, the working folder need not: a queue kept while the application is
// started again in another folder (as the whole-machine cases do, one after another in one process) stores in the
// database of the folder it works in now, on the caller's thread and on its writer thread alike, and the writer's
// connection ends with the queue.
#include "core/DatabaseSchema.h"
#include "core/SqliteUtil.h"
#include "jobs/PrintQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

// The status of the model's row as the folder's own database file holds it, read through a connection of its own;
// "none" without a row.
QString statusInFile(const QString& file, const QString& model)
{
    QString status = QStringLiteral("none");
    {
        QMutexLocker lock(&databaseLock());
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(file);
        if (check.open()) {
            QSqlQuery query(check);
            query.prepare(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = ?"));
            query.addBindValue(model);
            if (query.exec() && query.next())
                status = query.value(0).toString();
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return status;
}

TEST(QueueDatabaseTest, AQueueKeptAcrossTwoWorkingFoldersStoresInTheDatabaseOfTheFolderItWorksInNow)
{
    const QString previous = QDir::currentPath();
    std::unique_ptr<PrintQueue> queue;
    QString callersConnection;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // The earlier folder is gone with its database, as a finished run's temporary folder is.
        QTemporaryDir folder;
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        // Made in the first folder, kept for the second.
        if (!queue)
            queue = std::make_unique<PrintQueue>();
        SqliteUtil database;
        callersConnection = database.connectionName();
        updateDatabaseSchema(database);
        ASSERT_TRUE(database.ExecuteSqlQuery(
            QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('done.mrv', 1, -1), "
                           "('next.mrv', 0, -1)")));

        // Again on the writer thread, then a row moved on the caller's thread.
        queue->reprintInBackground(QStringLiteral("done.mrv"));
        queue->waitForBackgroundWrites();
        queue->setModelId(QStringLiteral("next.mrv"), QueueStatus::kWaiting);

        const QString file = QDir(folder.path()).filePath(QStringLiteral("merrow.db"));
        EXPECT_EQ(statusInFile(file, QStringLiteral("done.mrv")), QStringLiteral("0"));
        EXPECT_EQ(queue->firstModelName(), QStringLiteral("next.mrv"));
        EXPECT_EQ(queue->rowOf(QStringLiteral("done.mrv")).value(QStringLiteral("ID")).toInt(), -2);
        ASSERT_TRUE(QDir::setCurrent(previous));
    }
    queue.reset();
    // Only the caller's own connection is left: the writer's closed with its thread.
    EXPECT_EQ(QSqlDatabase::connectionNames(), QStringList{callersConnection});
}

} // namespace
