#pragma once
// One JSON configuration file held in memory. A value is addressed by a top-level key, or by a key, a comma and a
// member of the object stored under it ("TopFan,norRpm"); anything missing reads as 0. Reading never changes
// memory or the file. `insert` changes memory only; `setValue` and `syncFile` rewrite the whole file, never leaving
// a half-written one behind. Every load and every replacement is checked against the file's types (ConfigTypes.h).

#include "core/ConfigTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>
#include <QString>

class JsonConfig {
public:
    JsonConfig();
    ~JsonConfig();
    JsonConfig(const JsonConfig&) = delete;
    JsonConfig& operator=(const JsonConfig&) = delete;

    // Loads the file; true when the object now holds its content. The name is kept even when loading fails, so
    // later writes create the file. A file that holds a value of the wrong type is kept aside as a copy and
    // reported (once for the same content, however often it is loaded); it stays in place and in memory as it is,
    // unusable (see problem()), except for counters, which count again from 0.
    bool Init(QString fileName);

    // The number at `key` in single precision, 0 for anything missing or not a number.
    float getNumber(QString key);
    // The same in full precision: for counters that last a machine's life (exact integers up to 2^53).
    double getDouble(QString key);
    // Adds `amount` to the number at the top-level `key` (0 when missing or no number) in full precision, in
    // memory only, in one step under the lock; the new value.
    double addToNumber(QString key, double amount);
    // A top-level member; missing reads as an empty text, or an undefined value.
    QString getString(QString key);
    QJsonValue getValue(QString key);
    // A copy of the whole object.
    QJsonObject object();

    void insert(QString key, QJsonValue value);
    // Sets a top-level member and rewrites the file; false when the write failed (the value stays in memory).
    bool setValue(QString key, QJsonValue value);
    // Rewrites the file with what memory holds (the changes made by `insert` since the last write); false when
    // the write failed or the object has no file yet.
    bool save();
    // Replaces the whole content from a JSON text and writes that text, as given, to the object's own file.
    // The held content changes only once the file is written.
    bool syncFile(QString json);
    // Replaces the whole content from JSON bytes and writes them to `fileName`, which must name a file directly
    // inside the folder "config".
    bool syncFile(const char* data, int length, QString fileName);
    // Writes bytes to a file: 0 on success, nonzero on failure.
    int writeFile(const char* data, int length, QString fileName);

    QString fileName();

    // Why the file cannot be used as it is, in the operator's words: missing, damaged (and kept aside) at the last
    // load, or holding a value of the wrong type; empty when it can. A load that succeeds or a whole new content
    // clears what the last load found.
    QString problem();

private:
    // A file found damaged at Init is kept aside (see DamagedFiles.h) before anything is written in its place.
    void keepAsideLocked(const QString& problem);
    // A file whose values have the wrong types: a copy is kept, the file stays in place.
    void keepCopyOfWrongValuesLocked(const QByteArray& content, const QList<WrongValue>& wrong);
    // A new content from outside: refused (false, logged) when it holds a value of the wrong type.
    bool acceptsContentLocked(const QJsonObject& content, const QString& fileName);
    bool writeWholeObjectLocked();

    QString fileName_;
    QJsonObject obj_;
    QMutex lock_;
    bool damagedInPlace_ = false; // damaged and not kept aside: setValue and save leave it alone
    QString loadProblem_;         // what the last load found (missing, damaged), until a good load or new content
    QSet<QString> failedWrites_;  // files whose last write failed, logged once until one succeeds
    QByteArray reportedContent_;  // the wrong-typed content last reported: a reload of the same is not news
};
