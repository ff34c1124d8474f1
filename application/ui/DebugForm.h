#pragma once
// The service technician's machine tests: cyclic wax extrusion, the ink-station pull endurance test, the dot test
// that fires every jet of the three heads at one place, and the Z-axis endurance test. Each test asks the operator
// to confirm, runs its machine steps on a worker while the page waits in a nested loop, and reports through the
// message overlay. Every test refuses to start unless the printer is idle, and takes the machine for its whole run
// the way a remote client's action does (a client's move, homing or firing is refused meanwhile). The page lives for
// the whole process; back only hides it.

#include "ui/IMsgForm.h"

#include "machine/MachineActionLock.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace Ui {
class DebugForm;
}

class DebugForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    explicit DebugForm(QWidget* parent = nullptr);
    ~DebugForm() override;

    struct TestRun;

    // How the page names itself to whoever the machine is refused while one of its tests runs.
    static constexpr const char* kMachineHolder = kDiagnosticsHolder;

public slots:
    void on_pushButton_back_clicked();
    void on_pushButton_presssInk_clicked();
    void on_pushButton_zTest_clicked();
    void on_pushButton_printDot_clicked();
    void on_pushButton_pullInkStation_clicked();

private:
    // True when the test must not start: another test of the page runs, a job prints or is paused, or the machine
    // is held by someone else (a remote client's action, a job's thread still ending), whom the operator is told.
    // Otherwise `hold` holds the machine for the test, as a client's action holds it.
    bool refuseUnlessIdle(std::optional<MachineActionLock::Claim>& hold);
    void extrudeWax();
    // Asks whether to end the extrusion until the operator says Yes.
    void askUntilExtrusionEnds();
    void startOnPool(TestRun& run, void (*task)(TestRun&));
    // Waits in the run's loop until its worker has ended; with `stop` the wait is also the request to stop.
    void waitForWorker(TestRun& run, bool stop);

    static void zMoveTask(TestRun& run);
    static void pressInkTask(TestRun& run);
    static void pullInkStationTask(TestRun& run);
    static void zTestTask(TestRun& run);
    static void printDotTask(TestRun& run);

    Ui::DebugForm* ui;
    bool testRunning_ = false;
    const std::uint64_t machineOwner_ = MachineActionLock::newOwner();
};
