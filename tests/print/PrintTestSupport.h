#pragma once
// Shared by the print tests: model files with a given ini text, the slicer program in the working folder, waiting
// on the event loop, and capturing the application's log lines.

#include "../core/WorkFolderFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QSqlQueryModel;

// Writes "model/<name>" with the ini text (and two empty pictures).
void writeModelFile(const QString& name, const QByteArray& ini);
// Links "Plyweaver/plyweaver.exe" in the working folder to the built plyweaver.
void installSlicer();
// A zlib stream of `data`.
QByteArray zlibOf(const QByteArray& data);
// A layer file around stored rows (bottom row first): 12 unread bytes, compLen, midLen and zlib(zlib(rows)); the
// deltas spoil the two lengths.
QByteArray layerFile(const QByteArray& stored, qint64 compLenDelta = 0, qint64 midLenDelta = 0);
// The stored rows of an image given top row first.
QByteArray bottomFirst(const QByteArray& image, int bytesPerLine);
QByteArray le32(quint32 v);

// Three simulated boards (Quarlin heads) capturing what they receive to `path`("board0.bin") .. ("board2.bin"),
// described in `path`("machine.sim") after `extraDescription`, opened, their heads put on print bar 1 as a job lays
// them out, and the dot clocks set up for a 600 dpi pass. The board library reads its description once per process,
// so `path` names files that last as long as the process.
void openCapturingBoards(const std::function<QString(const QString&)>& path, const QString& extraDescription = {});

// Closes this thread's database connection, which would otherwise outlive the working folder (the next test opens
// its own database).
void closeThisThreadsDatabase();

// Runs the event loop until `done` holds (true) or `limitMs` of real time passed (false; a safety net only).
bool processEventsUntil(const std::function<bool()>& done, int limitMs = 120000);

// A query's rows, each its columns' texts joined by '|'.
QStringList joinedRows(const QSqlQueryModel& model);

// Collects every non-debug message while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
};
