/*
 * Both operator requests pass through runSystemCommand, which first records them in a process-wide
 * list and an optional log file, and then, only when the environment says so, translates them and
 * runs the translation. One mutex guards appending to the list, copying it and clearing it, so
 * different threads may use these functions.
 */
#include "linux/SystemCommands.h"

#include <QFile>
#include <QProcess>

#include <mutex>

namespace {

std::mutex& recordMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold recordMutex() for as long as they use the reference.
QList<SystemCommand>& records()
{
    static QList<SystemCommand> list;
    return list;
}

void record(const SystemCommand& command)
{
    // Held through the file write too, so this process's log lines keep the list's order.
    std::lock_guard<std::mutex> lock(recordMutex());
    records().append(command);
    const QString logName = qEnvironmentVariable("MERROW_SYSTEM_COMMAND_LOG");
    if (logName.isEmpty())
        return;
    QFile log(logName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write((QStringList{command.program} + command.arguments).join(QLatin1Char(' ')).toUtf8() + '\n');
}

} // namespace

QStringList systemCommandEquivalent(const SystemCommand& command)
{
    if (command.program != QLatin1String("shutdown"))
        return {};
    // A request carrying both flags counts as a restart, since "-r" is looked for first.
    if (command.arguments.contains(QLatin1String("-r")))
        return {QStringLiteral("systemctl"), QStringLiteral("reboot")};
    if (command.arguments.contains(QLatin1String("-s")))
        return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
    return {};
}

int runSystemCommand(const QString& program, const QStringList& arguments)
{
    const SystemCommand command{program, arguments};
    record(command);
    if (qEnvironmentVariable("MERROW_SYSTEM_COMMANDS") != QLatin1String("execute"))
        return 0;
    // An unknown request is already recorded by now and ends with -1, starting nothing.
    QStringList real = systemCommandEquivalent(command);
    if (real.isEmpty())
        return -1;
    const QString realProgram = real.takeFirst();
    return QProcess::execute(realProgram, real);
}

int restartComputer()
{
    return runSystemCommand(QStringLiteral("shutdown"),
                            {QStringLiteral("-f"), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("0")});
}

int powerOffComputer()
{
    return runSystemCommand(QStringLiteral("shutdown"),
                            {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0")});
}

QList<SystemCommand> recordedSystemCommands()
{
    std::lock_guard<std::mutex> lock(recordMutex());
    return records();
}

void clearRecordedSystemCommands()
{
    std::lock_guard<std::mutex> lock(recordMutex());
    records().clear();
}
