/*
 * Runs the simulator as a child process in a fresh temporary folder and gives a test two channels
 * to it: framed bytes over the adapter device and text lines over a Unix socket. The constructor
 * launches the child, waits for its first output line and then connects. Requests are encoded and
 * answers parsed by the framing helpers. stop() closes both descriptors before it signals and
 * reaps the child, and the destructor then removes the folder.
 */
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace wiretest {

namespace {
// Only a guard against a hung simulator; no test relies on it for its result.
constexpr int kGuardMs = 60000;

// Reading one byte at a time takes nothing past the newline; an end of file or an error returns
// whatever came before it, possibly an empty string.
std::string readLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int connectControl(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot connect to " + path);
    }
    return fd;
}
} // namespace

SimProcess::SimProcess(std::vector<std::string> extraArgs, bool withLog, Device device)
{
    // TMPDIR is honoured so that a runner that kills its test program (a run given up as too slow) can take the
    // folder away with its own.
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in this buffer, so afterwards the string itself is the
    // folder's name. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/machinesim-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;

    std::vector<std::string> args = {MACHINE_SIM_PATH, "--adapter-link", linkPath(), "--control", controlPath()};
    if (withLog) {
        args.push_back("--log");
        args.push_back(logPath());
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // Should the test program die, the simulator goes with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The copy made by dup2 does not inherit close-on-exec, so stdout survives execv while
        // both original pipe ends close.
        dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    // Blocks until a line or end of file. The parent's write end is already closed, so a child
    // that fails in execv and exits with 127 ends the read with an empty line, and the check below
    // throws.
    stdoutLine_ = readLine(out[0]);
    ::close(out[0]);
    if (stdoutLine_.rfind("adapter: ", 0) != 0)
        throw std::runtime_error("machine-sim did not start: '" + stdoutLine_ + "'");

    if (device == Device::Open)
        openDevice();

    control_ = connectControl(controlPath());
}

int SimProcess::openWatch(const std::string& request) const
{
    const int fd = connectControl(controlPath());
    const std::string line = request + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
        ::close(fd);
        throw std::runtime_error("cannot send '" + request + "' to " + controlPath());
    }
    return fd;
}

void SimProcess::reopenDevice()
{
    if (device_ >= 0)
        ::close(device_);
    device_ = -1;
    openDevice();
}

void SimProcess::openDevice()
{
    device_ = ::open(linkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device_ < 0)
        throw std::runtime_error("cannot open " + linkPath());
    termios tio{};
    tcgetattr(device_, &tio);
    // Raw mode turns off echo, line buffering and character translation, so frame bytes pass
    // unchanged.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(device_, TCSANOW, &tio);
}

SimProcess::~SimProcess()
{
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

int SimProcess::stop()
{
    if (device_ >= 0)
        ::close(device_);
    if (control_ >= 0)
        ::close(control_);
    device_ = control_ = -1;
    // After the first stop pid_ is -1, so a later call, the destructor's included, returns here.
    // Without this, kill with -1 would signal every process the user may signal.
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SimProcess::control(const std::string& command)
{
    const std::string line = command + "\n";
    if (::send(control_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return "send failed";
    // The simulator answers each command with one line, in order. An answer given up on is still owed: it is
    // passed over when it comes, so that it is never taken for the answer of a later command. A signal (a child
    // process of the program under test ending) interrupts a wait without ending it.
    ++owedAnswers_;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    for (;;) {
        // A command that timed out leaves one answer owed, so the next call raises the count to 2:
        // the first line lowers it to 1 and is dropped, the second lowers it to 0 and is returned.
        if (auto end = controlInput_.find('\n'); end != std::string::npos) {
            std::string answer = controlInput_.substr(0, end);
            controlInput_.erase(0, end + 1);
            if (--owedAnswers_ == 0)
                return answer;
            continue;
        }
        // The time left is worked out anew on each pass, so signals and partial lines cannot
        // stretch the wait beyond the guard.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(guard - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return "no answer";
        pollfd p{control_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return "no answer";
        char buffer[4096];
        const ssize_t n = ::recv(control_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "closed";
        controlInput_.append(buffer, std::size_t(n));
    }
}

void SimProcess::send(const Bytes& wire)
{
    ASSERT_EQ(::write(device_, wire.data(), wire.size()), ssize_t(wire.size()));
}

Bytes SimProcess::readFrames(std::size_t count)
{
    Bytes wire;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    // Everything received is parsed again on each pass, so a frame split across reads counts once
    // its tail arrives; frames with a bad checksum count too. The 50 ms poll lets the guard be
    // checked while the device is quiet.
    while (parse(wire).frames.size() < count && std::chrono::steady_clock::now() < guard) {
        pollfd p{device_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        std::uint8_t buffer[1024];
        const ssize_t n = ::read(device_, buffer, sizeof buffer);
        if (n > 0)
            wire.insert(wire.end(), buffer, buffer + n);
    }
    return wire;
}

Bytes SimProcess::exchange(const Frame& frame)
{
    send(frame);
    Parsed parsed = parse(readFrames(1));
    // An empty result means no frame, more than one in the bytes read, or a bad checksum.
    if (parsed.frames.size() != 1 || !parsed.frames[0].checksumOk)
        return {};
    return parsed.frames[0].bytes;
}

std::string SimProcess::logText() const
{
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace wiretest
