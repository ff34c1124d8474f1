#include "machine/card/CardPort.h"

#include "core/LogLine.h"
#include "linux/SerialLine.h"
#include "linux/SerialPortMap.h"

#include <cerrno>
#include <cstring>

namespace {
// A read returns at once with what has arrived, or waits this long for the first byte.
constexpr int kReadTimeoutMs = 1500;

class SerialCardPort : public CardPort {
public:
    explicit SerialCardPort(std::unique_ptr<merrow::SerialLine> line) : line_(std::move(line)) {}
    int read(std::uint8_t* buffer, int count) override { return line_->readSome(buffer, count, kReadTimeoutMs); }
    int write(const std::uint8_t* bytes, int count) override
    {
        const int written = line_->writeAll(bytes, count);
        if (written < 0)
            error_ = std::strerror(errno);
        return written;
    }
    std::string lastError() const override { return error_; }

private:
    std::unique_ptr<merrow::SerialLine> line_;
    std::string error_;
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
    return std::make_unique<SerialCardPort>(std::move(line));
}
