#pragma once
// A console on simulated boards in a folder of its own. startConsole makes and enters the folder, installs the
// described machine as the boards and keeps the console's settings; TearDown forgets the heads, closes the boards,
// gives the settings back, removes the machine and leaves and removes the folder. A fixture adds its own steps
// around these.

#include "console/ConsoleSettings.h"
#include "sim/SimBoardDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tolm::console::test {

class ConsoleFixture : public testing::Test {
protected:
    // `folder` names the temporary folder (the process id is added); `machine` is a description text, or the
    // path of a description file when it ends in ".sim".
    void startConsole(const std::string& folder, const std::string& machine);
    void TearDown() override;

    // The simulated printer's own description file.
    static std::string defaultMachine();
    // What the console printed for one command line.
    static std::string run(const std::string& line);
    // Ends a print and drops the images the library keeps for the process, so the next test cannot load into them.
    static void stopPrinting();

    std::filesystem::path previous_, dir_;
    std::shared_ptr<sim::SimBoardDriver> driver_;
    ConsoleSettings saved_;
};

} // namespace tolm::console::test
