#include "machine/card/CardPort.h"

#include "core/LogLine.h"
#include "linux/SerialLine.h"
#include "linux/SerialPortMap.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// A read returns at once with what has arrived, or waits this long for the first byte.
constexpr int kReadTimeoutMs = 1500;
// The wait is cut in slices so that a stop is seen within one of them.
constexpr int kReadSliceMs = 100;
// Real milliseconds between tries to open a reader board that went (a pulled-out or glitching USB adapter).
constexpr int kFirstReopenPauseMs = 100;
constexpr int kLastReopenPauseMs = 3200;

// The reader board's serial device. When it goes, every read and write fails and the device is opened again by its
// path, after a pause that doubles up to kLastReopenPauseMs, the next time the card library uses the port.
class SerialCardPort : public CardPort {
public:
    using Clock = std::chrono::steady_clock;

    SerialCardPort(QString label, std::string path, int baud, std::unique_ptr<merrow::SerialLine> line)
        : label_(std::move(label)), path_(std::move(path)), baud_(baud), line_(std::move(line))
    {
    }
    int read(std::uint8_t* buffer, int count) override
    {
        for (int waited = 0; waited < kReadTimeoutMs && !cancelled(); waited += kReadSliceMs) {
            if (!present())
                return -1;
            const int n = line_->readSome(buffer, count, std::min(kReadSliceMs, kReadTimeoutMs - waited));
            if (line_->gone()) {
                lost("the device hung up");
                return -1;
            }
            if (n > 0)
                return n;
        }
        return -1;
    }
    int write(const std::uint8_t* bytes, int count) override
    {
        if (!present()) {
            error_ = "the port is gone";
            return -1;
        }
        const int written = line_->writeAll(bytes, count);
        if (written < 0) {
            error_ = std::strerror(errno);
            if (line_->gone())
                lost(error_);
        }
        return written;
    }
    std::string lastError() const override { return error_; }

private:
    bool present()
    {
        if (line_)
            return true;
        if (Clock::now() < nextTry_)
            return false;
        std::string error;
        line_ = merrow::SerialLine::open(path_, baud_, &error);
        if (line_) {
            MLOG(QStringLiteral("%1 is back").arg(label_));
            return true;
        }
        pauseMs_ = std::min(2 * pauseMs_, kLastReopenPauseMs);
        nextTry_ = Clock::now() + std::chrono::milliseconds(pauseMs_);
        return false;
    }
    void lost(const std::string& reason)
    {
        MLOG(QStringLiteral("%1 is gone (%2): opening it again").arg(label_, QString::fromStdString(reason)));
        line_.reset();
        pauseMs_ = kFirstReopenPauseMs;
        nextTry_ = Clock::now() + std::chrono::milliseconds(pauseMs_);
    }

    QString label_;
    std::string path_;
    int baud_;
    std::unique_ptr<merrow::SerialLine> line_;
    std::string error_;
    int pauseMs_ = kFirstReopenPauseMs;
    Clock::time_point nextTry_{};
};
} // namespace

std::unique_ptr<CardPort> openComPort(const char* portName, int baud)
{
    QString error;
    const QString path = serialDevicePath(QString::fromLatin1(portName), &error);
    if (path.isEmpty()) {
        MLOG(error);
        return nullptr;
    }
    std::string lineError;
    auto line = merrow::SerialLine::open(path.toStdString(), baud, &lineError);
    if (!lineError.empty())
        MLOG(QString::fromStdString(lineError));
    if (!line)
        return nullptr;
    return std::make_unique<SerialCardPort>(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(portName), path),
                                            path.toStdString(), baud, std::move(line));
}
