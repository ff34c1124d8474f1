#include "core/AppLogs.h"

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
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}
