#pragma once
// The log files that live for the whole process (16 MiB each, 4 backups), and the message handler that sends every
// non-debug message of Qt's message machinery to merrow.log.

#include "core/LogFile.h"

#include <QtGlobal>

constexpr int kLogFileMaxBytes = 16777216;
constexpr int kLogFileBackups = 4;

LogFile& appLog();      // "merrow.log"
LogFile& tempCsvLog();  // "temp.csv"
LogFile& yDataCsvLog(); // "ydata.csv"

// Start-up: a log file that cannot take lines (a folder in its place, no right to write it) is named to the
// operator, since its lines only wait in memory; nothing is moved.
void reportUnwritableLogFiles();

// Debug messages go to the standard output as UTF-8 and CR LF; every other message goes to merrow.log.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
