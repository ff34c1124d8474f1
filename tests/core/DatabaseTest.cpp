// The database: schema creation and its idempotent extension, old databases brought up to date, values bound and
// never formatted into statements, whole result sets, and a connection per thread.
#include "WorkFolderFixture.h"

#include "core/DatabaseSchema.h"
#include "core/SqliteUtil.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <QMutex>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Runs SqliteUtil against a database file under the fixture's folder, with each case making its
// own object and most of them calling updateDatabaseSchema first. The helpers flatten a table's
// layout or a query's first row into a QStringList, so one comparison covers every value and its
// position. The thread cases count Qt's registered connections before, during or after a worker's
// life. The last two cases run statements under a StatementBudget and check both the outcome and
// what is left in the tables afterwards.
class DatabaseTest : public WorkFolderFixture {
protected:
    // "name|type|notnull|default|pk" per column, as the table_info pragma gives them.
    QStringList columns(SqliteUtil& db, const QString& table)
    {
        QSqlQueryModel model;
        EXPECT_TRUE(db.ExecuteQueryModel(&model, QStringLiteral("PRAGMA table_info(%1)").arg(table)));
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            QSqlRecord r = model.record(row);
            // The multi-argument arg() fills all five places in one pass, so a value that itself
            // held "%1" would not be filled again.
            result << QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                               r.value(4).toString(), r.value(5).toString());
        }
        return result;
    }
    // The first row as texts, "<null>" for NULL.
    QStringList row(SqliteUtil& db, const QString& statement, const QVariantList& values = {})
    {
        QSqlQueryModel model;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a list cannot do.
        EXPECT_TRUE(db.ExecuteQueryModel(&model, statement, values));
        QStringList result;
        // No row gives an empty list, which then fails the caller's comparison instead of reading
        // a record that is not there.
        if (model.rowCount() > 0)
            for (int column = 0; column < model.columnCount(); ++column) {
                // NULL and an empty text both turn into an empty QString, so NULL is told apart
                // before the conversion.
                QVariant value = model.record(0).value(column);
                result << (value.isNull() ? QStringLiteral("<null>") : value.toString());
            }
        return result;
    }
};

const QStringList kHistoryColumns = {"id|INTEGER|0||1",
                                     "StartTime|datetime|0||0",
                                     "EndTime|datetime|0||0",
                                     "ModelName|vchar(128)|0||0",
                                     "SupWax|REAL|1||0",
                                     "StrWax|REAL|1||0",
                                     "PrintLayer|INTEGER|1||0",
                                     "SumLayer|INTEGER|1||0",
                                     "StrWaxSn|vchar(128)|0||0",
                                     "SupWaxSn|vchar(128)|0||0",
                                     "Upload|INTEGER|0||0",
                                     "PrintMode|vchar(128)|0|'vod'|0",
                                     "Volume|vchar(32)|0|'0x0x0'|0",
                                     "modelMaterialName|vchar(128)|0||0",
                                     "Icon|vchar(64)|0|'0x0x0'|0",
                                     "ReplacedLayers|vchar(128)|0|''|0"};
// ModelName is the primary key, so the cases insert distinct names. status is the only NOT NULL
// column and has no default, so every insert must give it. ID is an ordinary nullable column here,
// not the key.
const QStringList kQueueColumns = {"ModelName|vchar(128)|0||1", "createtime|datetime|0||0",
                                   "status|INTEGER|1||0",       "PrintLayer|INTEGER|0||0",
                                   "SumLayer|INTEGER|0||0",     "StartTime|datetime|0||0",
                                   "EndTime|datetime|0||0",     "Volume|vchar(32)|0||0",
                                   "PrintMode|vchar(128)|0||0", "SupWax|REAL|0||0",
                                   "StrWax|REAL|0||0",          "modelMaterialName|vchar(128)|0||0",
                                   "printTime|INTEGER|0||0",    "ID|INTEGER|0||0"};

TEST_F(DatabaseTest, SchemaIsCreatedAndExtendingItAgainChangesNothing)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    EXPECT_EQ(columns(db, QStringLiteral("PrintHistory")), kHistoryColumns);
    EXPECT_EQ(columns(db, QStringLiteral("PrintQueue")), kQueueColumns);
    // The row goes in between the two schema updates: a second update that dropped and recreated
    // the table would still pass the column comparisons, but not the count of 1 below.
    ASSERT_TRUE(db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES (?, ?)"),
                                   {QStringLiteral("a.mrv"), 0}));
    updateDatabaseSchema(db);
    EXPECT_EQ(columns(db, QStringLiteral("PrintHistory")), kHistoryColumns);
    EXPECT_EQ(columns(db, QStringLiteral("PrintQueue")), kQueueColumns);
    EXPECT_EQ(row(db, QStringLiteral("SELECT count(*) FROM PrintQueue")), QStringList{"1"});
}

// A second object on the same database and thread takes the thread's open connection: nothing failed, and the
// log says nothing that reads as a failure.
TEST_F(DatabaseTest, ASecondObjectOnAnOpenConnectionLogsNoFailure)
{
    // Static because a message handler is a plain function pointer: the lambda may capture nothing
    // and can reach only objects of static storage. It outlives the test, hence the clear() before
    // use.
    static QStringList logged;
    logged.clear();
    SqliteUtil first(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(first);
    // Installed only after the first object has opened the database and built the schema, so the
    // list holds nothing from that work.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    {
        // The inner block ends this object while the handler is still in place, so messages from
        // its destructor are caught as well.
        SqliteUtil second(path(QStringLiteral("merrow.db")));
        EXPECT_TRUE(second.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES (?, ?)"),
                                           {QStringLiteral("b.mrv"), 0}));
    }
    qInstallMessageHandler(previous);
    // The first object must still work after the second is gone, so the second's destructor may
    // not close the connection they share.
    EXPECT_EQ(row(first, QStringLiteral("SELECT count(*) FROM PrintQueue")), QStringList{"1"});
    // Only the one phrase is looked for; other messages may be logged without failing the test,
    // and all of them are printed if it does fail.
    EXPECT_TRUE(logged.filter(QStringLiteral("not first success")).isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(DatabaseTest, AnOldHistoryTableGetsTheNewColumnsWithTheirDefaultsInExistingRows)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    // The table is made by hand with eleven columns before any schema update, so the update has to
    // extend an existing table rather than create one.
    ASSERT_TRUE(db.ExecuteSqlQuery(QStringLiteral(
        "CREATE TABLE PrintHistory (id INTEGER PRIMARY KEY AUTOINCREMENT, StartTime datetime, EndTime datetime, "
        "ModelName vchar(128), SupWax REAL not null, StrWax REAL not null, PrintLayer integer not null, "
        "SumLayer integer not null, StrWaxSn vchar(128), SupWaxSn vchar(128), Upload INTEGER)")));
    // The row must exist before the update, since the test is about what the added columns read as
    // in old rows.
    ASSERT_TRUE(db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintHistory (ModelName, SupWax, StrWax, PrintLayer, "
                                                  "SumLayer) VALUES (?, ?, ?, ?, ?)"),
                                   {QStringLiteral("old.mrv"), 1.5, 2.5, 10, 20}));
    updateDatabaseSchema(db);
    // modelMaterialName is added without a default, so it reads NULL, while the other three added
    // columns selected here read their defaults. The old ModelName shows that the table was
    // extended, not replaced.
    EXPECT_EQ(row(db, QStringLiteral("SELECT ModelName, PrintMode, Volume, modelMaterialName, Icon FROM PrintHistory")),
              (QStringList{"old.mrv", "vod", "0x0x0", "<null>", "0x0x0"}));
}

TEST_F(DatabaseTest, OutsideTextsAreStoredExactlyAndTouchNoOtherRow)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    // Both kinds of quote, semicolons, a text that reads as SQL and non-ASCII characters: each
    // would change or break a statement, or get lost, if it were pasted in or converted wrongly.
    const QStringList names = {QStringLiteral("plain.mrv"),        QStringLiteral("a\"b.mrv"),
                               QStringLiteral("it's.mrv"),         QStringLiteral("x'); DROP TABLE PrintQueue; --.mrv"),
                               QStringLiteral("semi;colon\".mrv"), QStringLiteral("模型.mrv")};
    for (const QString& name : names)
        ASSERT_TRUE(
            db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES (?, 0)"), {name}));
    // Updates by the name that reads as SQL; in the loop below only that row may show 1, the other
    // five still 0.
    ASSERT_TRUE(db.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET status = 1 WHERE ModelName = ?"), {names[3]}));
    for (const QString& name : names) {
        EXPECT_EQ(row(db, QStringLiteral("SELECT ModelName, status FROM PrintQueue WHERE ModelName = ?"), {name}),
                  (QStringList{name, name == names[3] ? "1" : "0"}));
    }
    // Six names, six rows: nothing was lost, doubled or dropped.
    EXPECT_EQ(row(db, QStringLiteral("SELECT count(*) FROM PrintQueue")), QStringList{QString::number(names.size())});
}

TEST_F(DatabaseTest, AQueryModelHoldsEveryRowOnReturn)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    // QSqlQueryModel fetches in batches of about 256 rows when the driver, like SQLite's, does not
    // report a result's size. 300 rows need a second batch, so a single fetch would leave
    // rowCount() short.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(
            db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, ?)"),
                               {QStringLiteral("m%1.mrv").arg(i), i}));
    QSqlQueryModel model;
    ASSERT_TRUE(
        db.ExecuteQueryModel(&model, QStringLiteral("SELECT * FROM PrintQueue WHERE status = ? ORDER BY ID"), {0}));
    EXPECT_EQ(model.rowCount(), 300);
    // Nothing may be left to fetch later, because a later fetch would run on the connection after
    // the call has returned.
    EXPECT_FALSE(model.canFetchMore());
}

TEST_F(DatabaseTest, EachThreadUsesAConnectionOfItsOwnThatEndsWithTheThread)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    // Counted after the schema update, so this thread's own connection is already included.
    const int connectionsBefore = QSqlDatabase::connectionNames().size();
    bool ranInThread = false;
    int connectionsDuring = 0;
    std::thread worker([&] {
        ranInThread = db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES (?, 2)"),
                                         {QStringLiteral("from-thread.mrv")});
        // Read inside the worker while its connection is still open; after the join it would be
        // gone. Both results are plain variables, which is enough because the test reads them only
        // after join().
        connectionsDuring = QSqlDatabase::connectionNames().size();
    });
    // join() on a std::thread returns only after the thread's thread_local objects are destroyed,
    // so the count below needs no further waiting.
    worker.join();
    EXPECT_TRUE(ranInThread);
    EXPECT_EQ(connectionsDuring, connectionsBefore + 1);
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), connectionsBefore);
    // Read through this thread's connection: the worker's connection was separate, but it wrote to
    // the same database.
    EXPECT_EQ(row(db, QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = ?"),
                  {QStringLiteral("from-thread.mrv")}),
              QStringList{"2"});
}

// A QThread's wait() returns before that thread's thread_local objects are destroyed. Here one of them holds
// the thread at its end until the test has looked: the connection must already be gone when wait() returns, or a
// server, print or service thread joined just before the process exits removes it from a destroyed registry.
TEST_F(DatabaseTest, AQThreadsConnectionIsGoneWhenItsWaitReturns)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    const int connectionsBefore = QSqlDatabase::connectionNames().size();

    // The handshake between the test and the ending thread, with both flags guarded by the mutex.
    // The test sets open once it has counted the connections; the thread sets passed when it has
    // finished waiting.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool passed = false;
    } gate;
    struct HeldAtExit {
        Gate* gate = nullptr;
        ~HeldAtExit()
        {
            // A thread that never got as far as setting the pointer ends without waiting.
            if (!gate)
                return;
            std::unique_lock<std::mutex> lock(gate->mutex);
            // The predicate also covers a gate opened before the wait began, and the one-minute
            // limit keeps a failing run from hanging.
            gate->changed.wait_for(lock, std::chrono::minutes(1), [this] { return gate->open; });
            gate->passed = true;
            // Notified with the lock still held, so the test cannot wake, return and destroy the
            // gate before this call is done.
            gate->changed.notify_all();
        }
    };
    class Worker : public QThread {
    public:
        Worker(SqliteUtil& db, Gate& gate) : db_(db), gate_(gate) {}
        bool ran = false;

    protected:
        void run() override
        {
            // A local of run(), so it is destroyed as run() returns, before wait() can return;
            // thread_local objects go only later.
            const ThreadConnectionsRelease connections;
            ran = db_.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES (?, 2)"),
                                      {QStringLiteral("from-qthread.mrv")});
            // Created after the query on purpose. A thread's thread_local objects are destroyed in
            // reverse order of construction, so this one goes first and holds up any that the
            // query created. A connection left to those would still be registered when the test
            // counts.
            thread_local HeldAtExit held;
            held.gate = &gate_;
        }

    private:
        SqliteUtil& db_;
        Gate& gate_;
    } worker(db, gate);

    worker.start();
    ASSERT_TRUE(worker.wait(60000));
    // Taken while the thread is still held at its end, and only compared after it has been let go,
    // so a mismatch does not leave it waiting.
    const int connectionsAfterWait = QSqlDatabase::connectionNames().size();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
        // The gate lives on this stack frame, so the test waits until the thread's destructor has
        // finished with it.
        gate.changed.wait_for(lock, std::chrono::minutes(1), [&] { return gate.passed; });
    }
    EXPECT_TRUE(worker.ran);
    EXPECT_EQ(connectionsAfterWait, connectionsBefore);
}

TEST_F(DatabaseTest, ADatabaseThatCannotOpenMakesEveryOperationFail)
{
    // SQLite creates a missing database file but not a missing folder, so the open fails.
    SqliteUtil db(path(QStringLiteral("missing-folder/merrow.db")));
    EXPECT_FALSE(db.ExecuteSqlQuery(QStringLiteral("CREATE TABLE t (a)")));
    QSqlQueryModel model;
    EXPECT_FALSE(db.ExecuteQueryModel(&model, QStringLiteral("SELECT 1")));
    // A failed query leaves the model without rows.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(db.ExecuteSqlQuery(QStringLiteral("INSERT INTO nowhere VALUES (?)"), {1}));
}

} // namespace

// Statements from outside: each hostile one ends refused or failed with nothing kept, and the ordinary ones run.
TEST_F(DatabaseTest, OutsideStatementsAreHeldToTheirBudget)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    // Thirty rows fit the 100-row budget, but the three-way join of the table with itself gives 30
    // * 30 * 30 = 27000.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(
            db.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, ?)"),
                               {QStringLiteral("m%1.mrv").arg(i), i}));
    StatementBudget budget;
    budget.maxTime = std::chrono::milliseconds(300);
    budget.maxRows = 100;
    budget.maxBytes = 256 << 10;
    // Counts up from 1 without end, so a statement built on it stops only through its own LIMIT or
    // through the budget.
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) ");
    struct Case {
        QString query;
        StatementOutcome outcome;
        int rows;
    };
    // The refused cases run into different limits. Plain SELECT x passes 100 rows; count(*) and
    // ORDER BY give no row before the endless input ends, so only the 300 ms can stop them. The
    // single zeroblob is far above the 262144 bytes allowed. The printf case stays within the row
    // limit, but its 90 rows of 4000 characters make 360000.
    const Case cases[] = {
        {QStringLiteral("SELECT * FROM PrintQueue WHERE status = 0"), StatementOutcome::Ran, 30},
        {QStringLiteral("SELECT * FROM NoSuchTable"), StatementOutcome::Failed, 0},
        {endless + QStringLiteral("SELECT x FROM c"), StatementOutcome::Refused, 0},
        {endless + QStringLiteral("SELECT count(*) FROM c"), StatementOutcome::Refused, 0},
        {endless + QStringLiteral("SELECT x FROM c ORDER BY x DESC"), StatementOutcome::Refused, 0},
        {endless + QStringLiteral("SELECT group_concat(x) FROM c"), StatementOutcome::Refused, 0},
        {QStringLiteral("SELECT a.* FROM PrintQueue a, PrintQueue b, PrintQueue c"), StatementOutcome::Refused, 0},
        {QStringLiteral("SELECT zeroblob(100000000)"), StatementOutcome::Refused, 0},
        {QStringLiteral("SELECT replace(zeroblob(10000), x'00', 'xxxxxxxxxx')"), StatementOutcome::Refused, 0},
        {endless + QStringLiteral("SELECT printf('%.*c', 4000, 'x') FROM c LIMIT 90"), StatementOutcome::Refused, 0},
    };
    for (const Case& c : cases) {
        QSqlQueryModel model;
        EXPECT_EQ(c.outcome, db.ExecuteOutsideQuery(&model, c.query, budget)) << c.query.toStdString();
        // A refused query must leave 0 rows, including those it had already produced before it
        // passed a limit.
        EXPECT_EQ(c.rows, model.rowCount()) << c.query.toStdString();
    }
    // The subquery never ends, so the update cannot finish; the IDs 0 to 29 would turn up only
    // from x = 1000000000 on.
    EXPECT_EQ(StatementOutcome::Refused,
              db.ExecuteOutsideStatement(endless + QStringLiteral("UPDATE PrintQueue SET status = 2 WHERE ID IN "
                                                                  "(SELECT x - 1000000000 FROM c)"),
                                         budget));
    // Run straight after a refusal, so it also shows that the connection is still usable.
    EXPECT_EQ(StatementOutcome::Ran,
              db.ExecuteOutsideStatement(QStringLiteral("UPDATE PrintQueue SET status = 1 WHERE ID = 3"), budget));
    EXPECT_EQ(row(db, QStringLiteral("SELECT count(*) FROM PrintQueue WHERE status = 2")), QStringList{"0"});
    EXPECT_EQ(row(db, QStringLiteral("SELECT count(*) FROM PrintQueue WHERE status = 1")), QStringList{"1"});
    // The connection keeps its usual limits for the application's own statements afterwards.
    EXPECT_EQ(row(db, QStringLiteral("SELECT length(zeroblob(100000))")), QStringList{"100000"});
}

// An endless statement from outside holds the lock every application statement needs; an application statement
// that comes to wait for it gets the database soon after, and the outside one is refused, whatever its own time
// budget.
TEST_F(DatabaseTest, AnOutsideStatementGivesWayToTheApplication)
{
    SqliteUtil db(path(QStringLiteral("merrow.db")));
    updateDatabaseSchema(db);
    StatementBudget budget;
    // An hour, so that within this test a refusal cannot come from the time limit; count(*) over
    // endless input gives no row either, so the row limit is out too.
    budget.maxTime = std::chrono::hours(1);
    // Starts as Ran, so the Refused expected below must have been written by the client thread; it
    // is read only after the join.
    StatementOutcome outcome = StatementOutcome::Ran;
    std::thread client([&] {
        QSqlQueryModel model;
        outcome = db.ExecuteOutsideQuery(
            &model,
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) "
                           "FROM c"),
            budget);
    });
    // Once the client holds the lock the application asks; it waits only for the client to give way.
    while (databaseLock().tryLock())
        databaseLock().unlock();
    // Returns only when the client has let go of the lock. The table was never filled, so the
    // right answer is 0.
    EXPECT_EQ(row(db, QStringLiteral("SELECT count(*) FROM PrintQueue")), QStringList{"0"});
    client.join();
    EXPECT_EQ(StatementOutcome::Refused, outcome);
}
