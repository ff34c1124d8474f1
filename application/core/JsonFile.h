#pragma once
// Reads and writes a whole JSON file in one step under one process-wide lock (the maintenance plan uses it).

#include <QJsonObject>
#include <QString>

// True when the file was read and parsed; `json` is then its top-level object, else unchanged.
bool readJsonFile(QJsonObject& json, QString fileName);
// True when the whole text reached the file (written to a temporary file and renamed over the old one).
bool writeJsonFile(const QJsonObject& json, QString fileName);
