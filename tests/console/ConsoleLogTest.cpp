// The console log in a child process (it moves the process's standard output): what reaches the log, that
// standard output comes back afterwards, and that a planted link under a temporary file's name is not
// followed.

#include "console/Corvane.h"

#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed search
// in the test.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tests act only inside the child and judge it afterwards by the files it left. The process id
// in the folder name keeps test processes running side by side apart, and the folder is cleared
// first in case an earlier run left one.
class ConsoleLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(testing::TempDir()) / ("console-log-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `body` in a child whose standard output and error go to files in the test folder.
    void runInChild(const std::function<void(Corvane&)>& body)
    {
        // Text still buffered at the fork would exist in both processes and could be printed
        // twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves by _exit so that it never runs the parent's exit handlers or
            // returns into the test framework. Code 3 fails the exit status check below.
            if (chdir(dir_.c_str()) != 0)
                _exit(3);
            const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Descriptors 1 and 2 now refer to the files, so the first descriptors can be closed
            // without closing the files.
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            close(out);
            close(err);
            wax::Clock::instance().setScale(1000.0); // the stop's two one-second waits
            Corvane& console = *corvane();
            console.settings.startupDirPath = dir_.string();
            body(console);
            // _exit does not flush stdio buffers, so without this the last printed lines would be
            // lost.
            std::fflush(nullptr);
            _exit(0);
        }
        // Waiting for the child also means its files are complete before the test reads them.
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    fs::path dir_;
};

TEST_F(ConsoleLogTest, CopiesStandardOutputIntoTheLogAndGivesItBack)
{
    runInChild([](Corvane& console) {
        // With true the command line itself is echoed after a ">", which the checks below find at
        // the very start of standard output.
        console.executeCmdLine("logConsole console.log", true);
        std::printf("while logging\n");
        // The text must leave the buffer while the output is still redirected; flushed after the
        // stop, it would land in stdout.txt.
        std::fflush(stdout);
        // A second log while one is running is refused: the message goes to the first log and
        // second.log is never made.
        console.executeCmdLine("logConsole second.log", false);
        console.executeCmdLine("logConsoleStop", true);
        std::printf("after stop\n");
    });
    const std::string log = readFile(dir_ / "console.log");
    EXPECT_NE(log.find("\n****************************************************\n******** Start Console Log: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("while logging\n"), std::string::npos) << log;
    EXPECT_NE(log.find("logConsole: already logging\n"), std::string::npos) << log;
    EXPECT_NE(log.find("logConsoleThread... Done\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir_ / "second.log"));

    const std::string out = readFile(dir_ / "stdout.txt");
    EXPECT_EQ(out.find(">logConsole console.log\n"), 0u) << out;
    // While logging, output goes to the log and to standard error, not to the original standard
    // output.
    EXPECT_EQ(out.find("while logging"), std::string::npos) << out;
    EXPECT_NE(out.find("logConsoleThread... Done\nafter stop\n"), std::string::npos) << out;
    EXPECT_NE(readFile(dir_ / "stderr.txt").find("while logging\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "tmp1.tmp1"));
    EXPECT_FALSE(fs::exists(dir_ / "tmp2.tmp2"));
}

TEST_F(ConsoleLogTest, DoesNotFollowALinkPlantedAsTemporaryFile)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // child starts.
    std::ofstream(dir_ / "victim.txt") << "keep me\n";
    fs::create_symlink(dir_ / "victim.txt", dir_ / "tmp1.tmp1");
    runInChild([](Corvane& console) {
        console.executeCmdLine("logConsole console.log", false);
        console.executeCmdLine("logConsoleStop", false);
        std::printf("after stop\n");
    });
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "keep me\n");
    const std::string out = readFile(dir_ / "stdout.txt");
    EXPECT_NE(out.find("Can't open tmp1.tmp1 'data'\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after stop\n"), std::string::npos) << out;
    // The link itself must survive as well: the refused start and the following stop leave it
    // where it was.
    EXPECT_TRUE(fs::is_symlink(dir_ / "tmp1.tmp1"));
}

// Comparing the whole output shows that a stop with no log running prints nothing, and that
// standard output still works after the failed start.
TEST_F(ConsoleLogTest, ReportsALogFileThatCannotBeOpened)
{
    runInChild([](Corvane& console) {
        console.executeCmdLine("logConsole no/such/folder.log", false);
        console.executeCmdLine("logConsoleStop", false);
        std::printf("after stop\n");
    });
    EXPECT_EQ(readFile(dir_ / "stdout.txt"), "Error opening console log file: no/such/folder.log\n\nafter stop\n");
}

} // namespace
} // namespace tolm::console::test
