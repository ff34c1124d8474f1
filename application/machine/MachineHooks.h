#pragma once
// The few things the machine command set needs from the rest of the application, kept in one place:
// the fan curves of "config/Fan.json", the Y-position record log and the support side's fed notice.

#include <QString>

#include <functional>

// A number of the fan curves of the configuration object of "config/Fan.json", addressed as "<fan>,<member>"
// ("TopFan,norRpm"), in single precision; missing reads as 0.
double fanCurveNumber(const QString& key);

// Where Y-position records go (the application points this at its Y record log at start).
void setYRecordWriter(std::function<void(const QString&)> writer);
void writeYRecord(const QString& text);

// Called after a support-wax valve feed went out (the dot budget's support total starts again).
void setSupportWaxFedHandler(std::function<void()> handler);
void notifySupportWaxFed();
