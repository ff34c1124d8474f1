#include "machine/MachineActionLock.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

MachineActionLock& machineActions()
{
    static MachineActionLock lock;
    return lock;
}

MachineActionLock::~MachineActionLock()
{
    endHeldWork();
}

void MachineActionLock::endHeldWork()
{
    std::lock_guard<std::mutex> guard(threadsMutex_);
    for (Running& entry : running_)
        entry.cancel->cancel();
    for (Running& entry : running_)
        entry.thread.join();
    running_.clear();
}

std::uint64_t MachineActionLock::newOwner()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

MachineActionLock::Claim::Claim(MachineActionLock& lock, std::uint64_t owner, bool isAction, std::string holder)
    : lock_(lock), owner_(owner)
{
    if (!isAction)
        return;
    std::lock_guard<std::mutex> guard(lock_.mutex_);
    refused_ = lock_.holds_ > 0 && lock_.owner_ != owner;
    if (refused_) {
        heldBy_ = lock_.holderName_;
        return;
    }
    took_ = true;
    std::copy(std::begin(lock_.stops_), std::end(lock_.stops_), std::begin(stopsAtClaim_));
    if (lock_.holds_ == 0)
        lock_.holderName_ = std::move(holder);
    lock_.owner_ = owner;
    ++lock_.holds_;
}

MachineActionLock::Claim::~Claim()
{
    if (took_)
        lock_.release();
}

void MachineActionLock::release()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (--holds_ == 0) {
        owner_ = 0;
        holderName_.clear();
    }
}

std::string MachineActionLock::holder()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return holds_ > 0 ? holderName_ : std::string();
}

void MachineActionLock::Claim::holdWhile(Held kind, Work work, unsigned boards)
{
    if (!took_) {
        // No action (nothing was taken), or refused: nothing of the machine's to wait for.
        if (!refused_)
            work(WaitCancel());
        return;
    }
    if (kind == Held::Firing) {
        // A stop that came while this firing was being set up (it waited for the boards the set-up held, so it
        // reached them after the start) has ended it already on the boards it reached.
        std::lock_guard<std::mutex> guard(lock_.mutex_);
        for (int board = 1; board <= 3; ++board)
            if (lock_.stops_[board] != stopsAtClaim_[board])
                boards &= ~boardBit(board);
        if (boards == 0)
            return;
    }
    // The hold passes to the thread: it ends when the work has.
    took_ = false;
    auto cancel = std::make_shared<WaitCancel>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> guard(lock_.threadsMutex_);
    lock_.joinFinished();
    MachineActionLock* lock = &lock_;
    lock_.running_.push_back(Running{std::thread([lock, work = std::move(work), cancel, done] {
                                         work(*cancel);
                                         lock->release();
                                         done->store(true);
                                     }),
                                     kind, boards, cancel, done});
}

void MachineActionLock::firingStopped(unsigned boards)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (int board = 1; board <= 3; ++board)
            if (boards & boardBit(board))
                ++stops_[board];
    }
    std::lock_guard<std::mutex> guard(threadsMutex_);
    // A firing ends once every board it fired on was stopped; one still firing elsewhere keeps the machine.
    for (Running& entry : running_) {
        if (entry.kind != Held::Firing)
            continue;
        entry.boards &= ~boards;
        if (entry.boards == 0)
            entry.cancel->cancel();
    }
    // The stop is answered once the firings it ended have let the machine go, so a client told of the stop may act
    // at once.
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->kind != Held::Firing || it->boards != 0) {
            ++it;
            continue;
        }
        it->thread.join();
        it = running_.erase(it);
    }
}

void MachineActionLock::joinFinished()
{
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

QString shownHolder(const std::string& holder)
{
    const QString name = QString::fromStdString(holder);
    const auto translated = [](const char* text) { return QCoreApplication::translate("MachineActionLock", text); };
    const QString client = QLatin1String(kRemoteClientHolder);
    if (name.startsWith(client)) {
        QString address = name.mid(client.size());
        // An IPv4 client seen through the dual-stack listener: the address the operator knows.
        if (address.startsWith(QLatin1String("::ffff:")))
            address.remove(0, 7);
        return translated(QT_TRANSLATE_NOOP("MachineActionLock", "远程客户端 %1")).arg(address);
    }
    const QString job = QLatin1String(kPrintJobHolder);
    if (name.startsWith(job))
        return translated(QT_TRANSLATE_NOOP("MachineActionLock", "打印任务 %1")).arg(name.mid(job.size()));
    if (holder == kDiagnosticsHolder)
        return translated(QT_TRANSLATE_NOOP("MachineActionLock", "诊断页面的测试"));
    return name;
}
