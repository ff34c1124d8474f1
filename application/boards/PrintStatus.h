#pragma once
// The print status object, one for the process: "PrintStatus" (the state below), "StartTime", "EndTime",
// "LeftTime", "Tips", "PrintLayer", "SumLayer". The pages and the remote control write the state (pause, resume,
// stop); the print job writes its figures and polls the state in its waits and loops; the machine's services and
// the remote control read it. Every read, write and copy takes its lock and lets it go at once.

#include "machine/WaitCancel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The values of "PrintStatus".
enum class PrintState : int {
    Printing = 0,
    Paused = 1,
    Idle = 2, // idle or stopped: the value at start
};

class PrintStatus {
public:
    static PrintState state();
    static void setState(PrintState state);
    // A copy of the whole object.
    static QJsonObject object();
    // One key's text.
    static QString text(const QString& key);
    // Empty start and end time, "LeftTime" = leftTime, "Tips" two blanks, layers 0; the state unchanged.
    static void reset(double leftTime);
    // One key of the object (the job's own keys; the state through setState).
    static void setValue(const QString& key, const QJsonValue& value);

    // The print engine says when its job thread starts and when it has ended. A stopped job still works while its
    // thread runs (it parks the machine and files the job), so the printer counts as busy until then.
    static void setJobThreadRunning(bool running);
    // Whether a job holds the printer: its state is not idle, or its thread still runs.
    static bool jobActive();
    // Cancelled for as long as the state is idle: the machine waits of a job take it, so that a stop (the
    // operator's, a client's, the application's close) ends a move's wait at once, not when the axis arrives.
    static const WaitCancel& stopToken();
};
