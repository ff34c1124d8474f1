/*
 * Sets up a serial device through termios and moves bytes over it, with poll doing the waiting
 * because reads are set never to block. Opening configures the line; after that, reads, writes and
 * explicit hang-up checks feed one atomic flag saying the device is gone. The flag is never
 * cleared, so a lost line has to be replaced by a newly opened one. Calls interrupted by a signal
 * are repeated.
 */
#include "linux/SerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace merrow {

namespace {
// B0 marks a rate without an entry. In termios it would mean hanging up the line, so the caller
// turns it into an error and does not apply it.
speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B0;
    }
}
} // namespace

bool configureRawLine(int fd, int baud, std::string* error)
{
    const speed_t speed = speedOf(baud);
    if (speed == B0) {
        *error = "unsupported baud rate " + std::to_string(baud);
        return false;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        *error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // The character size is a field of several bits, so it is cleared before CS8 is set.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a board without carrier detect still works; CREAD
    // turns the receiver on.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    // With both values at zero a read returns at once with what is there, which leaves the
    // time-out to poll in readSome.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }
    // Pseudo-terminals have no modem lines; a refusal there changes nothing for the bytes.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
    tcflush(fd, TCIOFLUSH);
    return true;
}

std::unique_ptr<SerialLine> SerialLine::open(const std::string& path, int baud, std::string* error)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal, where a hang-up could
    // signal this process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<SerialLine> line(new SerialLine(fd));
    // A port whose settings are refused stays usable as found, as the reader board's driver would leave it.
    std::string settingsError;
    // Here *error may be filled although a line is returned, so success is judged by the pointer.
    // A requested 19200 is opened at 115200.
    if (!configureRawLine(fd, baud == 9600 ? 9600 : 115200, &settingsError))
        *error = path + ": " + settingsError;
    return line;
}

SerialLine::~SerialLine()
{
    ::close(fd_);
}

bool deviceHungUp(int fd)
{
    // No events are asked for, because poll reports hang-up, error and an invalid descriptor
    // regardless; the zero time-out makes it return at once.
    pollfd device{fd, 0, 0};
    return fd >= 0 && ::poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SerialLine::hungUp()
{
    if (deviceHungUp(fd_))
        gone_ = true;
    return gone_.load();
}

void SerialLine::noteError(int error)
{
    if (error == EIO || error == ENXIO || error == ENODEV || error == EBADF)
        gone_ = true;
    // Leaves the failed call's error in errno for the caller, whatever happened in between.
    errno = error;
}

int SerialLine::readSome(std::uint8_t* buffer, int count, int timeoutMs, int wakeFd)
{
    if (count <= 0)
        return -1;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const pollfd& pfd = fds[0];
    int ready;
    do {
        // An interrupted wait starts again with the full time-out, so signals can stretch it.
        ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // A hang-up with bytes still waiting is not noted yet: they are read first, and a later call
    // that finds none sets the flag.
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN))
        gone_ = true;
    // A wake-up alone ends here. wakeFd is not read, so it stays readable until its owner drains
    // it; if the device has data too, that data is returned.
    if (ready <= 0 || !(pfd.revents & POLLIN))
        return -1;
    ssize_t n;
    do {
        n = ::read(fd_, buffer, std::size_t(count));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        noteError(errno);
    return n > 0 ? int(n) : -1;
}

int SerialLine::writeAll(const std::uint8_t* bytes, int count)
{
    if (count <= 0)
        return -1;
    int done = 0;
    while (done < count) {
        // A write may take only part: if 4 of 10 bytes go out, the next round offers the remaining
        // 6 from bytes + 4. After -1 some bytes may already have been sent.
        const ssize_t n = ::write(fd_, bytes + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            noteError(errno);
        if (n <= 0)
            return -1;
        done += int(n);
    }
    // No tcdrain: a reader board that stopped reading would hold the caller for ever, and every answer is
    // waited for with a time-out anyway.
    return done;
}

} // namespace merrow
