/*
 * Gives the pages one access point to the print engine. Status calls go to PrintService's static
 * functions, the job start and the running test go to the engine's thread, and followEngine relays
 * the engine's signals. An installed link takes the place of the built-in one for later calls of
 * instance().
 */
#include "ui/PrintServiceLink.h"

#include "core/Singleton.h"
#include "print/DraloControl.h"

#include <QJsonObject>

#include <atomic>

namespace {

std::atomic<PrintServiceLink*> g_installed{nullptr};

DraloControl* engine()
{
    return Singleton<DraloControl>::instance();
}

} // namespace

PrintServiceLink& PrintServiceLink::instance()
{
    static PrintServiceLink builtIn;
    // The static initialiser runs followEngine once, at the first call; a second run would relay
    // each signal twice. The first caller's thread becomes the link's thread, to which signals
    // from the job thread are queued.
    static const bool following = (builtIn.followEngine(), true);
    Q_UNUSED(following);
    PrintServiceLink* installed = g_installed.load();
    return installed ? *installed : builtIn;
}

void PrintServiceLink::install(PrintServiceLink* link)
{
    g_installed = link;
}

void PrintServiceLink::followEngine()
{
    DraloControl* job = engine();
    connect(job, &PrintService::stopPrintSignals, this, &PrintServiceLink::stopPrintSignals);
    connect(job, &PrintService::pausePrintSingals, this, &PrintServiceLink::pausePrintSingals);
    connect(job, &QThread::finished, this, &PrintServiceLink::jobThreadFinished);
}

int PrintServiceLink::getPrintStatus() const
{
    return PrintService::getPrintStatus();
}

void PrintServiceLink::setPrintStatus(int status)
{
    PrintService::setPrintStatus(status);
}

QVariantMap PrintServiceLink::status() const
{
    return PrintService::status().toVariantMap();
}

void PrintServiceLink::resetStatus(double printTime)
{
    PrintService::resetStatus(printTime);
}

bool PrintServiceLink::startJob()
{
    DraloControl* job = engine();
    if (job->isRunning())
        return false;
    job->start(QThread::InheritPriority);
    return true;
}

bool PrintServiceLink::jobRunning() const
{
    // ifMade can give null, which counts as not running.
    const DraloControl* job = Singleton<DraloControl>::ifMade();
    return job && job->isRunning();
}
