#include "ui/MaintainForm.h"
#include "ui_MaintainForm.h"

#include "ui/UiResources.h"

#include "ui/MsgForm.h"

#include "core/ClockTime.h"
#include "core/DamagedFiles.h"
#include "core/EventHandler.h"
#include "core/JsonFile.h"
#include "core/LogLine.h"
#include "core/Singleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHeaderView>
#include <QJsonObject>
#include <QStringList>
#include <QTimerEvent>

const char* const MaintainForm::kPlanFile = "config/MaintainPlan.json";

namespace {

constexpr int kPlanEntriesWritten = 50;
constexpr int kPlanTasks = 12;

QString today()
{
    return clockDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The dates a damaged plan still holds: every task key ("0" to "49") whose value is a date "yyyy-MM-dd", found in
// the bytes as they are, wherever the damage lies.
QJsonObject datesIn(const QByteArray& bytes)
{
    static const QRegularExpression entry(QStringLiteral(R"re("([0-9]{1,2})"\s*:\s*"([0-9]{4}-[0-9]{2}-[0-9]{2})")re"));
    QJsonObject dates;
    QRegularExpressionMatchIterator it = entry.globalMatch(QString::fromUtf8(bytes));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int task = match.captured(1).toInt();
        if (task < kPlanEntriesWritten && QDate::fromString(match.captured(2), QStringLiteral("yyyy-MM-dd")).isValid())
            dates.insert(QString::number(task), match.captured(2));
    }
    return dates;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kLargestJsonFile) : QByteArray();
}

// The newest damaged plan kept aside ("<plan>.unreadable", "<plan>.unreadable-N"); empty when there is none.
QString newestKeptPlan(const QString& planFile)
{
    const QFileInfo plan(planFile);
    const QFileInfoList kept = plan.dir().entryInfoList({plan.fileName() + QStringLiteral(".unreadable*")}, QDir::Files,
                                                        QDir::Time);
    return kept.isEmpty() ? QString() : kept.first().filePath();
}

} // namespace

MaintainForm::MaintainForm(QWidget* parent) : BuiltOnShow(parent)
{
    setObjectName(QStringLiteral("MaintainForm"));
    taskNames << tr("清洁顶部风扇过滤棉") << tr("清洁初效过滤器") << tr("清洁外表面")
              << tr("清洁喷车底板非喷头安装区域") << tr("清洁Y梁底面") << tr("滚筒吸粉管道除粉") << tr("清洁墨站刮刀")
              << tr("清洁整平棍及整平棍刮刀表面") << tr("更换初效过滤器") << tr("X轴导轨上油")
              << tr("Y轴导轨和电机丝杆上油") << tr("Z轴导轨和电机丝杆上油");
    taskCycles << 7 << 7 << 7 << 7 << 7 << 7 << 7 << 15 << 30 << 30 << 30 << 30;

    const QString planFile = QString::fromLatin1(kPlanFile);
    QJsonObject plan;
    bool rebuilt = false;
    if (!QFile::exists(planFile)) {
        // A plan kept aside as damaged whose rebuilt plan could not be written: rebuilt from it again, never
        // started afresh, which would restart every cycle.
        if (const QString kept = newestKeptPlan(planFile); !kept.isEmpty()) {
            plan = rebuiltPlan(kept);
            rebuilt = true;
        } else {
            for (int i = 0; i < kPlanEntriesWritten; ++i)
                plan.insert(QString::number(i), today());
            writeJsonFile(plan, planFile);
        }
    }
    // A fresh plan that could not be written is still shown from memory.
    if (!rebuilt && QFile::exists(planFile) && !loadPlan(plan, &rebuilt))
        return;
    // A rebuilt plan was named as damaged already; the tasks it could not date are in the log.
    if (!rebuilt)
        reportUndatedTasks(plan);
    for (int i = 0; i < taskNames.size(); ++i) {
        planModel.setItem(i, 0, new QStandardItem(taskNames[i]));
        planModel.setItem(i, 1, new QStandardItem(cycleText(cycleLeft(daysSince(plan, i), taskCycles[i]))));
    }
}

bool MaintainForm::loadPlan(QJsonObject& plan, bool* rebuilt)
{
    const QString planFile = QString::fromLatin1(kPlanFile);
    QString keptAs;
    if (loadJsonFile(plan, planFile, &keptAs))
        return true;
    // Kept aside and named (loadJsonFile): the plan goes on with every date the damaged bytes still hold.
    if (keptAs.isEmpty())
        return false;
    plan = rebuiltPlan(keptAs);
    if (rebuilt)
        *rebuilt = true;
    return true;
}

QJsonObject MaintainForm::rebuiltPlan(const QString& keptPlan)
{
    const QJsonObject plan = datesIn(bytesOf(keptPlan));
    QStringList undated;
    for (int i = 0; i < kPlanTasks; ++i)
        if (!plan.contains(QString::number(i)))
            undated << QString::number(i);
    MLOG(QStringLiteral("%1 rebuilt from %2: %3 of %4 entries dated; tasks without a date, shown as done today: %5")
             .arg(QString::fromLatin1(kPlanFile), keptPlan)
             .arg(plan.size())
             .arg(kPlanEntriesWritten)
             .arg(undated.isEmpty() ? QStringLiteral("none") : undated.join(QStringLiteral(", "))));
    // Written now, so that the next start reads it; when that fails, the next start rebuilds it again.
    writeJsonFile(plan, QString::fromLatin1(kPlanFile));
    return plan;
}

void MaintainForm::buildWidgets()
{
    if (ui)
        return;
    initUiResources();
    ui = new Ui::MaintainForm;
    ui->setupUi(this);
    ui->tableView->setModel(&planModel);
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableView->verticalHeader()->setDefaultSectionSize(48);
    ui->tableView->setShowGrid(false);
    connect(ui->tableView, &QTableView::clicked, this, &MaintainForm::showToolTip);
}

MaintainForm::~MaintainForm()
{
    delete ui;
}

std::int64_t MaintainForm::cycleLeft(std::int64_t daysSince, int cycle)
{
    return 100 - daysSince * 100 / cycle;
}

std::int64_t MaintainForm::daysSince(const QJsonObject& plan, int task)
{
    const QDate done = QDate::fromString(plan.value(QString::number(task)).toString(), QStringLiteral("yyyy-MM-dd"));
    return done.isValid() ? done.daysTo(clockDateTime().date()) : 0;
}

QString MaintainForm::cycleText(std::int64_t left) const
{
    return QString::number(left) + QStringLiteral("% ") + tr("当前维护循环");
}

void MaintainForm::startCheckTimer()
{
    checkTimerId = startTimer(60000, Qt::CoarseTimer);
}

void MaintainForm::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == checkTimerId)
        checkPlan();
}

void MaintainForm::reportUndatedTasks(const QJsonObject& plan) const
{
    QStringList undated;
    for (int i = 0; i < taskNames.size(); ++i) {
        const QJsonValue value = plan.value(QString::number(i));
        if (!QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd")).isValid())
            undated << QString::number(i);
    }
    // Such a task shows as just done and reminds nobody until it is confirmed: the plan as it was is kept, and
    // the operator told.
    if (!undated.isEmpty())
        keepDamagedCopy(QString::fromLatin1(kPlanFile),
                        QCoreApplication::translate("DamagedFiles",
                                                    "任务 %1 没有 yyyy-MM-dd 格式的日期；显示为今天已完成")
                            .arg(undated.join(QStringLiteral(", "))));
}

void MaintainForm::checkPlan()
{
    QJsonObject plan;
    // A plan that turned unreadable since is kept aside, reported and rebuilt from what it still holds; one that
    // cannot be read at all (a folder in its place) lets the reminders rest, as for no plan.
    if (!loadPlan(plan) || taskNames.isEmpty()) {
        EventHandler::clearEvent(kMaintenanceEvent);
        return;
    }
    bool due = false;
    for (int i = 0; i < taskNames.size(); ++i) {
        const std::int64_t left = cycleLeft(daysSince(plan, i), taskCycles[i]);
        if (!planModel.item(i, 0))
            planModel.setItem(i, 0, new QStandardItem(taskNames[i]));
        if (planModel.item(i, 1))
            planModel.item(i, 1)->setText(cycleText(left));
        else
            planModel.setItem(i, 1, new QStandardItem(cycleText(left)));
        if (left <= -100)
            Singleton<MsgForm>::instance()->showMessageForm(QString(), EventHandler::eventText(kMaintenanceEvent), 3,
                                                            PromptButton::kClose, objectName());
        if (left <= 0)
            due = true;
    }
    if (due)
        EventHandler::raiseEvent(kMaintenanceEvent, QString());
    else
        EventHandler::clearEvent(kMaintenanceEvent);
}

void MaintainForm::showToolTip(QModelIndex index)
{
    if (!index.isValid())
        return;
    if (!execMsg(tr("维护是否完成?"), 1, PromptButton::kYesNo))
        return;
    QJsonObject plan;
    const QString planFile = QString::fromLatin1(kPlanFile);
    if (!loadPlan(plan))
        return;
    plan.insert(QString::number(index.row()), today());
    // Shown as done only when the date reached the file: a plan that was not written still reminds.
    if (!writeJsonFile(plan, planFile))
        return;
    if (QStandardItem* item = planModel.item(index.row(), 1))
        item->setText(QStringLiteral("100% ") + tr("当前维护循环"));
}

void MaintainForm::on_pushButton_back_clicked()
{
    close();
}
