// Fuzz target for a remote client's own SQL: the input is the statement's text, run as the listing and as the
// "SQL" command run it (the client's authorizer and budget) on a database with the application's schema and a few
// rows. Whatever it asks, it ends within its budget, its result stays within its row cap, and the tables and the
// application's own statements keep working afterwards.
#include "core/DatabaseSchema.h"
#include "core/SqliteUtil.h"
#include "remote/SqlAuthorizer.h"

#include <QCoreApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

struct Database {
    Database()
    {
        // The working folder is left alone: the replay names its inputs relative to it.
        database = std::make_unique<SqliteUtil>(folder.filePath(QStringLiteral("merrow.db")));
        updateDatabaseSchema(*database);
        for (int i = 0; i < 5; ++i)
            database->ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, ?)"),
                                      {QStringLiteral("m%1.mrv").arg(i), i});
        authorizer = std::make_unique<SqlAuthorizer>(database.get());
        budget.maxTime = std::chrono::milliseconds(200);
        budget.maxRows = 100;
        budget.maxBytes = 1 << 20;
    }
    int queueRows()
    {
        QSqlQueryModel model;
        database->ExecuteQueryModel(&model, QStringLiteral("SELECT count(*) FROM PrintQueue"));
        return model.rowCount() == 1 ? model.record(0).value(0).toInt() : -1;
    }

    QTemporaryDir folder;
    std::unique_ptr<SqliteUtil> database;
    std::unique_ptr<SqlAuthorizer> authorizer;
    StatementBudget budget;
};

Database& database()
{
    static int argc = 1;
    static char name[] = "fuzz_clientStatement";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Kept to the process's end: the connections it made belong to this thread and go with it.
    static Database* db = new Database;
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Database& db = database();
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    {
        QSqlQueryModel model;
        SqlAuthorizer::ClientScope client(*db.authorizer, SqlAuthorizer::Mode::ClientRead);
        db.database->ExecuteOutsideQuery(&model, statement, db.budget);
        if (model.rowCount() > db.budget.maxRows)
            __builtin_trap();
    }
    {
        SqlAuthorizer::ClientScope client(*db.authorizer, SqlAuthorizer::Mode::ClientWrite);
        db.database->ExecuteOutsideStatement(statement, db.budget);
    }
    // The schema is whole: the application's own statement still runs.
    if (db.queueRows() < 0)
        __builtin_trap();
    return 0;
}
