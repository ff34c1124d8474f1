#pragma once
// A rotating text log of one file under "../.MerrowTemp/log/": each line is the local time, a comma, the text and
// CR LF, written in UTF-8 whatever the locale. When the file has reached its size limit the next write rotates it
// through numbered backups ("merrow.log1" newest ... "merrow.log4" oldest) instead of writing its own line.
// A line that cannot be written (a full disk, a missing folder) waits, stamped with its own time, and goes in
// before the next line once the file takes lines again; past a budget the lines that did not fit are counted,
// and the count is logged then.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <mutex>

class LogFile {
public:
    // What may wait for a file that cannot be written: a full disk must not take the memory with it.
    static constexpr qint64 kMaxWaitingBytes = 1 << 20;

    LogFile(const char* name, int maxBytes, int backups);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Replaces name, limit and backups; a file already open stays in use until the next rotation.
    void setFile(const char* name, int maxBytes, int backups);
    void write(QString text);

private:
    QByteArray stampedLine(const QString& text) const;
    bool openFile();
    // Writes what waits; false when some of it is still waiting (the file is closed then, and opened anew next
    // time, so a failure never sticks).
    bool writeWaiting();
    void rotate();
    QString backupPath(int number) const;

    QString name_;
    QFile file_;
    qint64 maxBytes_;
    int backups_;
    QByteArray waiting_;      // lines, or the end of a line cut short, not yet in the file
    qint64 linesNotKept_ = 0; // lines past the budget while the file could not be written
    std::mutex mutex_;
};
