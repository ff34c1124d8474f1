#pragma once
// A small disk for the full-disk tests: a tmpfs of a few pages mounted on a folder for the life of the object, so
// that writes meet the system's own "No space left on device". Mounting needs the right to (the tests run as the
// machine's administrator); without it the test says so and skips.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

class SmallDisk {
public:
    SmallDisk(const QString& folder, int kib) : folder_(QFile::encodeName(folder).toStdString())
    {
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string whyNot() const { return "no small disk mounted on " + folder_ + ": " + std::strerror(error_); }

    // Takes the space left with a file of its own until a write finds none.
    void fill(const QString& fillerName = QStringLiteral(".filler"))
    {
        QFile filler(QString::fromStdString(folder_) + QLatin1Char('/') + fillerName);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {}
        // The last partial write may leave a few bytes in the buffer: a byte-wise top-up takes those too.
        while (filler.write("f", 1) == 1 && filler.flush()) {}
    }

private:
    std::string folder_;
    bool mounted_ = false;
    int error_ = 0;
};
