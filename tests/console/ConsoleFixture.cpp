/*
 * Gives each test a simulated machine and takes it down in reverse. The driver goes in before the
 * settings are saved, and it is removed only after the heads are reset and the boards closed, as
 * both may still need it. The old working folder is entered again before the temporary one is
 * deleted.
 */
#include "ConsoleFixture.h"

#include "console/Corvane.h"
#include "port/BoardDriverPort.h"
#include "tolmapi.h"

#include <unistd.h>

namespace tolm::console::test {

namespace fs = std::filesystem;

void ConsoleFixture::startConsole(const std::string& folder, const std::string& machine)
{
    previous_ = fs::current_path();
    dir_ = fs::path(testing::TempDir()) / (folder + "-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    std::string error;
    // A text of just ".sim" is too short to be a path and is parsed as a description.
    const bool isFile = machine.size() > 4 && machine.ends_with(".sim");
    auto description = isFile ? sim::SimDescription::load(machine, error) : sim::SimDescription::parse(machine, error);
    ASSERT_TRUE(description) << error;
    driver_ = std::make_shared<sim::SimBoardDriver>(std::move(*description));
    port::installDriverPort(driver_);
    saved_ = corvane()->settings;
}

void ConsoleFixture::TearDown()
{
    corvane()->resetHeads();
    tolmCloseAllBoards();
    corvane()->settings = saved_;
    port::installDriverPort(nullptr);
    fs::current_path(previous_);
    fs::remove_all(dir_);
}

std::string ConsoleFixture::defaultMachine()
{
    return std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/default.sim";
}

std::string ConsoleFixture::run(const std::string& line)
{
    // Only output printed before executeCmdLine returns is captured.
    testing::internal::CaptureStdout();
    corvane()->executeCmdLine(line.c_str(), false);
    return testing::internal::GetCapturedStdout();
}

void ConsoleFixture::stopPrinting()
{
    run("stop");
    tolmResetGather();
    tolmClearPackedImages(0);
}

} // namespace tolm::console::test
