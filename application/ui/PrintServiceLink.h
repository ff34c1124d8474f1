#pragma once
// What the operator pages use of the print service: its status object ("PrintStatus" 0 printing, 1 paused, 2 idle
// or stopped; "LeftTime", "Tips", "StartTime", "PrintLayer", "SumLayer"), the start of its job thread and its two
// signals. The built-in link forwards to the print engine (Singleton<DraloControl>): the status object is the
// engine's, the job thread is the engine's thread. Tests install a link of their own that starts no job.

#include <QObject>
#include <QVariantMap>

class PrintServiceLink : public QObject {
    Q_OBJECT

public:
    PrintServiceLink() = default;

    static PrintServiceLink& instance();
    // Makes `link` the one the pages use from now on (not owned); nullptr goes back to the built-in one.
    static void install(PrintServiceLink* link);

    virtual int getPrintStatus() const;
    virtual void setPrintStatus(int status);
    // A copy of the status object, taken under its lock.
    virtual QVariantMap status() const;
    // Start and end time empty, "LeftTime" = printTime, "Tips" two blanks, layers 0.
    virtual void resetStatus(double printTime);
    // Starts the job thread (inherited priority); false when it cannot start (it still runs).
    virtual bool startJob();
    virtual bool jobRunning() const;

signals:
    // The job ended (finished or stopped); the home page goes back to idle.
    void stopPrintSignals();
    // The check before a layer failed: pause.
    void pausePrintSingals();
    // The job thread has ended, whether or not it said so with stopPrintSignals.
    void jobThreadFinished();

private:
    // The built-in link passes the engine's signals on (queued: they come from the job thread).
    void followEngine();
};
