#pragma once
// Reads and writes a whole JSON file in one step under one process-wide lock (the maintenance plan uses it).

#include <QJsonObject>
#include <QString>

// True when the file was read and parsed; `json` is then its top-level object, else unchanged.
bool readJsonFile(QJsonObject& json, QString fileName);
// As readJsonFile, for a file the printer keeps: one that is there but cannot be opened or parsed, holds no
// object, or holds a value of the wrong type (ConfigTypes.h), is kept aside and reported (DamagedFiles.h) before
// anything can be written in its place; false then, and `keptAs` (when given) receives the name the damaged bytes
// are kept under (empty when none was kept).
bool loadJsonFile(QJsonObject& json, const QString& fileName, QString* keptAs = nullptr);
// True when the whole text reached the file (written to a temporary file and renamed over the old one).
bool writeJsonFile(const QJsonObject& json, QString fileName);
