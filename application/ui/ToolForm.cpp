/*
 * Runs the tools menu: it opens sub-pages, saves logs, installs update packages and switches the
 * computer off. The widgets are made by buildWidgets and not by the constructor, so ui can be null
 * while disk reports already arrive in drives_. Logs and updates are copied through the shared
 * FileForm, and releaseOwnMessage then frees the shared overlay for this page's own result or
 * question. Update and power-off both check for an active job before they begin.
 */
#include "ui/ToolForm.h"
#include "ui_ToolForm.h"

#include "ui/UiResources.h"

#include "ui/FileForm.h"
#include "ui/MachineForm.h"
#include "ui/MainWindow.h"
#include "ui/MaintainForm.h"
#include "ui/MsgForm.h"
#include "ui/DebugForm.h"
#include "ui/SubPage.h"
#include "boards/PrintStatus.h"
#include "ui/UserInfoForm.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "linux/SystemCommands.h"
#include "linux/UsbVolumes.h"
#include "boards/BoardApi.h"

#include <clock/Clock.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using PromptButton::kYesNo;
constexpr int kPowerOffSteps = 600;
// 600 steps of 1000 ms make the countdown 600 s. The step length also caps a single timer run in
// waitOnClock.
constexpr int kPowerOffStepMs = 1000;
constexpr float kHeaterParkDegrees = 10.0f;
const char* const kLogNames[] = {"merrow.log", "air.csv", "temp.csv", "ydata.csv", "event.csv"};
const char* const kUpdatePackage = "Merrow.7z";
constexpr EventCode kNoUpdateFile = 0x24;

} // namespace

ToolForm::ToolForm(QWidget* parent) : BuiltOnShow(parent)
{
    setObjectName(QStringLiteral("ToolForm"));
}

void ToolForm::buildWidgets()
{
    if (ui)
        return;
    initUiResources();
    ui = new Ui::ToolForm;
    ui->setupUi(this);
    // Disks may have been reported before the widgets existed; the buttons catch up with them
    // here.
    showDiskPresence();
}

ToolForm::~ToolForm()
{
    delete ui;
}

QStringList ToolForm::logFileNames()
{
    QStringList names;
    for (const char* name : kLogNames)
        names << QString::fromLatin1(name);
    // The backup number follows the full name, as in merrow.log1, which makes 5 + 3 x 5 = 20 names
    // in all.
    for (int backup = 1; backup <= 3; ++backup)
        for (const char* name : kLogNames)
            names << QString::fromLatin1(name) + QString::number(backup);
    return names;
}

void ToolForm::uDiskChange(std::uint8_t letter)
{
    drives_.report(letter);
    if (ui)
        showDiskPresence();
}

void ToolForm::showDiskPresence()
{
    const bool present = drives_.any();
    ui->pushButton_Log->setEnabled(present);
    ui->pushButton_update->setEnabled(present);
}

QString ToolForm::diskRoot() const
{
    const QStringList roots = drives_.roots();
    return roots.isEmpty() ? QString() : roots.first();
}

void ToolForm::on_pushButton_machineInfo_clicked()
{
    showSubPage(Singleton<MachineForm>::instance());
}

void ToolForm::on_pushButton_UserInfo_clicked()
{
    showSubPage(Singleton<UserInfoForm>::instance());
}

void ToolForm::on_pushButton_Debug_clicked()
{
    showSubPage(Singleton<DebugForm>::instance());
}

void ToolForm::on_pushButton_3_clicked()
{
    showSubPage(Singleton<MaintainForm>::instance());
}

void ToolForm::releaseOwnMessage()
{
    MsgForm* overlay = Singleton<MsgForm>::instance();
    const QString owner = overlay->ownerKey();
    // The overlay is shared, so a message whose owner key is neither this page's nor the copier's
    // is left up.
    if (overlay->isUp() && (owner == msgKey || owner == Singleton<FileForm>::instance()->msgKey))
        overlay->closeWithResult(1);
}

void ToolForm::on_pushButton_Log_clicked()
{
    const QString root = diskRoot();
    if (root.isEmpty())
        return;
    const QString target = QDir(root).filePath(QStringLiteral("log"));
    QDir().mkpath(target);
    FileForm* copier = Singleton<FileForm>::instance();
    QStringList failed;
    for (const QString& name : logFileNames()) {
        const QString source = logFilePath(name);
        // A log that does not exist (a backup not made yet) is skipped, not a failure, and not tried either.
        if (!QFile::exists(source))
            continue;
        // A failed copy does not end the loop; the names are gathered and told in one message.
        if (!copier->copyFile(source, QDir(target).filePath(name), true))
            failed << name;
    }
    releaseOwnMessage();
    if (!failed.isEmpty()) {
        execMsg(tr("以下日志保存失败:") + QLatin1Char('\n') + failed.join(QLatin1Char('\n')), 3, PromptButton::kClose);
        return;
    }
    // The operator is told where to find them: otherwise the press looks as if it did nothing.
    showMsg(tr("日志已保存到U盘的 log 文件夹"), 1, PromptButton::kClose);
}

void ToolForm::on_pushButton_update_clicked()
{
    if (!drives_.any())
        return;
    // Installing means restarting the computer: never while a job is printing, paused, or still parking.
    if (refusedDuringJob(tr("打印中不能更新,请在打印结束后再试")))
        return;
    // The package may be on any of the disks present; the one that came last is looked at first.
    QString root;
    // Once root is set, the isEmpty test passes over the rest, so the first disk in the list that
    // holds any of the three packages wins.
    for (const QString& candidate : drives_.roots()) {
        const QDir dir(candidate);
        for (const char* package : {"Plyweaver.7z", "firmware.7z", "Merrow400.7z"})
            if (root.isEmpty() && QFileInfo(dir.filePath(QString::fromLatin1(package))).isFile())
                root = candidate;
    }
    if (root.isEmpty()) {
        showMsg(EventHandler::eventText(kNoUpdateFile), 2, PromptButton::kClose);
        return;
    }
    FileForm* copier = Singleton<FileForm>::instance();
    const QString target = QString::fromLatin1(kUpdatePackage);
    const QDir disk(root);
    // Plyweaver.7z is tried before firmware.7z, and both are copied to the same target name, so
    // one press installs one package. The first copy that succeeds restarts the computer without a
    // question; the other package, if present, stays on the disk. When a copy fails the next one
    // is tried.
    for (const QString& package : {QStringLiteral("Plyweaver.7z"), QStringLiteral("firmware.7z")}) {
        if (copier->copyFile(disk.filePath(package), target, false)) {
            QFile::remove(disk.filePath(package));
            restartComputer();
            return;
        }
    }
    const QString application = disk.filePath(QStringLiteral("Merrow400.7z"));
    if (!copier->copyFile(application, target, false))
        return;
    QFile::remove(application);
    releaseOwnMessage();
    // A No skips just the restart; the package has been copied by then.
    if (execMsg(tr("是否立即重启完成升级?"), 2, kYesNo))
        restartComputer();
}

// Sets a deadline on the shared clock and lets a single-shot timer look at it until it has passed.
// Events are handled meanwhile, and a manual clock moved past the deadline ends the wait at the
// next look.
void ToolForm::waitOnClock(int milliseconds)
{
    wax::Clock& clock = wax::Clock::instance();
    const auto deadline = clock.now() + std::chrono::milliseconds(milliseconds);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        const auto left = deadline - clock.now();
        if (left <= wax::Clock::Duration::zero()) {
            loop.quit();
            return;
        }
        // A manual clock is looked at again shortly; a running one is waited for in its real equivalent.
        const auto real = clock.isManual() ? std::chrono::milliseconds(10)
                                           : std::chrono::ceil<std::chrono::milliseconds>(clock.toReal(left));
        // The next look is at most 1000 ms away: a real wait of 2500 ms is taken as 1000, 1000 and
        // about 500. Rounding up turns a rest of 0.4 ms into 1 ms, not into a zero wait.
        timer.start(static_cast<int>(std::clamp<std::int64_t>(real.count(), 0, kPowerOffStepMs)));
    });
    // The first look is made from inside the loop, because a quit() before exec() has no effect.
    timer.start(0);
    loop.exec();
}

bool ToolForm::refusedDuringJob(const QString& refusal)
{
    if (!PrintStatus::jobActive())
        return false;
    execMsg(refusal, 2, PromptButton::kClose);
    return true;
}

void ToolForm::on_pushButton_Power_clicked()
{
    // Switching off under a job (printing, paused or still parking) would leave wax in the heads and the axes
    // anywhere; a client may start one while the question is up, so the answer is checked again.
    const QString refusal = tr("打印中不能关机,请在打印结束后再试");
    if (refusedDuringJob(refusal) || !execMsg(tr("是否关机，请确认，如果进入关机流程，只能断电重启"), 2, kYesNo) ||
        refusedDuringJob(refusal))
        return;
    // waitOnClock keeps handling events, so the window is disabled to keep presses out during the
    // countdown.
    if (MainWindow* window = Singleton<MainWindow>::ifMade())
        window->setEnabled(false);
    // Nine set points are lowered, heaters 1 to 3 on boards 1 to 3, before the countdown starts,
    // so the heads can cool while it runs.
    for (int board = 1; board <= 3; ++board)
        for (int heater = 1; heater <= 3; ++heater)
            lockTolmSetThermalSetpoint(board, 1, heater, kHeaterParkDegrees);
    for (int step = 0; step < kPowerOffSteps; ++step) {
        showProgress(QString(), tr("关机中,请稍后..."), float(step), float(kPowerOffSteps));
        waitOnClock(kPowerOffStepMs);
    }
    showMsg(tr("请关闭电源"), 1, 0);
    powerOffComputer();
}
