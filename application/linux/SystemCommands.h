#pragma once
// Machine-level commands of the operator pages: restarting and switching off the computer. Pages ask in the
// command form the installed base knows ("shutdown" with "-r" or "-s"); here each request is recorded, and carried
// out only where the machine's setting allows it (environment MERROW_SYSTEM_COMMANDS=execute): then a restart is
// "systemctl reboot" and a power-off "systemctl poweroff", run with an argument list, never through a shell.
// Everywhere else (tests, scripts/run, a developer's desk) the request is only recorded: kept in memory and, with
// MERROW_SYSTEM_COMMAND_LOG naming a file, appended to it as one line.

#include <QString>
#include <QStringList>

#include <functional>

struct SystemCommand {
    QString program;
    QStringList arguments;
    bool operator==(const SystemCommand& other) const = default;
};

// Runs the command to its end; the exit code, or -1 when it could not run (only recorded: 0).
int runSystemCommand(const QString& program, const QStringList& arguments);

// The two requests of the operator pages: "shutdown -f -r -t 0" and "shutdown -f -s -t 0".
int restartComputer();
int powerOffComputer();

// What the real machine runs for a request: empty for a request it has no equivalent for.
QStringList systemCommandEquivalent(const SystemCommand& command);

// The requests recorded so far in this process, oldest first; clearing them is for tests.
QList<SystemCommand> recordedSystemCommands();
void clearRecordedSystemCommands();
