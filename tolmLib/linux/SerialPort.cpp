/*
 * Drives a serial line through a single descriptor, where fd_ of -1 means closed. Opening turns a
 * port name into a device path, claims the line and sets it up, and only then stores the
 * descriptor. Reads and writes work on it directly and retry when a signal interrupts them. The
 * waits share one poll helper that tells bytes ready, silence and a lost line apart; the deadline
 * version calls it in short slices so that it can follow a clock that does not run in real time.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tolm::platform {

namespace {
// How often a wait on the clock looks at it again, in real milliseconds.
constexpr std::chrono::milliseconds::rep kClockLookMs = 5;
} // namespace

SerialPort::~SerialPort()
{
    close();
}

// An empty variable counts as unset. The name is put in capitals only for the variable: "com3"
// finds WAX_SERIAL_COM3, but the fallback needs "COM" as written, so "COM3" gives /dev/ttyS2.
// "COM0" or "COMx" yields an empty path, which open() refuses.
std::string SerialPort::devicePath(const std::string& portName)
{
    std::string variable = "WAX_SERIAL_";
    for (char c : portName)
        variable += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (const char* mapped = std::getenv(variable.c_str()); mapped && *mapped)
        return mapped;
    if (portName.size() > 3 && portName.compare(0, 3, "COM") == 0) {
        const int number = std::atoi(portName.c_str() + 3);
        if (number >= 1)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return {};
}

bool SerialPort::open(const std::string& portName)
{
    close();
    const std::string path = devicePath(portName);
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios line{};
    // Not shared: a second open of the line fails while we hold it.
    if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &line) != 0) {
        ::close(fd);
        return false;
    }
    cfmakeraw(&line);
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    // With both at zero a read returns at once, with 0 when nothing has arrived.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &line) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SerialPort::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ssize_t SerialPort::write(const void* data, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A failure after some bytes went out reports those bytes; -1 means that none did.
        if (n <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t SerialPort::read(void* buffer, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return n;
    }
}

SerialPort::Readiness SerialPort::pollReadable(int realMs)
{
    if (fd_ < 0)
        return Readiness::Gone;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, realMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Readiness::Gone;
        // Readable is tested before the hang-up, so bytes that came in before the line dropped can
        // still be fetched.
        if (n > 0 && (p.revents & POLLIN))
            return Readiness::Readable;
        if (n > 0)
            return Readiness::Gone; // hung up or failed, with nothing left to read
        return Readiness::Quiet;
    }
}

bool SerialPort::waitReadable(int realMs)
{
    return pollReadable(realMs) == Readiness::Readable;
}

bool SerialPort::waitReadableUntil(const wax::Clock& clock, wax::Clock::SteadyPoint deadline,
                                   std::chrono::steady_clock::time_point realLimit)
{
    for (;;) {
        const wax::Clock::Duration left = deadline - clock.now();
        int sliceMs = 0;
        if (left > wax::Clock::Duration::zero()) {
            // At most a few milliseconds at a time: the clock may be moved (or change its pace) meanwhile.
            const auto real = std::chrono::ceil<std::chrono::milliseconds>(clock.toReal(left));
            sliceMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(real.count(), kClockLookMs));
        }
        const Readiness readiness = pollReadable(sliceMs);
        if (readiness != Readiness::Quiet)
            return readiness == Readiness::Readable;
        // Tested after the poll, so a deadline already past still gets one look at the line
        // without waiting.
        if (left <= wax::Clock::Duration::zero())
            return false;
        if (std::chrono::steady_clock::now() >= realLimit)
            return false;
    }
}

} // namespace tolm::platform
