#include "ui/PrintServiceLink.h"

#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<PrintServiceLink*> g_installed{nullptr};

} // namespace

PrintServiceLink::PrintServiceLink()
{
    status_.insert(QStringLiteral("PrintStatus"), 2);
}

PrintServiceLink& PrintServiceLink::instance()
{
    static PrintServiceLink builtIn;
    PrintServiceLink* installed = g_installed.load();
    return installed ? *installed : builtIn;
}

void PrintServiceLink::install(PrintServiceLink* link)
{
    g_installed = link;
}

int PrintServiceLink::getPrintStatus() const
{
    QMutexLocker locker(&lock_);
    return status_.value(QStringLiteral("PrintStatus")).toInt();
}

void PrintServiceLink::setPrintStatus(int status)
{
    QMutexLocker locker(&lock_);
    status_.insert(QStringLiteral("PrintStatus"), status);
}

QVariantMap PrintServiceLink::status() const
{
    QMutexLocker locker(&lock_);
    return status_;
}

void PrintServiceLink::resetStatus(double printTime)
{
    QMutexLocker locker(&lock_);
    status_.insert(QStringLiteral("StartTime"), QString());
    status_.insert(QStringLiteral("EndTime"), QString());
    status_.insert(QStringLiteral("LeftTime"), printTime);
    status_.insert(QStringLiteral("Tips"), QStringLiteral("  "));
    status_.insert(QStringLiteral("PrintLayer"), 0);
    status_.insert(QStringLiteral("SumLayer"), 0);
}

bool PrintServiceLink::startJob()
{
    return false;
}

bool PrintServiceLink::jobRunning() const
{
    return false;
}
