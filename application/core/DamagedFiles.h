#pragma once
// A file the printer reads at start that turns out damaged (cut short, empty, not what it should hold) is never
// silently replaced: it is moved aside under a name that says so ("<file>.unreadable", or a free
// "<file>.unreadable-N" when an earlier damaged copy still lies there) before anything is written in its place,
// the log names the file and what is wrong with it, and the operator is told once (the main window takes the
// reports and shows them).

#include <QByteArray>
#include <QJsonParseError>
#include <QList>
#include <QObject>
#include <QString>

struct DamagedFile {
    QString file;    // the file as the printer names it, e.g. "config/UseInfo.json"
    QString keptAs;  // where the damaged bytes are now, empty when they could not be kept
    QString problem; // what is wrong with it, for the log and the operator, in the operator's language
    // The rest of the file is used: only what `problem` names was left out (keepDamagedCopy).
    bool restUsed = false;
};

// Moves the damaged file aside, logs it and records it for the operator. The name it is kept under, or an empty
// text when it could not be moved (also logged): the caller must then not write in its place.
QString keepDamagedFile(const QString& file, const QString& problem);
// For a file that is still used as far as it goes (a counter of the wrong type among good ones): a copy is kept
// aside, the file stays in place. Otherwise as keepDamagedFile.
QString keepDamagedCopy(const QString& file, const QString& problem);

// For a file that is sound as far as anyone knows but cannot be used as it stands (no right to read it, a folder
// in its place): nothing is moved, the log names it and the operator is told, as for a damaged file.
void reportFileLeftInPlace(const QString& file, const QString& problem);

// The problems every reader of a file meets, in the operator's language like every other problem text (written in
// QCoreApplication::translate("DamagedFiles", ...) where a reader has a problem of its own).
// What keeps JSON text from being read.
QString jsonDamage(const QByteArray& content, const QJsonParseError& error);
// A file of nothing but zero bytes (a write that never reached the disk), of `size` bytes.
QString zeroBytesDamage(qint64 size);
// A file far larger than any the printer writes, named from its start without reading it whole.
QString oversizeDamage(const QString& file, qint64 size);
// The largest JSON file the printer reads: its own are a few kilobytes.
constexpr qint64 kLargestJsonFile = 64 << 20;
// A file that is there but cannot be opened, with the system's reason.
QString openDamage(const QString& reason);
// A folder where a file belongs.
QString folderInPlace();
// JSON text that holds an array where an object belongs.
QString notAnObjectDamage();

// The reports not yet handed out, each once.
QList<DamagedFile> takeDamagedFiles();

// Tells, from whatever thread kept a file aside, that a report is waiting.
class DamagedFileNotices : public QObject {
    Q_OBJECT

public:
    static DamagedFileNotices& instance();

signals:
    void fileKeptAside();
};
