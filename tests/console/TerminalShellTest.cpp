// tolmconsole at a terminal: a pseudo-terminal types into it as an operator would.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Real-time limits here are only safety nets: every wait ends as soon as the text it waits for appears.
constexpr auto kSafetyNet = 30s;

// Runs the console as a child process on a pseudo-terminal and keeps the master side, where the
// test types and reads. Everything read is appended to output_ and nothing is removed from it, so
// a position returned by waitFor stays valid as the `from` of a later search.
class TerminalSession {
public:
    explicit TerminalSession(const fs::path& folder)
    {
        // The child gets the terminal's other side as its standard input, output and error and as
        // its controlling terminal. The parent sees the child's pid here, the child sees 0.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            // The forked copy of the test program leaves through _exit, so neither its exit
            // handlers nor its inherited output buffers run a second time. Status 3 means the
            // folder could not be entered, 4 that the console could not be executed; waitForExit
            // hands either to the test.
            if (chdir(folder.c_str()) != 0)
                _exit(3);
            setenv("TERM", "dumb", 1);
            unsetenv("TOLM_SIM");
            setenv("WAX_CLOCK_SCALE", "1000", 1);
            const std::string program = std::string(WAX_BINARY_DIR) + "/tools/tolmconsole/tolmconsole";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(4);
        }
    }
    ~TerminalSession()
    {
        // Once waitForExit has reaped the child its pid may belong to another process, so ended_
        // keeps the kill away from it.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    bool started() const { return pid_ > 0; }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads until `text` appears after `from`; returns its position, or npos after the safety net.
    std::size_t waitFor(const std::string& text, std::size_t from = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
        for (;;) {
            // Searches what has already arrived before reading more, so text that came in during
            // an earlier wait is found at once.
            const std::size_t at = output_.find(text, from);
            if (at != std::string::npos)
                return at;
            if (std::chrono::steady_clock::now() > deadline || !readSome())
                return std::string::npos;
        }
    }

    int waitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            // Keeps draining the terminal while waiting: a child blocked on a full terminal buffer
            // could not reach its exit.
            readSome();
        }
        ended_ = true;
        // Death by a signal gives -1, as running past the deadline does, so neither can pass for
        // an exit status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Waits until the line editor has the terminal (canonical mode off): keys typed before that are handled
    // by the terminal's own line discipline, which may drop an end-of-input when the editor takes over.
    bool waitForEditor()
    {
        const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
        for (;;) {
            termios mode{};
            if (tcgetattr(master_, &mode) == 0 && !(mode.c_lflag & ICANON))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            readSome();
        }
    }

    const std::string& output() const { return output_; }

private:
    // Waits at most 100 ms and takes at most 4096 bytes, so the callers get to check their
    // deadlines between reads. True does not mean that something arrived; false means that poll
    // itself failed.
    bool readSome()
    {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 100) < 0)
            return false;
        if (fd.revents & POLLIN) {
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got > 0)
                output_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string output_;
};

class TerminalShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps test programs running at the same time out of each other's folders.
        dir_ = fs::path(testing::TempDir()) / ("console-pty-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TerminalShellTest, RunsAnEditedLineAndEndsAtEndOfInput)
{
    TerminalSession shell(dir_);
    ASSERT_TRUE(shell.started());
    ASSERT_NE(shell.waitFor("tolm> "), std::string::npos);
    ASSERT_TRUE(shell.waitForEditor());
    shell.type("echx\x7fo edited\r"); // a typing error mended with backspace
    // The prompt ends in "> " with a space, so ">echo edited" cannot match the line being typed,
    // only the console's own repeat of the mended command.
    const std::size_t ran = shell.waitFor(">echo edited\r\nedited\r\n");
    ASSERT_NE(ran, std::string::npos) << shell.output();
    // Searching from `ran` skips the prompt that was there before the command.
    ASSERT_NE(shell.waitFor("tolm> ", ran), std::string::npos) << shell.output();
    ASSERT_TRUE(shell.waitForEditor());
    shell.type("\x04");
    EXPECT_EQ(shell.waitForExit(), 0) << shell.output();
}

TEST_F(TerminalShellTest, CtrlCEndsARunningScriptAndTheShellGoesOn)
{
    // The last line of outer.tolm would run if the interrupt ended only the nested script, so its
    // text tells the two outcomes apart.
    std::ofstream(dir_ / "outer.tolm") << "echo started\n< inner.tolm,100000000,1,1,1\necho not reached\n";
    std::ofstream(dir_ / "inner.tolm") << "echo inner\nsleepMs 1000\n";
    TerminalSession shell(dir_);
    ASSERT_TRUE(shell.started());
    ASSERT_NE(shell.waitFor("tolm> "), std::string::npos);
    ASSERT_TRUE(shell.waitForEditor());
    shell.type("< outer.tolm,1,1\r");
    // The leading line break makes this match the printed line and not the tail of a repeated
    // "echo started".
    const std::size_t started = shell.waitFor("\r\nstarted\r\n");
    ASSERT_NE(started, std::string::npos) << shell.output();
    // The interrupt reaches the script nested in the running one: its lines are running.
    ASSERT_NE(shell.waitFor("\r\ninner\r\ninner\r\n", started), std::string::npos) << shell.output();
    shell.type("\x03");
    const std::size_t prompt = shell.waitFor("tolm> ", started);
    ASSERT_NE(prompt, std::string::npos) << shell.output();
    ASSERT_TRUE(shell.waitForEditor());
    shell.type("echo after\r");
    const std::size_t after = shell.waitFor("\r\nafter\r\n", prompt);
    ASSERT_NE(after, std::string::npos) << shell.output();
    // The repeated command would end in the same text as its output, so this rules out both. It is
    // checked after "after" was printed, when a continuing script's output would already have
    // come.
    EXPECT_EQ(shell.output().find("not reached\r\n"), std::string::npos);
    ASSERT_NE(shell.waitFor("tolm> ", after), std::string::npos) << shell.output();
    ASSERT_TRUE(shell.waitForEditor());
    shell.type("\x04");
    EXPECT_EQ(shell.waitForExit(), 0) << shell.output();
}

} // namespace
