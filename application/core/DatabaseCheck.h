#pragma once
// The database is checked when the printer starts, before anything uses it: a file SQLite cannot read, whose
// quick check finds damage, or that is not the printer's (empty, or without either of its tables) is kept aside
// with its journal (DamagedFiles.h) and the start goes on with a new, empty database in its place; so is a link that
// points to no file. A folder in its place, or a file the printer may not read, is named and left as it is: the
// printer starts without its queue and history.

#include <QString>

// True when the file was found sound (or is not there yet).
bool checkDatabaseAtStart(const QString& dbName = QStringLiteral("merrow.db"));
