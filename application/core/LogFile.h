#pragma once
// A rotating text log of one file under "../.MerrowTemp/log/": each line is the local time, a comma, the text and
// CR LF, written in UTF-8 whatever the locale. When the file has reached its size limit the next write rotates it
// through numbered backups ("merrow.log1" newest ... "merrow.log4" oldest) instead of writing its own line.

#include <QFile>
#include <QString>
#include <QTextStream>
#include <mutex>

class LogFile {
public:
    LogFile(const char* name, int maxBytes, int backups);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Replaces name, limit and backups; a file already open stays in use until the next rotation.
    void setFile(const char* name, int maxBytes, int backups);
    void write(QString text);

private:
    void rotate();
    QString backupPath(int number) const;

    QString name_;
    QFile file_;
    QTextStream stream_;
    qint64 maxBytes_;
    int backups_;
    std::mutex mutex_;
};
