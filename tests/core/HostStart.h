#pragma once
// The host program started once in a test's working folder, as a service starts it: it runs until its start-up is
// through (the event registry has listed its table), is asked to close the way a service stop does, and must end
// cleanly.

#include <QString>
#include <QStringList>

// Runs the host in `workFolder`; `logPath` is its merrow.log, read to see the start-up through. Fails the test
// (gtest assertions) when the host does not start or end cleanly.
// `launcher`, when given, is the program (with its arguments) that starts the host, e.g. one that drops rights.
void runHostOnce(const QString& workFolder, const QString& logPath, const QStringList& launcher = {});
