// Programs that initialise the boards and return without closing them, once per shipped description file and
// many times each (the fault it guards against showed only in some runs): every run must exit with 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRunsPerFile = 20;

std::vector<std::string> shippedDescriptions()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(WAX_SOURCE_DIR "/tolmLib/sim/configs"))
        if (entry.path().extension() == ".sim")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program's exit status in a scratch folder (its trace files stay there); -signal when a signal ended it.
int runProgram(const std::string& description, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout))
            _exit(126);
        setenv("TOLM_SIM", description.c_str(), 1);
        // Start-up waits (a Brantor head's calibrations sleep about ten seconds) pass twenty times faster; the
        // library's request time-outs still leave half a second of real time.
        setenv("WAX_CLOCK_SCALE", "20", 1);
        execl(INIT_WITHOUT_CLOSE_PROGRAM, INIT_WITHOUT_CLOSE_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return 255;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class ExitWithoutClose : public ::testing::TestWithParam<std::string> {};

TEST_P(ExitWithoutClose, EveryRunEndsCleanly)
{
    char pattern[] = "/tmp/tolm-exit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string description = std::string(WAX_SOURCE_DIR "/tolmLib/sim/configs/") + GetParam();
    for (int run = 0; run < kRunsPerFile; ++run)
        ASSERT_EQ(runProgram(description, pattern), 0) << "run " << run;
    std::filesystem::remove_all(pattern);
}

INSTANTIATE_TEST_SUITE_P(ShippedMachines, ExitWithoutClose, ::testing::ValuesIn(shippedDescriptions()),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
