#include "core/LogFile.h"

#include "core/ClockTime.h"
#include "core/WorkPaths.h"

LogFile::LogFile(const char* name, int maxBytes, int backups)
    : name_(QString::fromUtf8(name)), maxBytes_(maxBytes), backups_(backups)
{
}

LogFile::~LogFile()
{
    std::lock_guard<std::mutex> lock(mutex_);
    file_.close();
}

void LogFile::setFile(const char* name, int maxBytes, int backups)
{
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = QString::fromUtf8(name);
    maxBytes_ = maxBytes;
    backups_ = backups;
}

QByteArray LogFile::stampedLine(const QString& text) const
{
    return (clockDateTime().toString(QStringLiteral("yy.MM.dd hh:mm:ss.z")) + QLatin1Char(',') + text +
            QStringLiteral("\r\n"))
        .toUtf8();
}

bool LogFile::openFile()
{
    // A file removed while open (the log folder cleaned up) would swallow every later line: start a new one.
    if (file_.isOpen() && !QFile::exists(file_.fileName()))
        file_.close();
    if (file_.isOpen())
        return true;
    file_.setFileName(logFilePath(name_));
    // Unbuffered: what write() reports is what reached the file, so nothing is left half in a buffer.
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

bool LogFile::writeWaiting()
{
    while (!waiting_.isEmpty()) {
        const qint64 written = file_.write(waiting_);
        if (written <= 0) {
            file_.close();
            return false;
        }
        waiting_.remove(0, int(written));
    }
    if (linesNotKept_ == 0)
        return true;
    const qint64 lost = linesNotKept_;
    linesNotKept_ = 0;
    waiting_ = stampedLine(QStringLiteral("%1 log lines not kept: the log file could not be written").arg(lost));
    return writeWaiting();
}

void LogFile::write(QString text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QByteArray line = stampedLine(text);
    const bool open = openFile();
    if (open && waiting_.isEmpty() && file_.size() >= maxBytes_) {
        rotate();
        return;
    }
    // What waited goes first, and makes room for this line.
    const bool written = open && writeWaiting();
    if (waiting_.size() + line.size() <= kMaxWaitingBytes)
        waiting_ += line;
    else
        ++linesNotKept_;
    if (written)
        writeWaiting();
}

QString LogFile::backupPath(int number) const
{
    return logFilePath(name_ + QString::number(number));
}

void LogFile::rotate()
{
    // Copies and deletes, as the backups always have; the line of this call gives way to the rotation.
    file_.close();
    for (int n = backups_; n >= 2; --n) {
        QFile::remove(backupPath(n));
        QFile::copy(backupPath(n - 1), backupPath(n));
    }
    if (backups_ >= 1) {
        QFile::remove(backupPath(1));
        QFile::copy(file_.fileName(), backupPath(1));
    }
    QFile::remove(file_.fileName());
}
