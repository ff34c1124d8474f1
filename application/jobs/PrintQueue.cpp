/*
 * Keeps the print queue in the database table PrintQueue, where statements find a row by its
 * ModelName and list rows by ascending ID within a status, and keeps a model's files in step with
 * its row. Most calls work directly on the caller's thread. Writes handed to the background run
 * one after another, in order, on a single thread that starts with the first of them; one mutex
 * guards their list, counters and stop flag, and one condition variable serves both that thread
 * and those waiting for it.
 */
#include "jobs/PrintQueue.h"

#include "boards/PrintStatus.h"
#include "core/ClockTime.h"
#include "core/FileFunctions.h"
#include "core/JobRecord.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/ModelParams.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQueryModel>

#include <cstring>

PrintQueue::PrintQueue(QObject* parent) : QObject(parent), database_(QStringLiteral("merrow.db"))
{
}

PrintQueue::~PrintQueue()
{
    {
        // Set under the mutex so that the writer cannot test its wait condition, miss the flag and
        // then sleep through the notification.
        std::lock_guard<std::mutex> lock(writerMutex_);
        writerStop_ = true;
    }
    writerChanged_.notify_all();
    // The writer empties its list before it ends, so this can block for as long as the remaining
    // writes take. Without a background write there is no thread to join.
    if (writer_.joinable())
        writer_.join();
}

void PrintQueue::writeInBackground(std::function<void()> write)
{
    std::lock_guard<std::mutex> lock(writerMutex_);
    writes_.push_back(std::move(write));
    ++writesQueued_;
    if (!writer_.joinable())
        writer_ = std::thread([this] { runWriter(); });
    // Wakes all, since the writer and the callers of waitForBackgroundWrites sleep on the same
    // condition variable; waking just one could reach a waiting caller and leave the write lying.
    writerChanged_.notify_all();
}

void PrintQueue::runWriter()
{
    // The thread's own database connection is closed when it ends.
    ThreadConnectionsRelease release;
    std::unique_lock<std::mutex> lock(writerMutex_);
    for (;;) {
        writerChanged_.wait(lock, [this] { return writerStop_ || !writes_.empty(); });
        // What was handed over before the end is still stored.
        if (writes_.empty())
            return;
        const std::function<void()> write = std::move(writes_.front());
        writes_.pop_front();
        // The write runs without the lock, so other threads can hand over more work during a slow
        // database call, and a write may queue another.
        lock.unlock();
        write();
        lock.lock();
        // Counted only after the write has returned, so a waiting caller is not released while its
        // write is still running.
        ++writesDone_;
        writerChanged_.notify_all();
    }
}

void PrintQueue::waitForBackgroundWrites()
{
    std::unique_lock<std::mutex> lock(writerMutex_);
    // Only writes queued up to now are waited for: with 5 queued and 3 done it returns once 5 are
    // done, even if a sixth has come in. It must not be called from within a background write,
    // which is not counted until it returns and would wait for itself.
    const std::uint64_t target = writesQueued_;
    writerChanged_.wait(lock, [&] { return writesDone_ >= target; });
}

QString PrintQueue::firstModelName()
{
    QSqlQueryModel rows;
    database_.ExecuteQueryModel(&rows,
                                QStringLiteral(
                                    "SELECT ModelName FROM PrintQueue WHERE status = 0 ORDER BY ID ASC LIMIT 1"));
    return rows.rowCount() > 0 ? rows.record(0).value(0).toString() : QString();
}

int PrintQueue::topQueueId(unsigned status)
{
    return headOfStatusId(database_, int(status));
}

void PrintQueue::setModelId(const QString& name, unsigned status)
{
    // The status only chooses which ID is handed out; the row's own status stays as it is.
    database_.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET ID = ? WHERE ModelName = ?"),
                              {topQueueId(status), name});
}

void PrintQueue::swapQueueOrder(const QString& name, bool up, unsigned status)
{
    QSqlQueryModel rows;
    database_.ExecuteQueryModel(&rows,
                                QStringLiteral("SELECT ModelName, ID FROM PrintQueue WHERE status = ? ORDER BY ID ASC"),
                                {int(status)});
    // An unknown name leaves i at the row count, where neither direction finds a neighbour and
    // nothing is written. The first row going up and the last going down end the same way.
    int i = 0;
    while (i < rows.rowCount() && rows.record(i).value(0).toString() != name)
        ++i;
    int neighbour = -1;
    if (up && i > 0 && i < rows.rowCount())
        neighbour = i - 1;
    if (!up && i < rows.rowCount() - 1)
        neighbour = i + 1;
    if (neighbour < 0)
        return;
    const QString other = rows.record(neighbour).value(0).toString();
    const QVariant ownId = rows.record(i).value(1);
    const QVariant otherId = rows.record(neighbour).value(1);
    // One statement swaps both IDs, so no reader sees two rows sharing one: with a at 4 and b at
    // 7, a gets 7 and b gets 4. The WHERE clause is essential, since the CASE has no ELSE and
    // would set the ID of every other row to NULL.
    database_.ExecuteSqlQuery(QStringLiteral(
                                  "UPDATE PrintQueue SET ID = CASE ModelName WHEN ? THEN ? WHEN ? THEN ? END "
                                  "WHERE ModelName IN (?, ?)"),
                              {name, otherId, other, ownId, name, other});
}

void PrintQueue::reprint(const QString& name)
{
    // Status and ID change in one statement, so the row does not appear among the waiting ones
    // under its old ID.
    database_.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET status = 0, ID = ? WHERE ModelName = ?"),
                              {topQueueId(QueueStatus::kWaiting), name});
}

void PrintQueue::reprintInBackground(const QString& name)
{
    // The name is captured by value because the write runs after this call has returned. The
    // change is announced after the row is written, and rowsChanged is therefore emitted on the
    // writer's thread.
    writeInBackground([this, name] {
        reprint(name);
        announceChange(true);
    });
}

bool PrintQueue::heldByJob(const QString& name)
{
    // Held until the job's thread has ended (a stopped job still files itself), not only while its state says so.
    return PrintStatus::jobActive() && Singleton<SliceToImage>::instance()->modelPath() == name;
}

bool PrintQueue::deleteModel(const QString& name)
{
    return deleteModel(name, nullptr);
}

bool PrintQueue::deleteModel(const QString& name, QString* refusal)
{
    QString why;
    // Checked before anything else, because the name is joined to the paths removed below.
    if (!isModelName(name))
        why = QStringLiteral("model name refused: %1").arg(logExcerpt(name));
    else if (heldByJob(name))
        why = QStringLiteral("model held by the running job: %1").arg(name);
    if (!why.isEmpty()) {
        MLOG(why);
        if (refusal)
            *refusal = why;
        return false;
    }
    deleteRow(name);
    QFile::remove(modelFilePath(name));
    QFile::remove(modelIniPath(name));
    QFile::remove(modelFilePath(name) + QStringLiteral(".md5"));
    removeDirRecursive(tempDirPath(name));
    return true;
}

void PrintQueue::deleteRow(const QString& name)
{
    database_.ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue WHERE ModelName = ?"), {name});
}

bool PrintQueue::addModelToQueue(const QString& path)
{
    // Only the last part of the path counts: "/media/usb/a.mrv" queues "model/a.mrv", so the file
    // must already be in the model folder.
    const QString name = QFileInfo(path).fileName();
    if (!isModelName(name) || heldByJob(name))
        return false;
    // Queuing a name again replaces its earlier row and drops the slicing folder made from the
    // previous file.
    deleteRow(name);
    removeDirRecursive(tempDirPath(name));
    // A model whose parameters could not reach the disk would wait in the queue with none and never print.
    if (GetModelBmpAndIni(modelFilePath(name), nullptr) != 0 && modelIniWriteError() != 0) {
        MLOG(QStringLiteral("model %1 not queued: its parameters could not be written (%2)")
                 .arg(name, QString::fromLocal8Bit(std::strerror(modelIniWriteError()))));
        return false;
    }
    const ModelParams params = ModelParams::ofModelFile(modelFilePath(name));
    const QString volume = QStringLiteral("%1,%2,%3")
                               .arg(params.number("extentX"))
                               .arg(params.number("extentY"))
                               .arg(params.number("extentZ"));
    // The values are bound by position and must follow the column list; status is the fixed 0
    // between createtime and Volume, so eleven columns take ten values.
    const bool stored = database_.ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, createtime, status, Volume, PrintMode, SupWax, StrWax, "
                       "modelMaterialName, printTime, SumLayer, ID) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {name, clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")), volume, params.text("PrintModeName"),
         params.number("supportMaterial"), params.number("modelMaterial"), params.text("modelMaterialName"),
         params.number("printTime"), params.count("layerCnt"), topQueueId(QueueStatus::kWaiting)});
    // Nobody is told the model is queued when the row did not reach the database.
    if (!stored) {
        MLOG(QStringLiteral("model %1 not queued: the queue row was not stored").arg(name));
        return false;
    }
    emit modelQueued();
    changed_ = true;
    return true;
}

void PrintQueue::readRows(QSqlQueryModel* rows, unsigned status)
{
    // QSqlQueryModel may load a long result in batches, so the rest is fetched below until
    // rowCount covers every row.
    if (!database_.ExecuteQueryModel(rows, QStringLiteral("SELECT * FROM PrintQueue WHERE status = ? ORDER BY ID ASC"),
                                     {int(status)}))
        return;
    // Only while a fetch brings rows: a query that failed would say it has more for ever.
    for (int before = -1; rows->canFetchMore() && rows->rowCount() != before;) {
        before = rows->rowCount();
        rows->fetchMore();
    }
}

QSqlRecord PrintQueue::rowOf(const QString& name)
{
    QSqlQueryModel rows;
    database_.ExecuteQueryModel(&rows, QStringLiteral("SELECT * FROM PrintQueue WHERE ModelName = ?"), {name});
    // An unknown name gives an empty record, which callers can tell by its having no fields.
    return rows.rowCount() > 0 && rows.columnCount() > 0 ? rows.record(0) : QSqlRecord();
}

void PrintQueue::announceChange(bool forClients)
{
    changed_ = forClients;
    emit rowsChanged();
}
