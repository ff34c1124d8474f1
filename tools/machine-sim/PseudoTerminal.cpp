/*
 * Creates the pseudo-terminal pair the simulator serves, and the symbolic link under which the
 * host finds it. Unplugging closes both ends and plugging makes a new pair, whose path the link
 * does not learn by itself; its owner has to call relink with it.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace machinesim {

namespace {
// Reads errno, so it must be called directly after the step that failed.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
} // namespace

PseudoTerminal::PseudoTerminal()
{
    open();
}

void PseudoTerminal::open()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        fail("posix_openpt");
    try {
        if (grantpt(master_) != 0)
            fail("grantpt");
        if (unlockpt(master_) != 0)
            fail("unlockpt");
        char name[256];
        if (ptsname_r(master_, name, sizeof name) != 0)
            fail("ptsname");
        slavePath_ = name;
        slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveKeeper_ < 0)
            fail("open " + slavePath_);
        termios tio{};
        if (tcgetattr(slaveKeeper_, &tio) != 0)
            fail("tcgetattr");
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        if (tcsetattr(slaveKeeper_, TCSANOW, &tio) != 0)
            fail("tcsetattr");
        // With a non-blocking master, a read without data returns at once instead of stopping the
        // serving thread.
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
            fail("fcntl O_NONBLOCK");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptors are closed here;
        // the -1 values also let a later plug() try again.
        if (slaveKeeper_ >= 0)
            ::close(slaveKeeper_);
        ::close(master_);
        slaveKeeper_ = -1;
        master_ = -1;
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    unplug();
}

void PseudoTerminal::unplug()
{
    if (master_ < 0)
        return;
    ::close(slaveKeeper_);
    ::close(master_);
    slaveKeeper_ = -1;
    master_ = -1;
}

void PseudoTerminal::plug()
{
    if (master_ < 0)
        open();
}

DeviceLink::DeviceLink(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target))
{
    create();
}

void DeviceLink::create()
{
    // lstat looks at the link itself, so a leftover link whose target is gone is still found and
    // replaced.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error(path_ + " exists and is not a symbolic link; not replacing it");
        if (::unlink(path_.c_str()) != 0)
            fail("unlink " + path_);
    }
    if (::symlink(target_.c_str(), path_.c_str()) != 0)
        fail("symlink " + path_);
}

DeviceLink::~DeviceLink()
{
    remove();
}

void DeviceLink::relink(std::string target)
{
    // Has to come before the new target is stored, because remove() recognises its own link by the
    // old one.
    remove();
    target_ = std::move(target);
    create();
}

void DeviceLink::remove()
{
    char buffer[4096];
    // readlink adds no terminating zero, so the length comes from n; it is negative when the path
    // is missing or is no link.
    const ssize_t n = ::readlink(path_.c_str(), buffer, sizeof buffer);
    if (n >= 0 && std::string(buffer, std::size_t(n)) == target_)
        ::unlink(path_.c_str());
}

} // namespace machinesim
