#include "ui/MainWindow.h"

#include <algorithm>

#include "remote/CTcpServer.h"
#include "ui/HomeForm.h"
#include "ui/Keyboard.h"
#include "ui/PaintedWhileAbove.h"
#include "ui/MsgForm.h"
#include "ui/AddFileForm.h"
#include "ui/FileForm.h"
#include "ui/MaintainForm.h"
#include "ui/MaterialForm.h"
#include "ui/SetupForm.h"
#include "ui/ToolForm.h"
#include "ui/SlicerVersion.h"
#include "ui/UiResources.h"
#include "ui_MainWindow.h"

#include "core/AppLogs.h"
#include "core/ClockTime.h"
#include "core/JobMark.h"
#include "core/LogLine.h"
#include "core/ShutdownWait.h"
#include "core/Singleton.h"
#include "machine/MachineHooks.h"
#include "machine/Usb2Can.h"
#include "print/DraloControl.h"
#include "service/BackgroundService.h"
#include "service/TempCtl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QVector>

namespace {

constexpr char kSlicerVersionText[] = "Plyweaver vesion: ";
const QVector<int> kOldestSlicer = {1, 3, 2};
constexpr int kOk = PromptButton::kClose; // the window's messages offer the close button only
constexpr std::int64_t kMinuteMs = 60000;

} // namespace

std::optional<std::uint8_t> decodeDeviceChange(std::uint32_t message, std::uintptr_t wParam,
                                               const VolumeBroadcast* header)
{
    if (message != kDeviceChange)
        return std::nullopt;
    if (wParam == kDevNodesChanged) {
        qDebug() << "USB_change";
        return std::nullopt;
    }
    const bool volume = header && header->devicetype == 2 && header->flags == 0;
    if (wParam == kDeviceArrival && volume) {
        qDebug() << "MainWindow::nativeEventFilter"
                 << "u disk come";
        for (int i = 0; i < 26; ++i)
            if (header->unitmask & (1u << i))
                return std::uint8_t('A' + i);
        return std::nullopt;
    }
    if (wParam == kDeviceRemoveComplete && volume) {
        qDebug() << "MainWindow::nativeEventFilter"
                 << "u disk remove";
        return std::uint8_t(255);
    }
    return std::nullopt;
}

bool slicerVersionAcceptable(const QString& output)
{
    const QString text = output.trimmed();
    const QString prefix = QString::fromLatin1(kSlicerVersionText);
    if (!text.startsWith(prefix))
        return false;
    const QStringList parts = text.mid(prefix.size()).split(QLatin1Char('.'));
    QVector<int> version;
    for (const QString& part : parts) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0 || part.isEmpty() || !part.at(0).isDigit())
            return false;
        version.append(number);
    }
    return !std::lexicographical_compare(version.begin(), version.end(), kOldestSlicer.begin(), kOldestSlicer.end());
}

QString MainWindow::applicationVersion()
{
    return QStringLiteral("%1.%2.%3.4-III").arg(4).arg(4).arg(1);
}

MainWindow::MainWindow(Workers workers, RemoteCommandsMaker remoteCommands, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), workers_(workers)
{
    initUiResources();
    installUiFonts();
    // The flags are set before any child exists: set later, they make Qt build the window's widgets again.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->setupUi(this);

    Vokra::Keyboard* keyboard = Singleton<Vokra::Keyboard>::instance();
    keyboard->setParent(this);
    keyboard->lower();
    MsgForm* overlay = Singleton<MsgForm>::instance();
    overlay->setParent(this);
    overlay->move(0, 0);
    overlay->lower();
    overlay->setClosing(false);
    // Lowered beneath the pages, both stay shown; they are painted only while raised above them.
    new PaintedWhileAbove(keyboard, centralWidget(), this);
    new PaintedWhileAbove(overlay, centralWidget(), this);

    closeAllPages();
    FileForm* files = Singleton<FileForm>::instance();
    files->setParent(ui->widget);
    files->show();
    files->raise();

    repaint();
    ui->label_Type->setText(tr("产品型号：") + QStringLiteral("Merrow400"));

    // The labels stay empty until the first tick, a second after the start. They show the minute: the ticks within
    // the minute already shown are slept through, neither the timer's thread nor the screen's woken for them.
    clock_.emplace(
        this, std::chrono::seconds(1), [this] { updateClock(); }, [this] { return untilNextMinute(); });
    // A window that outlives the event loop (the application's own) stops its ticks with it.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { clock_->stop(); });

    connect(this, &MainWindow::sigUDiskChange, files, &FileForm::uDiskChange);
    connect(this, &MainWindow::sigUDiskChange, Singleton<ToolForm>::instance(), &ToolForm::uDiskChange);
    connect(this, &MainWindow::sigUDiskChange, Singleton<AddFileForm>::instance(), &AddFileForm::uDiskChange);
    connect(&UsbVolumes::instance(), &UsbVolumes::deviceChange, this, &MainWindow::onDeviceChange,
            Qt::UniqueConnection);
    UsbVolumes::instance().start();

    if (workers_ == Workers::Machine)
        wireMachineWorkers();

    CTcpServer* server = Singleton<CTcpServer>::instance();
    server->setParent(this);
    server->setCommandsMaker(std::move(remoteCommands));
    server->setListenFailureHandler([this](const QString& failure) {
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                untoldPortFailure_ = failure;
                tellRemotePortFailure();
            },
            Qt::QueuedConnection);
    });
    server->start();
    if (workers_ == Workers::Machine)
        Singleton<BackgroundService>::instance()->start();

    Singleton<MaintainForm>::instance()->startCheckTimer();

    // The home page lies on top at the start, also when it is not new (a window made again in the same process
    // finds it closed by the one before).
    showPage(Singleton<HomeForm>::instance());

    MLOG(QStringLiteral("ver = %1, compile_t=%2 %3")
             .arg(applicationVersion(), QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    checkSlicerVersion();
    tellInterruptedJob();
    // Files found damaged at the start and later on: told once each, when the overlay is free.
    connect(&DamagedFileNotices::instance(), &DamagedFileNotices::fileKeptAside, this, &MainWindow::tellDamagedFiles,
            Qt::QueuedConnection);
    connect(overlay, &MsgForm::released, this, &MainWindow::tellDamagedFiles, Qt::QueuedConnection);
    connect(overlay, &MsgForm::released, this, &MainWindow::tellRemotePortFailure, Qt::QueuedConnection);
    tellDamagedFiles();
}

void MainWindow::wireMachineWorkers()
{
    MsgForm* overlay = Singleton<MsgForm>::instance();
    DraloControl* engine = Singleton<DraloControl>::instance();
    engine->setPrompt(overlay);
    engine->setServices(&machineJobServices());
    Singleton<BackgroundService>::instance()->setPrompt(overlay);
    // The home page's temperature state (the signal comes from the service's thread).
    connect(Singleton<TempCtl>::instance(), SIGNAL(tempStatus(int)), Singleton<HomeForm>::instance(),
            SLOT(onTempStatus(int)), Qt::QueuedConnection);
    // Every pass's Y position that missed its target, for the tool page's log export.
    setYRecordWriter([](const QString& line) { yDataCsvLog().write(line); });
}

QString MainWindow::interruptedJobText(const JobRecord& job)
{
    // A mark the job could not keep up to date (a full disk) tells less than was printed; the operator hears so.
    const QString stale = job.markStale
                              ? QStringLiteral("\n") + tr("打印记录在中断前未能及时更新，实际打印的层数可能更多")
                              : QString();
    // Every layer printed: only the end of the job was cut, and it is filed as completed.
    if (job.queueStatus == kQueueCompleted)
        return tr("上次打印已完成，但未正常结束：%1\n已打印 %2/%3 层\n%4 - %5\n已记为完成，请清空平台后再开始打印")
                   .arg(job.modelName)
                   .arg(job.printLayer)
                   .arg(job.sumLayer)
                   .arg(job.startTime, job.endTime) +
               stale;
    // A mark that may say less than was printed cannot tell an interrupted job from one that went on: what it
    // knows is filed, and the operator hears no more than that.
    if (job.markStale)
        return tr("上次打印的记录未能保持到结束：%1\n至少已打印 %2/%3 层，实际可能打印了更多\n%4 - %5\n已按已知层数记为中止，请清空平台后再开始打印")
            .arg(job.modelName)
            .arg(job.printLayer)
            .arg(job.sumLayer)
            .arg(job.startTime, job.endTime);
    return tr("上次打印意外中断：%1\n已打印 %2/%3 层\n%4 - %5\n已记为中止，请清空平台后再开始打印")
               .arg(job.modelName)
               .arg(job.printLayer)
               .arg(job.sumLayer)
               .arg(job.startTime, job.endTime) +
           stale;
}

void MainWindow::tellInterruptedJob()
{
    if (const std::optional<JobRecord> job = takeInterruptedJob())
        showMsg(interruptedJobText(*job), 2, kOk, msgKey);
}

QString MainWindow::damagedFilesText(const QList<DamagedFile>& files)
{
    // A file whose sound part is used (the good entries among damaged ones) must not be said to be unused: then
    // each file says what of it was used.
    const bool noneUsed = std::none_of(files.begin(), files.end(), [](const DamagedFile& f) { return f.restUsed; });
    QString text = noneUsed ? tr("以下文件已损坏，其内容未被使用：") : tr("以下文件已损坏：");
    for (const DamagedFile& file : files) {
        text += QStringLiteral("\n%1: %2\n").arg(file.file, file.problem);
        if (!noneUsed)
            text += (file.restUsed ? tr("以上内容未被使用，其余内容照常使用") : tr("其内容未被使用")) +
                    QLatin1Char('\n');
        text += file.keptAs.isEmpty() ? tr("无法另存，原文件保留不动") : tr("已另存为 %1").arg(file.keptAs);
    }
    return text;
}

void MainWindow::tellDamagedFiles()
{
    const QString key = QStringLiteral("DamagedFiles");
    const MsgForm* overlay = Singleton<MsgForm>::instance();
    if (!overlay->isUp() || overlay->ownerKey() != key)
        damageOnScreen_.clear();
    untoldDamage_ += takeDamagedFiles();
    if (untoldDamage_.isEmpty())
        return;
    // A report that comes while the message is up joins the ones it shows.
    const QList<DamagedFile> all = damageOnScreen_ + untoldDamage_;
    if (!showMsg(damagedFilesText(all), 2, kOk, key))
        return;
    damageOnScreen_ = all;
    untoldDamage_.clear();
}

void MainWindow::tellRemotePortFailure()
{
    if (untoldPortFailure_.isEmpty())
        return;
    if (showMsg(tr("远程控制不可用：%1").arg(untoldPortFailure_), 2, kOk, QStringLiteral("RemotePort")))
        untoldPortFailure_.clear();
}

MainWindow::~MainWindow()
{
    stopThreads();
    // The overlay, the keyboard and the pages are process-wide objects: they outlive a window that is destroyed.
    for (QWidget* shared : {static_cast<QWidget*>(Singleton<MsgForm>::instance()),
                            static_cast<QWidget*>(Singleton<Vokra::Keyboard>::instance())})
        shared->setParent(nullptr);
    for (QObject* child : ui->widget->children())
        if (auto* page = qobject_cast<QWidget*>(child))
            page->setParent(nullptr);
    delete ui;
}

void MainWindow::stopThreads()
{
    CTcpServer*& server = Singleton<CTcpServer>::instance();
    if (server && server->parent() == this) {
        // A server thread that outlived its deadline is left to the end of the process: destroying a running
        // thread would abort it.
        if (server->stop())
            delete server;
        else
            server->setParent(nullptr);
        server = nullptr;
    }
    clock_->stop();
    // A worker waiting for the operator's answer would never see its stop: from here on every question answers 0.
    Singleton<MsgForm>::instance()->setClosing(true);
    if (workers_ != Workers::Machine)
        return;
    // A job still running ends as stopped (the overlay answers its questions No by now) and is filed. Neither wait
    // has an end of its own (a running thread is never destroyed, a job's record never cut off half-way): the
    // operator sees what the shutdown waits for, the log names it.
    if (DraloControl* engine = Singleton<DraloControl>::ifMade(); engine && engine->isRunning()) {
        engine->endForClose();
        waitAtShutdown(*engine, QStringLiteral("the print engine (ending the job and filing it)"),
                       [this] { showShutdownNotice(tr("正在结束打印并保存打印记录，请稍候")); });
    }
    if (BackgroundService* service = Singleton<BackgroundService>::ifMade()) {
        service->requestStop();
        waitAtShutdown(*service, QStringLiteral("the background service and its workers"),
                       [this] { showShutdownNotice(tr("正在停止后台服务，请稍候")); });
        service->stopService();
    }
    // The bus the service opened has a port thread of its own: it must end while Qt still runs, not in the
    // bus's destructor at process exit (a job posted to that thread then is never run).
    machineBus().close();
}

void MainWindow::showShutdownNotice(const QString& text)
{
    // The overlay has left the window by now and answers nobody: the notice is the window's own, over everything.
    if (!shutdownNotice_) {
        shutdownNotice_ = new QLabel(this);
        shutdownNotice_->setObjectName(QStringLiteral("label_ShutdownNotice"));
        shutdownNotice_->setAlignment(Qt::AlignCenter);
        shutdownNotice_->setWordWrap(true);
        shutdownNotice_->setStyleSheet(
            QStringLiteral("background-color: rgb(255, 255, 255); color: rgb(0, 0, 0); font-size: 28px;"));
    }
    shutdownNotice_->setGeometry(rect());
    shutdownNotice_->setText(text);
    shutdownNotice_->show();
    shutdownNotice_->raise();
    repaint();
}

void MainWindow::showPage(QWidget* page)
{
    page->setParent(ui->widget);
    page->show();
    page->raise();
    repaint();
}

void MainWindow::closeAllPages()
{
    for (int i = 0; i < ui->widget->children().size(); ++i) {
        QWidget* child = qobject_cast<QWidget*>(ui->widget->children().at(i));
        if (child && child->isVisible() && child->close())
            --i; // a page deleted on close leaves the list shorter
    }
}

void MainWindow::showOnly(QWidget* page)
{
    closeAllPages();
    showPage(page);
}

void MainWindow::on_pushButton_home_clicked()
{
    showOnly(Singleton<HomeForm>::instance());
}

void MainWindow::on_pushButton_fileList_clicked()
{
    showOnly(Singleton<FileForm>::instance());
}

void MainWindow::on_pushButton_tool_clicked()
{
    showOnly(Singleton<ToolForm>::instance());
}

void MainWindow::on_pushButton_setup_clicked()
{
    showOnly(Singleton<SetupForm>::instance());
}

void MainWindow::on_pushButton_material_clicked()
{
    showOnly(Singleton<MaterialForm>::instance());
}

void MainWindow::showKeyBoard(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Vokra::Keyboard* keyboard = Singleton<Vokra::Keyboard>::instance();
    keyboard->move(0, height() - keyboard->height());
    keyboard->raise();
}

ClockTimer::Duration MainWindow::untilNextMinute() const
{
    const std::int64_t wallMs = wax::Clock::instance().wallMilliseconds();
    if (calendarMinute(wallMs) != shownMinute_.load())
        return ClockTimer::Duration::zero();
    return ClockTimer::simulatedSpanOf(std::chrono::milliseconds(kMinuteMs - wallMs % kMinuteMs));
}

void MainWindow::updateClock()
{
    const std::int64_t wallMs = wax::Clock::instance().wallMilliseconds();
    shownMinute_.store(calendarMinute(wallMs));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(wallMs);
    ui->label_Data->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    ui->label_Time->setText(now.toString(QStringLiteral("hh:mm")));
}

void MainWindow::checkSlicerVersion()
{
    const QString output = QString::fromUtf8(slicerVersionOutput());
    if (!slicerVersionAcceptable(output))
        showMsg(tr("请确保切片软件版本大于V1.3.2"), 3, kOk, msgKey);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments.at(1) == QStringLiteral("updateSuccess"))
        showMsg(tr("更新完成请核对一下版本号，当前版本为") + QLatin1Char('\n') + applicationVersion() +
                    QLatin1Char('\n') + output,
                1, kOk, msgKey);
}

bool MainWindow::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    Q_UNUSED(result);
    if (eventType != kDeviceChangeEventType || !message)
        return false;
    const auto* change = static_cast<const DeviceChangeMessage*>(message);
    if (const std::optional<std::uint8_t> drive = decodeDeviceChange(change->message, change->wParam, change->header))
        emit sigUDiskChange(*drive);
    return false;
}

void MainWindow::onDeviceChange(std::uint32_t message, std::uintptr_t wParam, const VolumeBroadcast& header)
{
    DeviceChangeMessage change{message, wParam, &header};
    nativeEventFilter(QByteArray(kDeviceChangeEventType), &change, nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Singleton<MsgForm>::instance()->setParent(nullptr);
    MLOG(QStringLiteral("exec  close"));
    // Only this process ends: its threads are stopped and joined, then the event loop returns.
    stopThreads();
    event->accept();
    QCoreApplication::exit(0);
}
