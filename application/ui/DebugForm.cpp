#include "ui/DebugForm.h"

#include "ui/DiagnosticsMachine.h"
#include "ui/MsgForm.h"
#include "boards/PrintStatus.h"
#include "ui/UiResources.h"
#include "ui_DebugForm.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "core/Singleton.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using PromptButton::kClose;
using PromptButton::kYesNo;
using PromptIcon::kError;
using PromptIcon::kInformation;
constexpr float kExtrusionZ = 80000;
constexpr int kSensorFault = 17;
constexpr int kXAxisFault = 0x20002;
constexpr int kZAxisFault = 0x20004;
constexpr int kJetsPerHead = 880;
constexpr int kHeads = 3;

void sleepMs(int ms)
{
    wax::Clock::instance().sleepMs(ms);
}

} // namespace

// What a test shares with its worker. The page owns it for the whole slot and releases it only after the worker's
// last act: the stop request is an atomic flag, the end is a latch the page waits for in its loop.
struct DebugForm::TestRun {
    explicit TestRun(QString promptKey) : key(std::move(promptKey)) {}

    QEventLoop loop;
    const QString key;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    int result = 0; // written by the worker, read by the page after the end
    int counter = 0;
    QString report;
    PrintState savedStatus = PrintState::Idle;

    std::mutex lock;
    std::condition_variable released;
    bool workerLeft = false;

    bool stopping() const { return stopRequested.load(); }

    // The worker's last act: mark the end, wake the page's loop on its own thread, then let go of this object.
    void finish()
    {
        ended.store(true);
        QMetaObject::invokeMethod(
            &loop, [this] { loop.quit(); }, Qt::QueuedConnection);
        std::lock_guard<std::mutex> guard(lock);
        workerLeft = true;
        released.notify_all();
    }

    // Takes the page's prompt down (only if it is still this page's message), on the GUI thread.
    void closePrompt()
    {
        MsgForm* overlay = Singleton<MsgForm>::ifMade();
        if (!overlay)
            return;
        const QString owner = key;
        QMetaObject::invokeMethod(
            overlay,
            [overlay, owner] {
                if (overlay->isUp() && overlay->ownerKey() == owner)
                    overlay->closeWithResult(1);
            },
            Qt::QueuedConnection);
    }
};

DebugForm::DebugForm(QWidget* parent) : QWidget(parent), ui(new Ui::DebugForm)
{
    initUiResources();
    ui->setupUi(this);
}

DebugForm::~DebugForm()
{
    delete ui;
}

void DebugForm::on_pushButton_back_clicked()
{
    hide();
}

bool DebugForm::refuseUnlessIdle(std::optional<MachineActionLock::Claim>& hold)
{
    if (testRunning_)
        return true;
    // Every test moves axes or fires jets: none may run beside a print job, paused or not.
    if (PrintStatus::state() != PrintState::Idle) {
        execMsg(tr("机器处于非空闲状态(打印/暂停)，无法进行此流程"), kInformation, kClose);
        return true;
    }
    // Nor beside a remote client's homing, move or firing still under way: one owner moves the machine.
    hold.emplace(machineActions(), machineOwner_, true, kMachineHolder);
    if (!hold->refused())
        return false;
    const std::string holder = hold->heldBy();
    hold.reset();
    MLOG(QStringLiteral("diagnostics test refused: the machine is held by %1").arg(QString::fromStdString(holder)));
    execMsg(tr("机器正被 %1 使用，无法进行此流程").arg(shownHolder(holder)), kInformation, kClose);
    return true;
}

void DebugForm::startOnPool(TestRun& run, void (*task)(TestRun&))
{
    TestRun* shared = &run;
    QThreadPool::globalInstance()->start(QRunnable::create([shared, task] {
        task(*shared);
        shared->finish();
    }));
}

void DebugForm::waitForWorker(TestRun& run, bool stop)
{
    if (stop)
        run.stopRequested.store(true);
    while (!run.ended.load())
        run.loop.exec();
    std::unique_lock<std::mutex> guard(run.lock);
    run.released.wait(guard, [&run] { return run.workerLeft; });
}

namespace {

// Keeps the page's "a test is running" mark for the length of a slot.
class RunningMark {
public:
    explicit RunningMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~RunningMark() { mark_ = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    bool& mark_;
};

} // namespace

void DebugForm::on_pushButton_presssInk_clicked()
{
    std::optional<MachineActionLock::Claim> machineHold;
    if (refuseUnlessIdle(machineHold))
        return;
    RunningMark running(testRunning_);
    extrudeWax();
}

void DebugForm::extrudeWax()
{
    if (DiagnosticsMachine::instance().getZPos() != kExtrusionZ) {
        if (!execMsg(tr("请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？"), kInformation, kYesNo))
            return;
        showMsg(tr("Z 轴运动中，请注意观察"), kInformation, kClose);
        TestRun move(msgKey);
        startOnPool(move, &DebugForm::zMoveTask);
        waitForWorker(move, false);
    }
    if (!execMsg(tr("喷头下方是否放置容器，即将开始挤蜡？"), kInformation, kYesNo))
        return;
    TestRun press(msgKey);
    startOnPool(press, &DebugForm::pressInkTask);
    askUntilExtrusionEnds();
    showMsg(tr("请稍后，挤蜡即将完成"), kInformation, kClose);
    waitForWorker(press, true);
    execMsg(tr("挤蜡完成"), kInformation, kClose);
}

void DebugForm::askUntilExtrusionEnds()
{
    // The question is answered: Yes ends the extrusion, No lets it go on and asks again. A question the overlay
    // cannot show (another's message is up) or nobody can answer (the application closes) ends it too: wax is not
    // pressed with nobody able to stop it.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    while (!execMsg(tr("是否取消挤蜡？"), kInformation, kYesNo)) {
        if (overlay->isClosing() || (overlay->isUp() && overlay->ownerKey() != msgKey))
            return;
    }
}

void DebugForm::zMoveTask(TestRun&)
{
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    machine.zMoveZero();
    machine.zMovePos(kExtrusionZ);
}

void DebugForm::pressInkTask(TestRun& run)
{
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    while (!run.stopping()) {
        if (!machine.checkHeadInkLevels())
            machine.pressInk();
        sleepMs(1000);
    }
    machine.sendAirParameters();
}

void DebugForm::on_pushButton_pullInkStation_clicked()
{
    std::optional<MachineActionLock::Claim> machineHold;
    if (refuseUnlessIdle(machineHold))
        return;
    RunningMark running(testRunning_);
    if (!execMsg(tr("墨站是否正确放置，运动范围内是否清洁"), kInformation, kYesNo))
        return;
    showMsg(tr("请稍后，准备中..."), kInformation, kClose);
    QCoreApplication::processEvents();

    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    int r = machine.xMoveZero_Wait();
    if (r == 0) {
        machine.setXSpeed(400);
        r = machine.xMovePos_Wait(690000);
    }
    if (r == 0)
        r = machine.xMovePos_Wait(550000);
    if (r != 0) {
        showMsg(tr("X轴错误(%1)").arg(r), kError, kClose);
        return;
    }
    if (machine.checkElectricStatus() == 1 && machine.checkElectricStatus() == 1) {
        execMsgCode(kSensorFault, EventHandler::eventText(kSensorFault), kError, kClose);
        machine.setElectricStatus(0);
        return;
    }
    r = machine.zMoveZero();
    if (r == 0)
        r = machine.zMovePos_Wait(12000);
    if (r == 0)
        r = machine.zMoveZero();
    if (r == 0)
        r = machine.zMovePos_Wait(145000);
    if (r != 0) {
        showMsg(EventHandler::eventText(kZAxisFault) + QString::number(r), kError, kClose);
        return;
    }

    TestRun run(msgKey);
    startOnPool(run, &DebugForm::pullInkStationTask);
    // A worker that failed before the prompt went up closes it as soon as it is shown.
    if (!run.ended.load())
        execMsg(tr("关闭弹窗后完成测试"), kInformation, kClose);
    showMsg(tr("请稍后，测试即将完成"), kInformation, 0);
    waitForWorker(run, true);
    execMsg(run.report + tr("测试完成(%1)").arg(run.counter), kInformation, kClose);
}

void DebugForm::pullInkStationTask(TestRun& run)
{
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    const int pullPosition = int(Singleton<SysConfig>::instance()->getNumber(QStringLiteral("PullInkStack")));
    const int pressPosition = int(Singleton<SysConfig>::instance()->getNumber(QStringLiteral("xPressInkPos")));
    while (!run.stopping()) {
        ++run.counter;
        bool outputOn = false;
        QString fault;
        int r = machine.xMoveZero_Wait();
        if (r == 0) {
            machine.setXSpeed(300);
            r = machine.xMovePos_Wait(pullPosition);
        }
        if (r == 0) {
            sleepMs(1000);
            machine.setElectricStatus(1);
            outputOn = true;
            sleepMs(1000);
            r = machine.xMovePos_Wait(pressPosition);
        }
        if (r == 0) {
            if (machine.checkElectricStatus() != 1 && machine.checkElectricStatus() != 1)
                fault = EventHandler::eventText(kSensorFault);
            else
                r = machine.xMovePos_Wait(pullPosition);
        }
        if (r != 0)
            fault = EventHandler::eventText(kXAxisFault) + QString::number(r);
        if (fault.isEmpty()) {
            machine.setElectricStatus(0);
            continue;
        }
        // The output must not stay on with nobody watching the ink stack.
        if (outputOn)
            machine.setElectricStatus(0);
        run.report += fault;
        run.closePrompt();
        return;
    }
}

void DebugForm::on_pushButton_printDot_clicked()
{
    std::optional<MachineActionLock::Claim> machineHold;
    if (refuseUnlessIdle(machineHold))
        return;
    RunningMark running(testRunning_);
    if (!execMsg(tr("墨站是否正确放置，运动范围内是否清洁"), kInformation, kYesNo))
        return;
    showMsg(tr("请稍后，准备中..."), kInformation, kClose);
    TestRun run(msgKey);
    std::thread worker([&run] {
        printDotTask(run);
        run.finish();
    });
    showMsg(tr("请稍后，测试即将完成"), kInformation, 0);
    waitForWorker(run, false);
    worker.join();
    if (run.result != 0)
        execMsgCode(run.result, EventHandler::eventText(EventCode(run.result)), kError, kClose);
    else
        execMsg(tr("测试完成(%1)").arg(run.counter), kInformation, kClose);
}

void DebugForm::printDotTask(TestRun& run)
{
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    // Marked busy so that no job starts while the axes move and the jets fire.
    run.savedStatus = PrintStatus::state();
    PrintStatus::setState(PrintState::Paused);
    [&] {
        run.result = machine.homeAxes();
        if (run.result != 0)
            return;
        run.result = machine.cleanNozzle(true);
        if (run.result != 0)
            return;
        const float zStart = Singleton<SysConfig>::instance()->getNumber(QStringLiteral("ZStartPos"));
        run.result = machine.zMovePos(zStart) ? 1 : 0;
        if (run.result != 0)
            return;
        if (machine.xMoveZero() == 0 && !machine.xMovePos(250000)) {
            for (int board = 1; board <= kHeads; ++board) {
                for (int jet = 1; jet <= kJetsPerHead; ++jet)
                    machine.setAutofireMask(board, jet, 1);
                machine.autofireStop(board);
                sleepMs(1000);
                machine.autofireStart(board, 20000.0f, 0, 1, 1000);
                // The final message counts the heads that fired: 0 tells the operator that none did.
                ++run.counter;
            }
        }
        sleepMs(5000);
        run.result = machine.xMoveZero();
    }();
    [&] { MLOG(QString::number(run.result)); }();
    PrintStatus::setState(run.savedStatus);
}

void DebugForm::on_pushButton_zTest_clicked()
{
    std::optional<MachineActionLock::Claim> machineHold;
    if (refuseUnlessIdle(machineHold))
        return;
    RunningMark running(testRunning_);
    if (!execMsg(tr("测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？"), kInformation, kYesNo))
        return;
    TestRun run(msgKey);
    startOnPool(run, &DebugForm::zTestTask);
    execMsg(tr("是否运动测试？"), kInformation, kClose);
    showMsg(tr("请稍后，运动测试即将完成"), kInformation, kClose);
    waitForWorker(run, true);
    execMsg(tr("测试完成，请拷贝日志查看测试次数"), kInformation, kClose);
}

void DebugForm::zTestTask(TestRun& run)
{
    DiagnosticsMachine& machine = DiagnosticsMachine::instance();
    int count = 0;
    [&] {
        while (!run.stopping()) {
            if (machine.zMoveZero() != 0 || machine.zMovePos(145000))
                return;
            ++count;
            MLOG(QStringLiteral("z test cnt = %1").arg(count));
        }
    }();
}
