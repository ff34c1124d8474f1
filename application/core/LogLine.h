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

// At most the first `maxChars` characters of a text from outside (a request, a name, a statement), with the length
// of the whole when it was cut: one line of the log stays one line's worth, whatever a client sends.
constexpr int kLogExcerptChars = 256;
inline QString logExcerpt(const QString& text, int maxChars = kLogExcerptChars)
{
    if (text.size() <= maxChars)
        return text;
    return text.left(maxChars) + QStringLiteral("... (%1 characters)").arg(text.size());
}

#define MERROW_LOG_PREFIX merrowLogPrefix(__func__, __LINE__)
#define MLOG(message) qWarning() << (MERROW_LOG_PREFIX + (message))
