#pragma once
// The object living in a port thread. Jobs reach it through a queue guarded by a standard mutex, so that
// every hand-over between threads is one the thread checker can see (Qt's own event queue is not).

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class SerialPortJobQueue : public QObject {
    Q_OBJECT
public:
    // Queues the job and wakes the owning thread; the job runs there, after every job queued before it.
    void push(std::function<void()> job);
    // Orders everything the owning thread did with the queue before what the caller does next.
    void lockOnce() { std::lock_guard<std::mutex> lock(mutex_); }

public slots:
    void runJobs();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};
