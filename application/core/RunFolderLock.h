#pragma once
// One printer per run folder: two on the same folder would share the database, the logs and the usage counters,
// each overwriting what the other wrote. The lock is taken before the start touches anything of the folder and
// held for the process's life; the system lets go of it when the process ends, however it ends.

#include <QString>

class RunFolderLock {
public:
    // Takes the lock of `lockFile` (in the run folder); refused() tells when another process holds it.
    explicit RunFolderLock(const QString& lockFile = QStringLiteral("merrow.lock"));
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;

    // Why this process may not run on the folder (the holder's pid named); empty when the lock is held here.
    QString refused() const { return refused_; }

private:
    int fd_ = -1;
    QString refused_;
};
