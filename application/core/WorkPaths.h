#pragma once
// Paths in the work folders, relative to the working folder. Each is the fixed prefix and the name given, joined
// as they stand: the name must be a plain file or folder name (callers check names that come from outside).

#include <QString>

QString modelFilePath(const QString& name);
QString modelIniPath(const QString& name);
QString tempDirPath(const QString& name);
QString historyIconPath(const QString& name);
QString logFilePath(const QString& name);

// True for a name that can safely be joined to a work folder: not empty, not "." or "..", no folder separator.
bool isPlainFileName(const QString& name);
