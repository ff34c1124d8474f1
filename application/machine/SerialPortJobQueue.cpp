#include "machine/SerialPortJobQueue.h"

void SerialPortJobQueue::push(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Invoked by name: the call event is made and freed inside Qt and carries nothing of ours.
    QMetaObject::invokeMethod(this, "runJobs", Qt::QueuedConnection);
}

void SerialPortJobQueue::runJobs()
{
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(jobs_);
    }
    for (auto& job : due)
        job();
    due.clear();
    lockOnce(); // the jobs' destruction is ordered before whatever the owner does next
}
