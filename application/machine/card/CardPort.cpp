#include "machine/card/CardPort.h"

#include "core/LogLine.h"
#include "linux/SerialLine.h"
#include "linux/SerialPortMap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// A read returns at once with what has arrived, or waits this long for the first byte.
constexpr int kReadTimeoutMs = 1500;
// The wait is cut in slices so that a stop is seen within one of them.
constexpr int kReadSliceMs = 100;

class SerialCardPort : public CardPort {
public:
    explicit SerialCardPort(std::unique_ptr<merrow::SerialLine> line) : line_(std::move(line)) {}
    int read(std::uint8_t* buffer, int count) override
    {
        for (int waited = 0; waited < kReadTimeoutMs && !cancelled(); waited += kReadSliceMs) {
            const int n = line_->readSome(buffer, count, std::min(kReadSliceMs, kReadTimeoutMs - waited));
            if (n > 0)
                return n;
        }
        return -1;
    }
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
