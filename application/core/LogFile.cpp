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
    stream_.setDevice(nullptr);
    file_.close();
}

void LogFile::setFile(const char* name, int maxBytes, int backups)
{
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = QString::fromUtf8(name);
    maxBytes_ = maxBytes;
    backups_ = backups;
}

void LogFile::write(QString text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A file removed while open (the log folder cleaned up) would swallow every later line: start a new one.
    if (file_.isOpen() && !QFile::exists(file_.fileName())) {
        stream_.setDevice(nullptr);
        file_.close();
    }
    if (!file_.isOpen()) {
        file_.setFileName(logFilePath(name_));
        if (file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
            stream_.setDevice(&file_);
            stream_.setCodec("UTF-8");
        }
    }
    if (!file_.isOpen())
        return;
    if (file_.size() < maxBytes_) {
        stream_ << clockDateTime().toString(QStringLiteral("yy.MM.dd hh:mm:ss.z")) << ',' << text << "\r\n";
        stream_.flush();
        return;
    }
    rotate();
}

QString LogFile::backupPath(int number) const
{
    return logFilePath(name_ + QString::number(number));
}

void LogFile::rotate()
{
    // Copies and deletes, as the backups always have; the line of this call gives way to the rotation.
    stream_.setDevice(nullptr);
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
