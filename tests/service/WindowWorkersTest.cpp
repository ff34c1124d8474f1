// What the service library hands to the screens below it when it is loaded: here the diagnostics page's head
// ink-level check, homing and cleaning, which must reach the background service and the print engine.
#include "ServiceTestSupport.h"

#include "clock/Clock.h"
#include "machine/MachineHooks.h"
#include "machine/Usb2Can.h"
#include "print/PrintService.h"
#include "service/BackgroundService.h"
#include "service/WindowWorkers.h"
#include "ui/DiagnosticsMachine.h"

#include "core/Singleton.h"

#include <gtest/gtest.h>

namespace {

constexpr int kXAxisTimeout = 0x20002;

TEST(WindowWorkersTest, DiagnosticsReachTheServiceAndThePrintEngine)
{
    wax::Clock::instance().setScale(100.0);
    ScopedWorkFolder folder;
    folder.write("config/Ink.json", R"({"NozzleFullValue": {"Nozzle1_1": 50000, "Nozzle1_3": 50000,
        "Nozzle2_1": 50000, "Nozzle2_3": 50000, "Nozzle3_1": 50000, "Nozzle3_3": 50000}})");
    machineBus().close(); // no machine: every move ends at once as not stopped
    for (auto& level : headInkLevels())
        level = 45000;
    headInkLevels()[3] = 20000; // head 2 structure wax is low

    ASSERT_TRUE(installBackgroundService());
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    EXPECT_FALSE(machine.checkHeadInkLevels()) << "no service yet: nothing to wait for";

    BackgroundService* service = Singleton<BackgroundService>::instance();
    service->mainLoopPass(); // takes the full levels from config/Ink.json
    EXPECT_TRUE(machine.checkHeadInkLevels());
    headInkLevels()[3] = 45000;
    EXPECT_FALSE(machine.checkHeadInkLevels());

    // Without the print engine's homing and cleaning these would be "configuration missing" (25).
    EXPECT_EQ(machine.homeAxes(), kXAxisTimeout);
    EXPECT_EQ(machine.cleanNozzle(false), kXAxisTimeout);

    PrintService::setPrintStatus(2);
    wax::Clock::instance().setScale(1.0);
}

TEST(WindowWorkersTest, YRecordsGoToTheirLog)
{
    ScopedWorkFolder folder;
    ASSERT_TRUE(installBackgroundService());
    writeYRecord(QStringLiteral("8000,8000.5\n"));
    const QByteArray log = folder.read(QStringLiteral("../.MerrowTemp/log/ydata.csv"));
    EXPECT_TRUE(log.endsWith(",8000,8000.5\n\r\n")) << log.toStdString();
}

} // namespace
