/*
 * Creates the shared log files on first use, looks at start-up for log paths that cannot be
 * written, and routes Qt's messages to the main log or the console.
 */
#include "core/AppLogs.h"

#include "core/DamagedFiles.h"
#include "core/WorkPaths.h"

#include <QFileInfo>

#include <cstdio>

LogFile& appLog()
{
    static LogFile log("merrow.log", kLogFileMaxBytes, kLogFileBackups);
    return log;
}

LogFile& tempCsvLog()
{
    static LogFile log("temp.csv", kLogFileMaxBytes, kLogFileBackups);
    return log;
}

void reportUnwritableLogFiles()
{
    for (const char* name : {"merrow.log", "temp.csv", "ydata.csv", "event.csv"}) {
        const QString path = logFilePath(QString::fromLatin1(name));
        const QFileInfo file(path);
        // The folder test comes first because a folder also counts as existing. A file not there
        // yet is not reported.
        if (file.isDir())
            reportFileLeftInPlace(path, folderInPlace());
        else if (file.exists() && !file.isWritable())
            reportFileLeftInPlace(path, openDamage(QStringLiteral("Permission denied")));
    }
}

LogFile& yDataCsvLog()
{
    static LogFile log("ydata.csv", kLogFileMaxBytes, kLogFileBackups);
    return log;
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg) {
        appLog().write(message);
        return;
    }
    QByteArray line = message.toUtf8() + "\r\n";
    // Writing by byte count keeps a message with an embedded null character whole.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}
