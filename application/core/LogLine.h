#pragma once
// Every log statement of the application: "[func: <bare function name> line:<line>]" and the message,
// streamed as one string into Qt's warning stream (the message handler writes it to merrow.log).

#include <QDebug>
#include <QString>

#define MERROW_LOG_PREFIX QStringLiteral("[func: %1 line:%2]").arg(QLatin1String(__func__)).arg(__LINE__)
#define MLOG(message) qWarning() << (MERROW_LOG_PREFIX + (message))
