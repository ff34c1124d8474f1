#pragma once
// Every log statement of the application: "[func: <bare function name> line:<line>]" and the message, built as one
// string and streamed into Qt's warning stream with its default quoting (the message handler writes it to
// merrow.log). Inside a lambda the name is "operator ()".

#include <QDebug>
#include <QLatin1String>
#include <QString>
#include <cstring>

inline QString merrowLogPrefix(const char* function, int line)
{
    // The compiler spells a lambda's call operator without the blank that the log lines carry.
    const char* name = std::strcmp(function, "operator()") == 0 ? "operator ()" : function;
    return QStringLiteral("[func: %1 line:%2]").arg(QLatin1String(name)).arg(line);
}

#define MERROW_LOG_PREFIX merrowLogPrefix(__func__, __LINE__)
#define MLOG(message) qWarning() << (MERROW_LOG_PREFIX + (message))
