#include "SerialPort.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tolm::platform {

SerialPort::~SerialPort()
{
    close();
}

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
    termios line {};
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

bool SerialPort::waitReadable(int realMs)
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, realMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & POLLIN);
    }
}

} // namespace tolm::platform
