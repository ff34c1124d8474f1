#pragma once
// Runs a program with an argument list (never through a shell) in the working folder and returns what it wrote
// to its standard output. The program is spawned without copying this process (no fork): a fork of the running
// application copies its page tables and makes every later write to its memory fault once, which costs more
// than a short program's whole run.

#include <QByteArray>

#include <string>
#include <vector>

// Standard input and error are /dev/null. Waits up to `waitMs` real milliseconds for the program to end, then
// ends it; empty when it could not be started.
QByteArray programOutput(const std::string& program, const std::vector<std::string>& arguments, int waitMs);
