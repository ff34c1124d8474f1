// The diagnostics page's head ink-level check, homing and cleaning must reach the background service and the
// print engine.
#include "ServiceTestSupport.h"

#include "clock/Clock.h"
#include "machine/Usb2Can.h"
#include "print/PrintService.h"
#include "service/BackgroundService.h"
#include "ui/DiagnosticsMachine.h"

#include "core/Singleton.h"

#include <gtest/gtest.h>

namespace {

constexpr int kXAxisTimeout = 0x20002;

TEST(WindowWorkersTest, DiagnosticsReachTheServiceAndThePrintEngine)
{
    // The axes' waits run out on the clock their own sleeps move, however busy this computer is.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    ScopedWorkFolder folder;
    folder.write("config/Ink.json", R"({"NozzleFullValue": {"Nozzle1_1": 50000, "Nozzle1_3": 50000,
        "Nozzle2_1": 50000, "Nozzle2_3": 50000, "Nozzle3_1": 50000, "Nozzle3_3": 50000}})");
    machineBus().close(); // no machine: every move ends at once as not stopped
    for (auto& level : headInkLevels())
        level = 45000;
    headInkLevels()[3] = 20000; // head 2 structure wax is low

    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    // The service is one per process and stays: only the program's first run sees the page without it.
    if (!Singleton<BackgroundService>::ifMade()) {
        EXPECT_FALSE(machine.checkHeadInkLevels()) << "no service yet: nothing to wait for";
    }

    BackgroundService* service = Singleton<BackgroundService>::instance();
    service->mainLoopPass(); // takes the full levels from config/Ink.json
    EXPECT_TRUE(machine.checkHeadInkLevels());
    headInkLevels()[3] = 45000;
    EXPECT_FALSE(machine.checkHeadInkLevels());

    // The print engine's homing and cleaning, not "configuration missing" (25).
    EXPECT_EQ(machine.homeAxes(), kXAxisTimeout);
    EXPECT_EQ(machine.cleanNozzle(false), kXAxisTimeout);

    PrintStatus::setState(PrintState::Idle);
}

} // namespace
