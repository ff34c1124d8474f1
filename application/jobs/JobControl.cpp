#include "jobs/JobControl.h"

#include "jobs/DiskSpace.h"
#include "jobs/MachineFiles.h"
#include "jobs/PrintQueue.h"

#include "boards/PrintStatus.h"
#include "core/EventHandler.h"
#include "core/FileFunctions.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/OperatorPrompt.h"
#include "core/PrintParamsCheck.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "machine/MachineActionLock.h"
#include "machine/MachineRequest.h"
#include "print/PrintService.h"
#include "print/SliceToImage.h"

#include <QCoreApplication>

#include <utility>

namespace {

using PromptButton::kClose;
using PromptButton::kYesNo;

// The texts keep the home page's translation context: the shipped translations carry them under it.
QString homeText(const char* text)
{
    return QCoreApplication::translate("HomeForm", text);
}

} // namespace

JobControl::JobControl(PrintService& engine, OperatorPrompt& prompt, QString key,
                       std::function<PlatformState()> platformCheck)
    : engine_(engine), prompt_(prompt), key_(std::move(key)), platformCheck_(std::move(platformCheck))
{
}

QString JobControl::shownName(const QString& name)
{
    const int extension = name.lastIndexOf(QStringLiteral(".mrv"));
    return extension < 0 ? name : name.left(extension);
}

bool JobControl::checkDiskSpace()
{
    const DiskSpaceReading space = diskSpaceProvider()();
    if (space.onRootVolume) {
        prompt_.ask(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "请移动到 非系统磁盘")), 3, kClose, key_);
        return false;
    }
    MLOG(QStringLiteral("disk total=%1,available=%2").arg(space.totalGiB).arg(space.availableGiB));
    const DiskSpaceLimits limits = diskSpaceLimits();
    if (space.availableGiB < limits.warnBelowGiB)
        prompt_.ask(QString(),
                    homeText(QT_TRANSLATE_NOOP("HomeForm", "磁盘总容量%1G，可用空间%2G，空间不足，请删除旧模型"))
                        .arg(space.totalGiB, 0, 'f', 2)
                        .arg(space.availableGiB, 0, 'f', 2),
                    3, kClose, key_);
    return space.availableGiB >= limits.refuseBelowGiB;
}

bool JobControl::checkMachineFiles()
{
    const std::optional<UnusableFile> unusable = firstUnusableMachineFile();
    if (!unusable)
        return true;
    MLOG(QStringLiteral("start refused: %1 cannot be used (%2)").arg(unusable->file, unusable->problem));
    prompt_.tell(QString(), startRefusalText(*unusable), 3, kClose, key_);
    return false;
}

bool JobControl::loadModel(const QString& model)
{
    if (model.isEmpty()) {
        prompt_.tell(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "请选择打印文件")), 3, kClose, key_);
        return false;
    }
    const bool loaded = Singleton<SliceToImage>::instance()->loadModelParams(model) == 0;
    if (!loaded && isDiskFullError(modelIniWriteError())) {
        prompt_.tell(QString(),
                     homeText(QT_TRANSLATE_NOOP("HomeForm", "磁盘已满，模型 %1 的打印参数无法写入，不能打印"))
                         .arg(shownName(model)),
                     3, kClose, key_);
        return false;
    }
    // Every parameter the print depends on is looked at before anything is sliced by them (the images sized above
    // are only what the parameters' memory check allows); a model whose parameters can be read is told by the one
    // that does not fit.
    const bool readable = isSafeModelName(model) && !readModelIniText(modelFilePath(model)).isEmpty();
    if (const QString misfit = readable ? modelPrintParamsMisfit(modelFilePath(model)) : QString(); !misfit.isEmpty()) {
        MLOG(QStringLiteral("print of %1 refused: %2").arg(model, misfit));
        prompt_.tell(
            QString(),
            homeText(QT_TRANSLATE_NOOP("HomeForm", "模型 %1 不能在本机打印：%2")).arg(shownName(model), misfit), 3,
            kClose, key_);
        return false;
    }
    if (loaded)
        return true;
    prompt_.tell(QString(),
                 homeText(QT_TRANSLATE_NOOP("HomeForm", "模型 %1 的打印参数无法读取，不能打印")).arg(shownName(model)),
                 3, kClose, key_);
    return false;
}

JobControl::Press JobControl::pressStart(const QString& model)
{
    // A pause must always be possible, whatever the disk holds.
    if (pause())
        return Press::Paused;
    // One owner moves the machine: a client's action under way (a homing, a firing) is not run over by a job.
    if (PrintStatus::state() == PrintState::Idle) {
        if (const std::string holder = machineActions().holder(); !holder.empty()) {
            MLOG(QStringLiteral("start refused: the machine is held by %1").arg(QString::fromStdString(holder)));
            prompt_.tell(
                QString(),
                homeText(QT_TRANSLATE_NOOP("HomeForm", "机器正被 %1 使用，请稍后再开始")).arg(shownHolder(holder)), 3,
                kClose, key_);
            return Press::Refused;
        }
    }
    // A stopped job's thread still parks the machine and files the job: no new job until it has ended.
    if (PrintStatus::state() == PrintState::Idle && engine_.jobRunning()) {
        MLOG(QStringLiteral("start refused: the last job is still ending"));
        prompt_.tell(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "上一个打印任务正在结束，请稍后再开始")), 3,
                     kClose, key_);
        return Press::Refused;
    }
    // A print the machine cannot make (no positions, no heat, no wax) is not begun, and the file is named.
    if (PrintStatus::state() == PrintState::Idle && !checkMachineFiles())
        return Press::Refused;
    if (!checkDiskSpace())
        return Press::Refused;
    switch (platformCheck_()) {
    case PlatformState::InPlace: break;
    case PlatformState::NotInPlace:
        prompt_.tell(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "平台未放好")), 3, kClose, key_);
        return Press::Refused;
    case PlatformState::NoAnswer:
        // The platform is unknown: the bus (or the machine behind it) is what fails, and is named.
        prompt_.tell(EventHandler::codeText(kBusLostEvent), EventHandler::eventText(kBusLostEvent).arg(kMotionNode), 3,
                     kClose, key_);
        return Press::Refused;
    }
    Press done = Press::Resumed;
    if (PrintStatus::state() == PrintState::Idle) {
        // Exactly the model asked for, never one the slicer held from before.
        if (!loadModel(model))
            return Press::Refused;
        if (!prompt_.ask(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "平台是否为空?")), 1, kYesNo, key_))
            return Press::Refused;
        if (!prompt_.ask(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "清空废料箱")), 1, kYesNo, key_))
            return Press::Refused;
        // A slicer still starting on a busy computer is waited for by the job, as it waits for its layers; only a
        // slicer that could not be started refuses the job, with the system's reason, and leaves nothing behind.
        SliceToImage* slicer = Singleton<SliceToImage>::instance();
        if (!slicer->waitForStarted()) {
            const QString reason = slicer->slicerStartError();
            slicer->closeProcess();
            slicer->removeWorkFolder();
            prompt_.tell(EventHandler::codeText(0),
                         homeText(QT_TRANSLATE_NOOP("HomeForm", "切片失败")) +
                             (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
                         3, kClose, key_);
            return Press::Refused;
        }
        // Printing before the job's thread runs: its first waits look for a stop, and must not take the idle state
        // it starts in for one.
        PrintStatus::setState(PrintState::Printing);
        if (!engine_.startJob()) {
            PrintStatus::setState(PrintState::Idle);
            return Press::Refused;
        }
        return Press::Started;
    }
    PrintStatus::setState(PrintState::Printing);
    MLOG(QStringLiteral("print resumed"));
    return done;
}

bool JobControl::pause()
{
    if (PrintStatus::state() != PrintState::Printing)
        return false;
    PrintStatus::setState(PrintState::Paused);
    MLOG(QStringLiteral("print paused"));
    return true;
}

JobControl::Stop JobControl::pressStop()
{
    if (PrintStatus::state() == PrintState::Idle)
        return Stop::None;
    if (!prompt_.ask(QString(), homeText(QT_TRANSLATE_NOOP("HomeForm", "是否中止打印")), 2, kYesNo, key_))
        return Stop::None;
    // The job may have ended while the question was open.
    if (PrintStatus::state() == PrintState::Idle)
        return Stop::None;
    // A running job thread sees the stop, ends the job and files it.
    const bool jobThreadRuns = engine_.jobRunning();
    PrintStatus::setState(PrintState::Idle);
    return jobThreadRuns ? Stop::JobThreadEnding : Stop::Stopped;
}

void JobControl::jobEnded()
{
    PrintStatus::setState(PrintState::Idle);
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    slicer->closeProcess();
    // What the slicer wrote for the job is of no use once it has ended, however it ended (refused before its first
    // layer, stopped, filed or not): the next job of the model slices it again from the start.
    slicer->removeWorkFolder();
    Singleton<PrintQueue>::instance()->announceChange(true);
}
