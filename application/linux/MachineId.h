#pragma once
// The machine identifier the remote status reports: the firmware's product UUID when the system lets us read it,
// else the installation's machine id. Read from files; no program is started.

#include <QString>
#include <QStringList>

// Every "UUID" removed (case-sensitive), then surrounding white space trimmed.
QString machineIdFromText(const QString& text);
// The first of the files that yields a non-empty identifier; empty when none does.
QString readMachineId(const QStringList& candidates = {QStringLiteral("/sys/class/dmi/id/product_uuid"),
                                                       QStringLiteral("/etc/machine-id")});
