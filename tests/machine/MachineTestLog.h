#pragma once
// Collects the application's log lines during a test.

#include <QString>
#include <QStringList>

namespace MachineTestLog {
void install();
void clear();
QStringList lines();
// Lines that contain text.
int count(const QString& text);
} // namespace MachineTestLog
