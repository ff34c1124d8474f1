#pragma once
// The print queue: the rows of the database table PrintQueue and every statement the application runs on them
// (the job's own filing aside, which belongs to the print engine and the start-up). A row is a model of the folder
// "model" with a status (waiting, completed, aborted) and an ID that orders the rows of one status, lowest first.
// The queue page and the remote client's commands both work through this object; the page follows it through
// its signals, and a client learns from changed() that the queue moved since it last asked.

#include "core/SqliteUtil.h"

#include <QObject>
#include <QSqlRecord>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QSqlQueryModel;

namespace QueueStatus {
constexpr unsigned kWaiting = 0;
constexpr unsigned kCompleted = 1;
constexpr unsigned kAborted = 2;
} // namespace QueueStatus

class PrintQueue : public QObject {
    Q_OBJECT

public:
    explicit PrintQueue(QObject* parent = nullptr);
    ~PrintQueue() override;

    // The model that prints next: the first waiting row (lowest ID), read from the database now.
    QString firstModelName();
    // The ID that puts a row first among the rows of `status`: the smallest ID there minus 1, -1 without rows.
    int topQueueId(unsigned status);
    // Puts the model first among the rows of `status`.
    void setModelId(const QString& name, unsigned status);
    // Swaps the model with its neighbour above (up) or below among the rows of `status`; nothing at either end.
    void swapQueueOrder(const QString& name, bool up, unsigned status);
    // Puts a completed or aborted model back first among the waiting rows.
    void reprint(const QString& name);
    // The same on the queue's writer thread, for the screen's thread, which must not wait for the database's trip
    // to the disk: returns at once; rowsChanged() follows once the row is stored, the change marked for clients.
    void reprintInBackground(const QString& name);
    // Waits until every statement handed to the writer thread so far has run.
    void waitForBackgroundWrites();
    // Deletes the row and the model's files; refused (false) for a name that is not a model name or for the model
    // the running job holds.
    bool deleteModel(const QString& name);
    // The same; a refusal's reason goes to *refusal (for whoever asked), which stays as it is on success.
    bool deleteModel(const QString& name, QString* refusal);
    // Deletes the row alone: a row whose name no model file may have (a client's SQL can write one) has no file.
    void deleteRow(const QString& name);
    // (Re)inserts the model file of "model" as waiting at the top; refused (false) like deleteModel. On success
    // modelQueued() is emitted and the change is marked for the clients.
    bool addModelToQueue(const QString& path);
    // Every column of the rows of `status` in queue order, into `rows`.
    void readRows(QSqlQueryModel* rows, unsigned status);
    // Every column of the model's row; empty when there is none.
    QSqlRecord rowOf(const QString& name);

    // Whether the model is the one a print job holds now (not idle and the slicer holds it).
    static bool heldByJob(const QString& name);

    // Tells the followers the rows changed (rowsChanged()); `forClients` marks the change for the clients' next
    // status request, false takes back a mark (the change came from a client, who knows it).
    void announceChange(bool forClients);
    // Marks a change the followers have seen already for the clients' next status request.
    void markChangedForClients() { changed_ = true; }
    // Whether the queue changed since the last call; clears the mark.
    bool takeQueueChanged() { return changed_.exchange(false); }

signals:
    // Rows changed: the page shows its tab again.
    void rowsChanged();
    // A model was queued: the page shows the waiting rows.
    void modelQueued();

private:
    // Runs `write` on the writer thread, one after another in the order given; the thread starts with the first.
    void writeInBackground(std::function<void()> write);
    void runWriter();

    SqliteUtil database_;
    std::atomic<bool> changed_{false};

    std::mutex writerMutex_;
    std::condition_variable writerChanged_;
    std::deque<std::function<void()>> writes_;
    std::uint64_t writesQueued_ = 0;
    std::uint64_t writesDone_ = 0;
    bool writerStop_ = false;
    std::thread writer_;
};
