/*
 * Spawns a program with its output tied to a pipe, gathers what arrives until the pipe ends or the
 * time is up, then collects the child. One deadline covers both the reading and the wait for the
 * exit. The exit status is not passed on, so a caller sees the output alone, which may be partial
 * after a time-out.
 */
#include "linux/ProgramOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Both ends of a pipe, closed when it goes.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        // Close-on-exec keeps both ends out of programs started elsewhere in this process; a stray
        // copy of the write end would hold back the end of the output.
        if (::pipe2(fd, O_CLOEXEC) != 0)
            fd[0] = fd[1] = -1;
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    // Marking the end as closed makes a second call harmless, so the destructor can follow an
    // early close without closing a reused descriptor.
    void closeEnd(int end)
    {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

QByteArray programOutput(const std::string& program, const std::vector<std::string>& arguments, int waitMs)
{
    Pipe out;
    if (out.fd[0] < 0)
        return {};
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate does not inherit close-on-exec, so the child keeps its standard output while
    // the original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&files.actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` must be a path. The pointers in argv belong
    // to the caller's strings, which outlive this call.
    if (::posix_spawn(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ) != 0)
        return {};
    // While this process held its own write end, read would never report the end of the output and
    // each run would last until the deadline.
    out.closeEnd(1);

    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{out.fd[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(out.fd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the program closed its output: it has ended or is ending
        output.append(buffer, int(n));
    }
    // The program is reaped here; one still running at the deadline is ended first.
    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped < 0 && errno == EINTR)
            continue;
        // An error other than an interruption also leaves the loop, since there is then no child
        // left to wait for.
        if (reaped != 0)
            return output;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return output;
        }
        ::usleep(1000);
    }
}
