#pragma once
// One JSON configuration file held in memory. A value is addressed by a top-level key, or by a key, a comma and a
// member of the object stored under it ("TopFan,norRpm"); anything missing reads as 0. `insert` changes memory
// only; `setValue` and `syncFile` rewrite the whole file, never leaving a half-written one behind.

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

class JsonConfig {
public:
    JsonConfig();
    ~JsonConfig();
    JsonConfig(const JsonConfig&) = delete;
    JsonConfig& operator=(const JsonConfig&) = delete;

    // Loads the file; true when the object now holds its content. The name is kept even when loading fails, so
    // later writes create the file.
    bool Init(QString fileName);

    // The number at `key` in single precision, 0 for anything missing or not a number.
    float getNumber(QString key);
    // A top-level member; a missing one is added to memory as null (and written by the next whole-file write).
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

private:
    // A file found damaged at Init is kept aside (see DamagedFiles.h) before anything is written in its place.
    void keepAsideLocked(const QString& problem);
    bool writeWholeObjectLocked();

    QString fileName_;
    QJsonObject obj_;
    QMutex lock_;
    bool damagedInPlace_ = false; // damaged and not kept aside: setValue and save leave it alone
};
