#pragma once
// A file the printer could not write is told to the operator, not only logged: an active event (the warnings page,
// the home page's count) names it until it is written again. A full disk has an event of its own, since
// the operator can do something about it (delete old models); any other cause (no right to write, a folder in the
// file's place) has the other. What the file held stays in memory with its owner, which writes it again.

#include <QString>
#include <QStringList>

#include <cstdint>

constexpr std::uint32_t kDiskFullEvent = 0x2A;
constexpr std::uint32_t kFileNotWrittenEvent = 0x2B;

// The outcome of a write of `file`: 0 takes it off the events' lists (an event with no file left is cleared), an
// errno value puts it on the full disk's list (ENOSPC, EDQUOT) or the other's.
void noteFileWrite(const QString& file, int error);
// The files a full disk keeps from being written, and those refused for another reason, as noted so far.
QStringList filesKeptByFullDisk();
QStringList filesNotWritten();
// The operator's words for both lists, one line each; empty when every file was written.
QString fileWriteProblemsText();
