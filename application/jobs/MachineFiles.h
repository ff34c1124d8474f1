#pragma once
// The files the printer cannot print without: "config/Sys.json" (positions, speeds, the heads' voltages),
// "config/Ink.json" (the heads' full levels: without them no head is ever fed) and "config/temp.bin" (every
// heater's set point: without it nothing warms up and a job would wait for heat for ever). One that is missing,
// damaged or holds a value of the wrong type refuses a start, with a message naming the file and what is wrong,
// until the file is replaced (the remote client's configuration and profile commands) or the printer restarted
// with a good one.

#include <QString>

#include <optional>

class JsonConfig;
class TempCtl;

struct UnusableFile {
    QString file;    // "config/Ink.json"
    QString problem; // in the operator's words
};

// The first of the three files that cannot be used, checked in the order above; the temperature profiles only
// when `temperatures` is given (a printer without its machine workers has none).
std::optional<UnusableFile> firstUnusableMachineFile(JsonConfig& sys, JsonConfig& ink, const TempCtl* temperatures);
// The same for the process's own configuration objects and temperature controller.
std::optional<UnusableFile> firstUnusableMachineFile();

// The message a refused start shows.
QString startRefusalText(const UnusableFile& file);
