#include "ui/HomeForm.h"

#include "jobs/DiskSpace.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "remote/DiscoveryResponder.h"
#include "ui/MaterialForm.h"
#include "ui/UiResources.h"
#include "ui/WarningForm.h"
#include "ui_HomeForm.h"

#include "core/ClockTime.h"
#include "core/EventHandler.h"
#include "core/FileFunctions.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/ModelParams.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "jobs/PrintQueue.h"
#include "machine/MachineCommands.h"
#include "print/DraloControl.h"
#include "print/SliceToImage.h"
#include "service/BackgroundService.h"

#include <QFontMetrics>
#include <QProgressBar>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using PromptButton::kClose;
using PromptButton::kYesNo;

// The job's notice under the ring: its usual type, and the smallest a notice too long for it is shown in.
constexpr int kTipsPixels = 20;
constexpr int kSmallestTipsPixels = 11;
constexpr int kUnbounded = 100000;

// The temperature profiles the heaters report.
constexpr std::uint8_t kWarmingUp = 0;
constexpr std::uint8_t kPrintingProfile = 1;
constexpr std::uint8_t kKeepingWarm = 2;

BottleGauge gaugeOf(const CardRecord& card)
{
    return {card.nominalWeight > 0 ? std::uint32_t(card.nominalWeight) : 0u, card.rest_weight};
}

// The picture label is round and the progress ring circles it closely; a label does not cut its picture to its
// rounded border, so a square picture's corners would lie over the ring. The picture is cut to the label's circle.
QPixmap roundPicture(const QPixmap& picture, const QSize& label)
{
    QPixmap round(label);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(label)));
    painter.setClipPath(circle);
    painter.drawPixmap((label.width() - picture.width()) / 2, (label.height() - picture.height()) / 2, picture);
    return round;
}

} // namespace

HomeForm::HomeForm(QWidget* parent, PrintService* engine, std::function<PlatformState()> platformCheck)
    : QWidget(parent),
      ui(new Ui::HomeForm),
      engine_(engine ? engine : Singleton<DraloControl>::instance()),
      jobs_(
          *engine_, *Singleton<MsgForm>::instance(), msgKey,
          platformCheck ? std::move(platformCheck) : [] { return platformState(); })
{
    udpServer();
    initUiResources();
    ui->setupUi(this);
    lockIcon_ = QIcon(QStringLiteral(":icon/lock.png"));
    unlockIcon_ = QIcon(QStringLiteral(":icon/unlock.png"));
    pauseIcon_ = QIcon(QStringLiteral(":icon/Pause.png"));
    resumeIcon_ = QIcon(QStringLiteral(":icon/Resume.png"));
    ui->pushButton_lock->setIcon(unlockIcon_);
    ui->pushButton_printImage->setIcon(resumeIcon_);
    ui->pushButton_printImage->setEnabled(true);
    ui->pushButton_printStop->setEnabled(false);

    // The engine's signals come from its job thread and reach the page queued.
    connect(engine_, &PrintService::stopPrintSignals, this, &HomeForm::stopPrintSlots);
    connect(engine_, &PrintService::pausePrintSingals, this, &HomeForm::pauseFromPrintService);
    connect(engine_, &PrintService::jobThreadFinished, this, &HomeForm::onJobThreadFinished);
    connect(Singleton<MsgForm>::instance(), &MsgForm::released, this, &HomeForm::onOverlayReleased);

    refresh_.emplace(this, std::chrono::seconds(5), [this] { msecEvent(); });
    // A page that outlives the event loop (the process's own) stops its ticks with it.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { refresh_->stop(); });
    ui->str_progressBar->reset();
    ui->sup_progressBar->reset();
    // A disk-space setting that cannot be used is reported in the log now, not at the first print.
    diskSpaceSettingOfProcess();
    progressAngle_ = 0;
    ui->frame->installEventFilter(this);
    showStatus();
}

HomeForm::~HomeForm()
{
    refresh_->stop();
    delete ui;
}

QString HomeForm::leftTimeText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

std::pair<int, int> HomeForm::gaugeReading(const BottleGauge& card)
{
    const std::uint32_t maximum = card.nominal == 0 ? 3600 : card.nominal;
    std::uint32_t value = card.remaining;
    if (value > 0 && value < maximum / 100)
        value = maximum / 100;
    return {int(maximum), int(value)};
}

void HomeForm::setTempStatusText(std::uint8_t state)
{
    if (state > kKeepingWarm)
        return;
    tempProfile_ = state;
    showTempStatus();
}

void HomeForm::showTempStatus()
{
    // The heaters keep their printing profile while a job is paused, but the operator must see the job holding.
    if (PrintStatus::state() == PrintState::Paused) {
        ui->label_status->setText(tr("暂停中... ..."));
        return;
    }
    switch (tempProfile_) {
    case kWarmingUp: ui->label_status->setText(tr("预热中... ...")); break;
    case kPrintingProfile: ui->label_status->setText(tr("打印中... ...")); break;
    case kKeepingWarm: ui->label_status->setText(tr("保温中... ...")); break;
    default: break;
    }
}

void HomeForm::showStatus()
{
    setTempStatusText(0);
    connect(Singleton<EventHandler>::instance(), &EventHandler::eventsChanged, this,
            [this] { ui->pushButton_warning->setText(QString::number(EventHandler::activeEvents().size())); });
}

void HomeForm::udpServer()
{
    discovery_ = new DiscoveryResponder(this);
    discovery_->udpServer();
}

void HomeForm::showGauges()
{
    BackgroundService* service = Singleton<BackgroundService>::ifMade();
    if (!service)
        return;
    const MaterialBottles& bottles = service->materialBottles();
    std::uint8_t structureInUse = 0, supportInUse = 0;
    const MaterialBottles::Cards cards = bottles.getCards(structureInUse, supportInUse);
    auto show = [&](QProgressBar* gauge, std::uint8_t inUse) {
        if (inUse >= cards.size() || !bottles.amountKnown(inUse)) {
            gauge->reset();
            return;
        }
        const auto [maximum, value] = gaugeReading(gaugeOf(cards[inUse]));
        gauge->setRange(0, maximum);
        gauge->setValue(value);
    };
    show(ui->str_progressBar, structureInUse);
    show(ui->sup_progressBar, supportInUse);
}

void HomeForm::msecEvent()
{
    Singleton<MaterialForm>::instance()->refresh();
    showGauges();
    showTempStatus();
    const QJsonObject status = PrintStatus::object();
    const int secs = int(status.value(QStringLiteral("LeftTime")).toDouble());
    ui->label_LeftTime->setText(leftTimeText(secs));
    const QString tips = status.value(QStringLiteral("Tips")).toString();
    // Only a running job's figures: the diagnostics mark the printer busy without a job, and the status object
    // still holds the figures of the job before.
    if (!tips.isEmpty() && PrintStatus::state() != PrintState::Idle && engine_->jobRunning()) {
        showTips(tips);
        ui->label_StartTime->setText(status.value(QStringLiteral("StartTime")).toString());
        ui->label_EndTime->setText(expectedEndTime(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        const int layers = status.value(QStringLiteral("SumLayer")).toInt();
        progressAngle_ = float(status.value(QStringLiteral("PrintLayer")).toDouble() * 360.0 /
                               (layers == 0 ? 1 : layers));
    }
    // The labels and gauges repaint themselves when their values change; the ring is drawn here, and only a ring
    // that moved is drawn again. A printer at rest draws nothing every 5 s.
    if (progressAngle_ != paintedAngle_)
        ui->frame->update();
}

void HomeForm::showTips(const QString& tips)
{
    // A job's notice (the cards read at its start, in French say) is longer than the line: it wraps, in a smaller
    // type when the usual one would run out of the label, instead of being cut at its edge.
    QLabel* label = ui->label_tips;
    if (label->text() == tips)
        return;
    label->setWordWrap(true);
    int pixels = kTipsPixels;
    for (; pixels > kSmallestTipsPixels; --pixels) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(pixels);
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label->width(), kUnbounded), Qt::TextWordWrap,
                                                             tips);
        if (needed.height() <= label->height() && needed.width() <= label->width())
            break;
    }
    label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font: %1px \"微软雅黑\";").arg(pixels));
    label->setText(tips);
}

bool HomeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->objectName() == ui->frame->objectName() && event->type() == QEvent::Paint) {
        QPainter painter(ui->frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 170, 0, 255), 16.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawArc(QRectF(67.5, 128.5, 218, 218), 1440, int(-progressAngle_ * 16));
        paintedAngle_ = progressAngle_;
    }
    return QWidget::eventFilter(watched, event);
}

void HomeForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (PrintStatus::state() == PrintState::Idle) {
        if (!showingEndedJob_)
            showIdle();
    } else
        showModel(Singleton<SliceToImage>::instance()->modelPath());
    msecEvent();
}

void HomeForm::showIdle()
{
    showingEndedJob_ = false;
    const QString name = Singleton<PrintQueue>::instance()->firstModelName();
    double printTime = 0;
    if (!name.isEmpty()) {
        if (Singleton<SliceToImage>::instance()->loadModelParams(name) < 0)
            MLOG(QStringLiteral("print parameters of %1 cannot be read").arg(name));
        printTime = ModelParams::ofModelFile(modelFilePath(name)).number("printTime");
    }
    // Nothing of a job that has ended stays on the page, also when the queue is empty.
    PrintStatus::reset(printTime);
    ui->label_EndTime->clear();
    ui->label_StartTime->clear();
    ui->label_tips->clear();
    ui->label_LeftTime->setText(leftTimeText(int(printTime)));
    progressAngle_ = 0;
    showModel(name);
}

void HomeForm::showModel(const QString& name)
{
    startModel_ = name;
    ui->pushButton_printImage->setEnabled(!name.isEmpty());
    // The invitation to choose a file only when there is no model: a model whose picture cannot be read (the
    // picture reader leaves it blank) is still the one that prints.
    pictures_.cancel();
    if (name.isEmpty()) {
        pictureOf_.clear();
        ui->label_Image->setText(tr("请选择打印文件"));
    } else {
        GetModelBmpAndIni(modelFilePath(name), nullptr);
        // The picture is decoded off this thread. A model shown anew is white until its picture is in (and stays
        // white without one); the same model shown again keeps its picture meanwhile, so the page does not blink.
        const QSize size(174, 174);
        QLabel* image = ui->label_Image;
        if (pictureOf_ != name) {
            QPixmap placeholder(size);
            placeholder.fill(Qt::white);
            image->setPixmap(roundPicture(placeholder, image->size()));
            pictureOf_ = name;
        }
        pictures_.request(modelFilePath(name), ModelPictureKind::Small, size, [image](const QImage& picture) {
            if (!picture.isNull())
                image->setPixmap(roundPicture(QPixmap::fromImage(picture), image->size()));
        });
    }
    setElidedText(ui->label_Name, JobControl::shownName(name));
    repaint();
}

bool HomeForm::startModel(const QString& name)
{
    if (PrintStatus::state() != PrintState::Idle) {
        showMsg(tr("正在打印，模型 %1 不能开始").arg(JobControl::shownName(name)), 3, kClose);
        return false;
    }
    if (!jobs_.loadModel(name))
        return false;
    startModel_ = name;
    on_pushButton_printImage_clicked();
    return true;
}

void HomeForm::showPaused()
{
    ui->pushButton_printImage->setIcon(resumeIcon_);
    showTempStatus();
    repaint();
}

void HomeForm::pauseFromPrintService()
{
    if (jobs_.pause())
        showPaused();
}

void HomeForm::on_pushButton_printImage_clicked()
{
    switch (jobs_.pressStart(startModel_)) {
    case JobControl::Press::Refused: return;
    case JobControl::Press::Paused: showPaused(); return;
    case JobControl::Press::Started: ui->pushButton_printStop->setEnabled(true); break;
    case JobControl::Press::Resumed: break;
    }
    ui->pushButton_printImage->setIcon(pauseIcon_);
    showTempStatus();
    repaint();
}

void HomeForm::on_pushButton_printStop_clicked()
{
    switch (jobs_.pressStop()) {
    case JobControl::Stop::None: return;
    case JobControl::Stop::JobThreadEnding:
        // Until the job thread ends nothing may be touched; its end enables the window again.
        windowDisabledForStop_ = true;
        window()->setEnabled(false);
        return;
    case JobControl::Stop::Stopped: stopPrintSlots(); return;
    }
}

void HomeForm::onJobThreadFinished()
{
    if (windowDisabledForStop_) {
        windowDisabledForStop_ = false;
        window()->setEnabled(true);
    }
}

void HomeForm::stopPrintSlots()
{
    windowDisabledForStop_ = false;
    window()->setEnabled(true);
    ui->pushButton_printStop->setEnabled(false);
    ui->pushButton_printImage->setIcon(resumeIcon_);
    jobs_.jobEnded();
    showTempStatus();
    progressAngle_ = 0;
    // While the overlay tells how the job ended, the page still names that job: a fault's end is not read beside
    // another model's name that never printed. Once the operator has closed it, the page offers the next one.
    if (Singleton<MsgForm>::instance()->holdsMessageOf(engine_->objectName())) {
        showingEndedJob_ = true;
        ui->frame->update();
        return;
    }
    // The stopped model is filed: the page offers the next one, or none.
    showIdle();
}

void HomeForm::onOverlayReleased()
{
    if (!showingEndedJob_ || Singleton<MsgForm>::instance()->holdsMessageOf(engine_->objectName()))
        return;
    // A job started meanwhile (by a client) has the page already.
    if (PrintStatus::state() == PrintState::Idle)
        showIdle();
    else
        showingEndedJob_ = false;
}

void HomeForm::on_pushButton_lock_clicked()
{
    if (doorLocked_) {
        ctlFrontDoor(0);
        doorLocked_ = false;
        ui->pushButton_lock->setIcon(unlockIcon_);
    } else {
        ctlFrontDoor(1);
        doorLocked_ = true;
        ui->pushButton_lock->setIcon(lockIcon_);
    }
}

void HomeForm::on_pushButton_warning_clicked()
{
    if (auto* window = qobject_cast<MainWindow*>(this->window()))
        window->showPage(Singleton<WarningForm>::instance());
}
